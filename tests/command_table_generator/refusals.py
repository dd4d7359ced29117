#!/usr/bin/env python3
"""Runs the command table's generator on scratch copies of the real table, each with one record
changed, and checks that it refuses the unsound ones with a message naming the record (and
accepts the sound ones). Usage: refusals.py COMMAND_TABLE_DIR"""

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


# (what, the record's words, its change, None when accepted or a text the refusal holds)
CASES = [
    ("one-of whose missing words the handler reports", ["import", "resolve-staged-facet"], handler_reports_missing,
     "record import resolve-staged-facet: one_flag_of ['--apply', '--skip'] would never be checked"),
    ("one-of on a record the classic reader reads", ["notify"], classic_pair,
     "record notify: one_flag_of ['--verbose', '--debug'] would never be checked"),
    ("one-of on a record that requires nothing", ["import", "resolve-staged-facet"], requires_nothing, None),
    ("misspelt surface", ["body", "day"], misspelt("surface", "tarn-cal"), "has the surface 'tarn-cal'"),
    ("misspelt kind", ["body", "day"], misspelt("kind", "comand"), "has the kind 'comand'"),
    ("misspelt transport", ["body", "day"], misspelt("transport", "HTTP"), "has the transport 'HTTP'"),
]


def main():
    table_dir = sys.argv[1]
    with open(os.path.join(table_dir, "commands.json"), encoding="utf-8") as f:
        table = json.load(f)
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for what, words, change, refusal in CASES:
            changed = copy.deepcopy(table)
            change(record(changed, words))
            records = os.path.join(scratch, "commands.json")
            with open(records, "w", encoding="utf-8") as f:
                json.dump(changed, f)
            run = subprocess.run([sys.executable, os.path.join(table_dir, "generate.py"), "--records", records,
                                  "--header", os.path.join(scratch, "commands.h"),
                                  "--output", os.path.join(scratch, "command_table.cpp")],
                                 capture_output=True, text=True, timeout=120)
            if refusal is None:
                ok = run.returncode == 0
            else:
                ok = run.returncode != 0 and refusal in run.stderr
            print(f"{'ok' if ok else 'FAILED'}: {what}: exit {run.returncode} {run.stderr.strip()}")
            failures += not ok
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
