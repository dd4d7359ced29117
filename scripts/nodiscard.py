#!/usr/bin/env python3
"""Keeps every function that returns std::expected (or an alias of it) [[nodiscard]].

    scripts/nodiscard.py SRC_DIR           marks the declarations that lack it
    scripts/nodiscard.py --check SRC_DIR   lists them and exits 1 when there are any

GCC 12's std::expected is not [[nodiscard]] itself, so a call whose result is dropped would
compile silently. Headers carry the attribute; a .cpp file carries it only on functions that no
header declares (file-local helpers). A text-level pass, not a parser: it reads a declaration as
the return type, a name and an opening parenthesis.
"""
import os
import re
import sys

check = '--check' in sys.argv
root = [a for a in sys.argv[1:] if a != '--check'][0]

files = []
for d, _, names in os.walk(root):
    files += [os.path.join(d, n) for n in names if n.endswith(('.h', '.cpp'))]
files.sort(key=lambda p: (not p.endswith('.h'), p))  # headers first: their names are known below

aliases = set()
for p in files:
    aliases.update(re.findall(r'using\s+(\w+)\s*=\s*std::expected<', open(p, encoding='utf-8').read()))
return_type = r'std::expected<' + ''.join(f'|{a}\\b' for a in sorted(aliases))
opening = re.compile(r'^(\s*)((?:static |virtual |inline |constexpr |extern )*)(?:[\w:]+::)?(' + return_type + r')')
in_place = re.compile(r'\s*\w+\s*\(\s*(std::move\(|\w+\s*\)|[{"\d])')  # `Reply reply(std::move(x));`


def declared_name(text, m):
    """The function name when text (from the line m matched) declares a function, else None."""
    ends = [k for k in (text.find(';'), text.find('{')) if k >= 0]
    decl = text[:min(ends) if ends else len(text)]
    rest = decl[m.end(3):]
    if m.group(3).startswith('std::expected'):
        depth, k = 1, m.end(3)
        while k < len(decl) and depth:
            depth += {'<': 1, '>': -1}.get(decl[k], 0)
            k += 1
        rest = decl[k:]
    fm = re.match(r'\s*([\w:~]+)\s*\(', rest)
    if not fm or in_place.match(rest) or '=' in rest.split('(')[0]:
        return None
    return fm.group(1)


header_names = set()
missing = []
for p in files:
    src = open(p, encoding='utf-8').read()
    lines = src.split('\n')
    for i, line in enumerate(lines):
        stripped = line.lstrip()
        marked = stripped.startswith('[[nodiscard]] ') or (i and lines[i - 1].strip().endswith('[[nodiscard]]'))
        bare = line.replace('[[nodiscard]] ', '', 1)
        m = opening.match(bare)
        if not m or stripped.startswith(('using ', 'return', '//', 'friend ')):
            continue
        name = declared_name('\n'.join([bare] + lines[i + 1:i + 12]), m)
        if name is None:
            continue
        if p.endswith('.h'):
            header_names.add(name)
        elif '::' in name or name in header_names:
            continue  # the header's declaration carries the attribute
        if marked:
            continue
        missing.append(f'{p}:{i + 1}: {stripped}')
        lines[i] = m.group(1) + '[[nodiscard]] ' + stripped
    if not check and '\n'.join(lines) != src:
        open(p, 'w', encoding='utf-8').write('\n'.join(lines))

if check:
    for line in missing:
        print(line)
    if missing:
        print(f'{len(missing)} functions return std::expected without [[nodiscard]]: run scripts/nodiscard.py src')
    sys.exit(1 if missing else 0)
print(f'{len(missing)} declarations marked', file=sys.stderr)
