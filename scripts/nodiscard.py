#!/usr/bin/env python3
"""Keeps every function that returns std::expected or std::optional<CommandOutput> (or an alias
of either) [[nodiscard]].

    scripts/nodiscard.py SRC_DIR                     marks the declarations that lack it
    scripts/nodiscard.py --check SRC_DIR [FILE...]   lists them and the dropped awaited results
                                                     (in SRC_DIR and the FILEs), exits 1 on any

GCC 12's std::expected is not [[nodiscard]] itself, so a call whose result is dropped would
compile silently. An optional CommandOutput is a command's refusal (a gate, a missing word): a
caller that drops it goes on as if the gate had passed. Headers carry the attribute; a .cpp
file carries it only on functions that no header declares (file-local helpers). A text-level pass, not a parser: it reads a declaration as
the return type, a name and an opening parenthesis.

A coroutine's result is another matter: GCC 12 says nothing when `co_await f();` drops the value
it resumes with, whatever carries the attribute (the function, the result type, await_resume).
So the check also reads every statement that is a bare `co_await` of a call, and reports those
whose callee returns an awaitable of std::expected (or of an alias of it). A name that some
awaitable function returns without an std::expected is left alone: the text cannot tell which
one is called.
"""
import os
import re
import sys

check = '--check' in sys.argv
root, *extra_files = [a for a in sys.argv[1:] if a != '--check']

files = []
for d, _, names in os.walk(root):
    files += [os.path.join(d, n) for n in names if n.endswith(('.h', '.cpp'))]
files.sort(key=lambda p: (not p.endswith('.h'), p))  # headers first: their names are known below

refusal = r'std::optional<(?:\w+::)*CommandOutput>'
aliases = set()
for p in files:
    aliases.update(re.findall(r'using\s+(\w+)\s*=\s*(?:std::expected<|' + refusal + ')', open(p, encoding='utf-8').read()))
return_type = r'std::expected<|' + refusal + ''.join(f'|{a}\\b' for a in sorted(aliases))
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



def without_comments(text):
    """text with comments blanked (line breaks kept), string and character literals skipped."""
    out, k, n = [], 0, len(text)
    while k < n:
        c = text[k]
        if text.startswith('//', k):
            end = text.find('\n', k)
            k = n if end < 0 else end
        elif text.startswith('/*', k):
            end = text.find('*/', k + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r'[^\n]', ' ', text[k:end]))
            k = end
        elif c in '"\'':
            j = k + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            out.append(text[k:j + 1])
            k = j + 1
        else:
            out.append(c)
            k += 1
    return ''.join(out)


def closing(text, k, opening_char, closing_char):
    """The index after the bracket that closes the one at k."""
    depth = 0
    while k < len(text):
        depth += {opening_char: 1, closing_char: -1}.get(text[k], 0)
        k += 1
        if depth == 0:
            break
    return k


def awaitable_results(texts):
    """Names of functions returning an awaitable: those of std::expected, and the others."""
    expected, other = set(), set()
    for text in texts:
        for m in re.finditer(r'\bawaitable<', text):
            end = closing(text, m.end() - 1, '<', '>')
            fm = re.match(r'\s*([\w:]+)\s*\(', text[end:])
            if not fm:
                continue
            inner = text[m.end():end - 1].strip()
            name = fm.group(1).split('::')[-1]
            returns_expected = re.match(r'std::expected<|(' + '|'.join(sorted(aliases)) + r')\b', inner)
            (expected if returns_expected else other).add(name)
    return expected - other


statement_start = re.compile(r'(?:^|[;{}]|\belse|(?<!\(void)\))\s*$')


def dropped_awaits(path, text, names):
    """`path:line: statement` for each bare `co_await` statement whose last call is in names."""
    found = []
    for m in re.finditer(r'\bco_await\b', text):
        if not statement_start.search(text[max(0, m.start() - 80):m.start()]):
            continue
        k, called = m.end(), None
        while True:
            nm = re.match(r'\s*([A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*)\s*', text[k:])
            if not nm:
                break
            k += nm.end()
            if text.startswith('<', k):
                k = closing(text, k, '<', '>')
            called = None
            if text.startswith('(', k):
                called = nm.group(1).split('::')[-1].strip()
                k = closing(text, k, '(', ')')
            chain = re.match(r'\s*(\.|->)', text[k:])
            if not chain:
                break
            k += chain.end()
        if called in names and re.match(r'\s*;', text[k:]):
            line = text.count('\n', 0, m.start()) + 1
            found.append(f'{path}:{line}: co_await {called}(...) drops its std::expected')
    return found


if check:
    for line in missing:
        print(line)
    if missing:
        print(f'{len(missing)} functions return std::expected or a refusal without [[nodiscard]]: '
              'run scripts/nodiscard.py src')
    texts = {p: without_comments(open(p, encoding='utf-8').read()) for p in files + extra_files}
    names = awaitable_results(texts[p] for p in files)
    dropped = [line for p, text in texts.items() for line in dropped_awaits(p, text, names)]
    for line in dropped:
        print(line)
    if dropped:
        print(f'{len(dropped)} awaited results dropped: read each, or write (void) where dropping it is meant')
    sys.exit(1 if missing or dropped else 0)
print(f'{len(missing)} declarations marked', file=sys.stderr)
