#!/usr/bin/env python3
# Writes `import.kindle/imported.jsonl` files of reading highlights into a journal, the same
# bytes for the same arguments: one file of about MEGABYTES MB on each of DAYS days, starting
# at day FIRST_DAY (%Y%m%d). Prints the entries written per file, one "rel entries" a line.
#
#   large_imports.py JOURNAL FIRST_DAY DAYS MEGABYTES [SEED]
import datetime
import json
import os
import random
import sys

from large_edge_sources import lines_until

WORDS = ("the of and a to in is you that it he was for on are as with his they I at be this have from or one had by "
         "word but not what all were we when your can said there use an each which she do how their if will up other "
         "about out many then them these so some her would make like him into time has look two more write go see "
         "number no way could people my than first water been call who oil its now find long down day did get come "
         "made may part").split()


def entry(rng, n):
    words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(60, 110)))
    record = {
        "type": "highlight",
        "book_title": f"Book {rng.randint(1, 4000)}",
        "author": f"Author {rng.randint(1, 900)}",
        "page": rng.randint(1, 900),
        "location": f"{rng.randint(100, 9999)}-{rng.randint(100, 9999)}",
        "clip_type": "note" if n % 11 == 0 else "highlight",
        "content": f"Entry {n}: {words}.",
    }
    return json.dumps(record, ensure_ascii=False) + "\n"


def main():
    journal, first_day, days, megabytes = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 42
    start = datetime.datetime.strptime(first_day, "%Y%m%d")
    for d in range(days):
        day = (start + datetime.timedelta(days=d)).strftime("%Y%m%d")
        rng = random.Random(seed * 1000 + d)
        folder = os.path.join(journal, "chronicle", day, "import.kindle")
        os.makedirs(folder, exist_ok=True)
        header = json.dumps({"import": {"source": "kindle", "day": day}}) + "\n"
        entries = lines_until(os.path.join(folder, "imported.jsonl"), int(megabytes * 1024 * 1024),
                              lambda n: entry(rng, n), header)
        print(f"{day}/import.kindle/imported.jsonl {entries}")


if __name__ == "__main__":
    main()
