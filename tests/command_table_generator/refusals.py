#!/usr/bin/env python3
"""Runs the command table's generator on scratch copies of the real table, each with one or more
records changed, and checks that it refuses the unsound ones in one run, each refusal naming its
record by the words that reach it ("tarn call body day: …"), and writes nothing then; and that it
accepts the sound ones. Usage: refusals.py COMMAND_TABLE_DIR"""

import copy
import json
import os
import subprocess
import sys
import tempfile


def record(table, words):
    return next(r for r in table if r["words"] == words)


def requires_nothing(rec):
    for param in rec["params"]:
        param["required"] = False
    del rec["word_rules"]["missing_words"]


def handler_reports_missing(rec):
    rec["word_rules"]["missing_words"] = "handler"


def classic_pair(rec):
    rec["word_rules"]["one_flag_of"] = ["--verbose", "--debug"]


def misspelt(field, value):
    def change(rec):
        rec[field] = value
    return change


def reordered(rec):
    """The record's fields with the first two swapped."""
    items = list(rec.items())
    items[0], items[1] = items[1], items[0]
    rec.clear()
    rec.update(items)


def parameter_reordered(rec):
    param = rec["params"][0]
    items = list(param.items())
    param.clear()
    param.update(reversed(items))


# (what, per changed record its words and its change, None when accepted or per refused record the
# name it is refused by and a text its refusal holds after that name)
CASES = [
    ("one-of whose missing words the handler reports", [(["import", "resolve-staged-facet"], handler_reports_missing)],
     [("tarn call import resolve-staged-facet", "one_flag_of ['--apply', '--skip'] would never be checked")]),
    ("one-of on a record the classic reader reads", [(["notify"], classic_pair)],
     [("tarn notify", "one_flag_of ['--verbose', '--debug'] would never be checked")]),
    ("one-of on a record that requires nothing", [(["import", "resolve-staged-facet"], requires_nothing)], None),
    ("misspelt surface", [(["body", "day"], misspelt("surface", "tarn-cal"))],
     [("tarn-cal body day", "has the surface 'tarn-cal'")]),
    ("misspelt kind", [(["body", "day"], misspelt("kind", "comand"))],
     [("tarn call body day", "has the kind 'comand'")]),
    ("misspelt transport", [(["body", "day"], misspelt("transport", "HTTP"))],
     [("tarn call body day", "has the transport 'HTTP'")]),
    ("fields out of order", [(["ledger", "get"], reordered)],
     [("tarn call ledger get", "the fields must be ['surface'")]),
    ("parameter keys out of order", [(["body", "window"], parameter_reordered)],
     [("tarn call body window", "parameter 'from_' must have the keys ['count'")]),
    ("a handler name repeated in its group", [(["body", "window"], misspelt("handler_name", "day"))],
     [("tarn call body window", "repeats the handler name 'day' of tarn call body day in the handler group body")]),
    ("a placeholder that names no parameter", [(["body", "day"], misspelt("path_template", "/app/body/api/day/{dya}"))],
     [("tarn call body day", "the placeholder {dya} of '/app/body/api/day/{dya}' names no positional or value")]),
    ("words another record has", [(["body", "window"], misspelt("words", ["body", "day"]))],
     [("tarn call body day", "a second record of these words (handler 'window'; the first one's 'day')")]),
    ("a required parameter without missing_words", [(["body", "window"], misspelt("word_rules", {}))],
     [("tarn call body window", "a parameter is required, so word_rules must give missing_words")]),
    ("three unsound records, named in one run", [(["ledger", "get"], reordered),
                                                 (["body", "window"], misspelt("handler_name", "day")),
                                                 (["body", "status"], misspelt("kind", "comand"))],
     [("tarn call ledger get", "the fields must be"), ("tarn call body window", "repeats the handler name 'day'"),
      ("tarn call body status", "has the kind 'comand'")]),
]


def main():
    table_dir = sys.argv[1]
    with open(os.path.join(table_dir, "commands.json"), encoding="utf-8") as f:
        table = json.load(f)
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for number, (what, changes, refused) in enumerate(CASES):
            changed = copy.deepcopy(table)
            for words, change in changes:
                change(record(changed, words))
            out = os.path.join(scratch, str(number))
            os.makedirs(out)
            records = os.path.join(out, "commands.json")
            with open(records, "w", encoding="utf-8") as f:
                json.dump(changed, f)
            written = [os.path.join(out, "commands.h"), os.path.join(out, "command_table.cpp")]
            run = subprocess.run([sys.executable, os.path.join(table_dir, "generate.py"), "--records", records,
                                  "--header", written[0], "--output", written[1]],
                                 capture_output=True, text=True, timeout=120)
            if refused is None:
                ok = run.returncode == 0
            else:
                lines = run.stderr.splitlines()
                named = all(any(line.startswith(f"command_table/generate.py: {name}: ") and text in line
                                for line in lines) for name, text in refused)
                every_line_named = all(line.startswith("command_table/generate.py: tarn") for line in lines[:-1])
                nothing_written = not any(os.path.exists(path) for path in written)
                ok = run.returncode != 0 and named and every_line_named and nothing_written
            print(f"{'ok' if ok else 'FAILED'}: {what}: exit {run.returncode} {run.stderr.strip()}")
            failures += not ok
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
