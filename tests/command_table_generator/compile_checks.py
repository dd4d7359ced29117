#!/usr/bin/env python3
"""Compiles misuse.cpp against a header generated from the real command table and checks that the
compiler accepts it as written and refuses each misuse, at the misusing line: a key of another
record, a required word read as if it might be missing, a misspelt, missing or unknown route
placeholder, and, with a scratch table whose parameter is no longer required, the same handler code
reading it as required.
Usage: compile_checks.py COMPILER COMMAND_TABLE_DIR SOURCE_DIR"""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# (the macro that switches the misuse on, a text of the misusing line of misuse.cpp, a text the
# compiler's refusal holds). The refusal must be reported at that line: GCC 12 reports a braced
# list passed to a function by its type alone ('<brace-enclosed initializer list>'), so the line,
# which it quotes, is what shows a misspelt placeholder.
MISUSES = [
    ("ANOTHER_RECORDS_KEY", "parameters::status::json",
     "cannot convert 'FlagKey<tarnwick_core_tarn_client::handlers::body::parameters::status>'"),
    ("REQUIRED_READ_AS_OPTIONAL", "(void)*args", "no match for 'operator*'"),
    ("MISSPELT_PLACEHOLDER", "{.dya = from}",
     "routes::day::Path&' from expression of type '<brace-enclosed initializer list>'"),
    ("MISSING_PLACEHOLDER", "route = kit::route<routes::day>();",
     "routes::day::Path&' from expression of type '<brace-enclosed initializer list>'"),
    ("UNKNOWN_PLACEHOLDER", "kit::route<routes::window>({.day = to})",
     "routes::window::Path&' from expression of type '<brace-enclosed initializer list>'"),
]


def line_of(text):
    """The line number of misuse.cpp that holds `text`."""
    with open(os.path.join(HERE, "misuse.cpp"), encoding="utf-8") as f:
        return next(number for number, line in enumerate(f, 1) if text in line)


def generate(table_dir, records, include_dir):
    header_dir = os.path.join(include_dir, "tarnwick_core_tarn_client", "generated")
    os.makedirs(header_dir, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(table_dir, "generate.py"), "--records", records, "--header",
                    os.path.join(header_dir, "commands.h"), "--output", os.path.join(include_dir, "table.cpp")],
                   check=True)


def compile_misuse(compiler, source_dir, include_dir, macro=None):
    command = [compiler, "-std=c++2b", "-fsyntax-only", f"-I{source_dir}", f"-I{include_dir}",
               os.path.join(HERE, "misuse.cpp")]
    if macro:
        command.append(f"-D{macro}")
    result = subprocess.run(command, capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"})
    return result.returncode, result.stderr


def main():
    compiler, table_dir, source_dir = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        real = os.path.join(scratch, "real")
        generate(table_dir, os.path.join(table_dir, "commands.json"), real)
        code, errors = compile_misuse(compiler, source_dir, real)
        if code != 0:
            failures.append(f"the handler as written does not compile:\n{errors}")
        for macro, line_text, text in MISUSES:
            code, errors = compile_misuse(compiler, source_dir, real, macro)
            at = f"misuse.cpp:{line_of(line_text)}:"
            if code == 0 or text not in errors or at not in errors or line_text not in errors:
                failures.append(f"{macro}: expected a refusal at {at} holding {text!r}, got exit {code}:\n"
                                f"{errors[:2000]}")

        # `body window --to` no longer required: the handler's read of it as required must not compile.
        with open(os.path.join(table_dir, "commands.json"), encoding="utf-8") as f:
            table = json.load(f)
        window = next(r for r in table if r["words"] == ["body", "window"])
        next(p for p in window["params"] if p["name"] == "to")["required"] = False
        flipped_records = os.path.join(scratch, "flipped.json")
        with open(flipped_records, "w", encoding="utf-8") as f:
            json.dump(table, f)
        flipped = os.path.join(scratch, "flipped")
        generate(table_dir, flipped_records, flipped)
        code, errors = compile_misuse(compiler, source_dir, flipped)
        if code == 0 or "invalid initialization of reference" not in errors:
            failures.append(f"a required read of a word no longer required compiled (exit {code}):\n{errors[:2000]}")
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
