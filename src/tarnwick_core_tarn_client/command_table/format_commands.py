#!/usr/bin/env python3
"""Lays out command_table/commands.json for a person to read and review: one record per block,
each of its fields on a line of its own, one parameter per line (its keys in their fixed order),
the classic help's per-parameter texts one per line. Only the layout changes; the data, and so
what the generator makes of it, stays the same.

    format_commands.py [FILE]           rewrite FILE (default: commands.json beside this script)
    format_commands.py --check [FILE]   exit 1 when FILE is not laid out so"""

import argparse
import json
import os
import sys


def _value(value):
    return json.dumps(value, ensure_ascii=False)


def _block(items, indent, opening, closing):
    """`items` (already rendered) one per line between `opening` and `closing`."""
    if not items:
        return opening + closing
    pad = " " * indent
    inner = ",\n".join(pad + "  " + item for item in items)
    return f"{opening}\n{inner}\n{pad}{closing}"


def _classic_help(layout, indent):
    fields = []
    for key, value in layout.items():
        if key == "params":
            entries = [f"{_value(name)}: {_value(extra)}" for name, extra in value.items()]
            fields.append(f"{_value(key)}: " + _block(entries, indent + 2, "{", "}"))
        else:
            fields.append(f"{_value(key)}: {_value(value)}")
    return _block(fields, indent, "{", "}")


def _record(record):
    fields = []
    for key, value in record.items():
        if key == "params":
            rendered = _block([_value(param) for param in value], 4, "[", "]")
        elif key == "classic_help":
            rendered = _classic_help(value, 4)
        else:
            rendered = _value(value)
        fields.append(f"{_value(key)}: {rendered}")
    return _block(fields, 2, "{", "}")


def laid_out(records):
    return _block([_record(record) for record in records], 0, "[", "]") + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    parser.add_argument("file", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                "commands.json"))
    args = parser.parse_args()
    with open(args.file, encoding="utf-8") as f:
        text = f.read()
    records = json.loads(text)
    wanted = laid_out(records)
    if json.loads(wanted) != records:
        sys.exit(f"{args.file}: the layout would change the data")
    if args.check:
        if text != wanted:
            sys.exit(f"{args.file} is not laid out; run {os.path.basename(__file__)} on it")
        return
    if text != wanted:
        with open(args.file, "w", encoding="utf-8") as f:
            f.write(wanted)


if __name__ == "__main__":
    main()
