#!/usr/bin/env python3
# Writes one large edge source into a journal, the same bytes for the same arguments, with the
# entities its names resolve to:
#   screen JOURNAL MEGABYTES [SEED]  a segment's screen.jsonl: frames of 40 messaging
#                                    conversations, each frame a window of the last 12 messages
#                                    of one conversation (one new message a frame), and a
#                                    calendar view now and then
#   audio JOURNAL MEGABYTES [SEED]   a segment's audio.jsonl transcript and its
#                                    talents/speaker_labels.json labelling 5,000 of its sentences
#   entities JOURNAL NAMES [SEED]    facets/work/entities/20240601.jsonl listing NAMES entities
#                                    (all attached to the facet) present in overlapping segments
#   guests JOURNAL NAMES [SEED]      a small screen.jsonl of NAMES entities: one calendar event
#                                    they are all guests of, and one conversation they all
#                                    write in (two lists of NAMES names, each of its pairs a row)
#   speakers JOURNAL [COUNTx]BYTES [SEED]  a segment's talents/speaker_labels.json of COUNT (710)
#                                    speakers with names of BYTES bytes, each labelling the
#                                    transcript's one sentence, which names nobody (COUNT * (COUNT - 1)
#                                    / 2 spoke-with pairs)
#   mentions JOURNAL BYTES [SEED]    500 speakers labelling one sentence that names 500 entities
#                                    whose names are BYTES bytes long (250,000 mentioned pairs)
#   mentions-short JOURNAL NAMES [SEED]  710 speakers labelling one sentence that names NAMES
#                                    entities of short names (353: about 500,000 rows of both kinds)
#   activities JOURNAL MEGABYTES [SEED]  a facet's activities file of records, each naming 200
#                                    attendees and a 16 KiB title that each of their pairs repeats
#   headings JOURNAL MEGABYTES [SEED]  a reflections markdown file: six levels of 2,000-character
#                                    headings over a list of 64-byte items, each a chunk under the
#                                    whole heading trail
#   talent-headings JOURNAL MEGABYTES [SEED]  the same markdown as a segment's talent output, so
#                                    that the segment's aggregate repeats it
#   entity-facets JOURNAL FACETS [SEED]  one entity whose entity.json holds a name of almost
#                                    4 MiB, attached to FACETS facets (one search document each)
# Prints what it wrote, one "rel lines" a line.
import json
import os
import random
import sys

PEOPLE = ["Ann Lee", "Bob Stone", "Cy Young", "Dee Park", "Eve Moss", "Finn Hale"]
WORDS = ("the of and a to in is you that it he was for on are as with his they at be this have from or one had by "
         "word but not what all were we when your can said there use an each which she do how their if will up "
         "other about out many then them these so some her would make like him into time has look two more").split()
SEGMENT = "20240601/default/120000_300"


def slug(name):
    return name.lower().replace(" ", "-")


def write_entity(journal, name, facet=None):
    folder = os.path.join(journal, "entities", slug(name))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "entity.json"), "w", encoding="utf-8") as out:
        json.dump({"name": name}, out)
    if facet:
        folder = os.path.join(journal, "facets", facet, "entities", slug(name))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "entity.json"), "w", encoding="utf-8") as out:
            json.dump({"name": name}, out)


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def lines_until(path, target, make_line, header=""):
    """Writes `header`, then make_line(0), make_line(1), ... until `target` bytes; the lines made."""
    written = len(header.encode("utf-8"))
    lines = 0
    with open(path, "w", encoding="utf-8") as out:
        out.write(header)
        batch = []
        while written < target:
            line = make_line(lines)
            batch.append(line)
            written += len(line.encode("utf-8"))
            lines += 1
            if len(batch) >= 10000:
                out.write("".join(batch))
                batch = []
        out.write("".join(batch))
    return lines


def screen(journal, megabytes, rng):
    for name in PEOPLE:
        write_entity(journal, name)
    folder = os.path.join(journal, "chronicle", SEGMENT)
    os.makedirs(folder, exist_ok=True)
    conversations = [[] for _ in range(40)]

    def frame(n):
        k = rng.randrange(len(conversations))
        history = conversations[k]
        history.append({"timestamp": 1717243200 + n, "sender": rng.choice(PEOPLE[:4] if k % 2 else PEOPLE),
                        "text": sentence(rng, rng.randint(8, 18))})
        del history[:-12]
        content = {"messaging": {"view": "conversation", "app": "Signal", "thread": f"Thread {k}",
                                 "messages": list(history)}}
        if n % 50 == 0:
            content["calendar"] = {"app": "Calendar", "events": [
                {"title": f"Meeting {n % 300}", "start": "2024-06-01T10:00:00", "guests": rng.sample(PEOPLE, 3)}]}
        return json.dumps({"frame": n, "content": content}) + "\n"

    lines = lines_until(os.path.join(folder, "screen.jsonl"), int(megabytes * 1024 * 1024), frame)
    print(f"{SEGMENT}/screen.jsonl {lines}")


def audio(journal, megabytes, rng):
    for name in PEOPLE:
        write_entity(journal, name)
    folder = os.path.join(journal, "chronicle", SEGMENT)
    os.makedirs(os.path.join(folder, "talents"), exist_ok=True)

    def line(n):
        if n == 0:
            return json.dumps({"raw": "audio.flac", "model": "bench"}) + "\n"
        words = sentence(rng, rng.randint(10, 20))
        if n % 7 == 0:
            words += f" and {rng.choice(PEOPLE)} said so"
        return json.dumps({"start": f"00:{n // 60 % 60:02d}:{n % 60:02d}", "text": words}) + "\n"

    lines = lines_until(os.path.join(folder, "audio.jsonl"), int(megabytes * 1024 * 1024), line)
    labels = [{"speaker": slug(rng.choice(PEOPLE)), "sentence_id": rng.randrange(1, lines)} for _ in range(5000)]
    with open(os.path.join(folder, "talents", "speaker_labels.json"), "w", encoding="utf-8") as out:
        json.dump({"labels": labels}, out)
    print(f"{SEGMENT}/audio.jsonl {lines}")


def entities(journal, count, rng):
    names = [f"Person {i:05d} {rng.choice(WORDS).capitalize()}" for i in range(count)]
    for name in names:
        write_entity(journal, name, "work")
    folder = os.path.join(journal, "facets", "work", "entities")
    with open(os.path.join(folder, "20240601.jsonl"), "w", encoding="utf-8") as out:
        for i, name in enumerate(names):
            # Everyone was in the morning's stand-up; a few more segments each besides.
            segments = ["090000_300"] + [f"{10 + (i + k) % 8:02d}0000_300" for k in range(3)]
            out.write(json.dumps({"name": name, "segments": segments}) + "\n")
    print(f"facets/work/entities/20240601.jsonl {count}")


def guests(journal, count, rng):
    names = [f"Guest {i:05d} {rng.choice(WORDS).capitalize()}" for i in range(count)]
    for name in names:
        write_entity(journal, name)
    folder = os.path.join(journal, "chronicle", SEGMENT)
    os.makedirs(folder, exist_ok=True)
    messages = [{"timestamp": 1717243200 + i, "sender": name, "text": sentence(rng, 6)} for i, name in enumerate(names)]
    frames = [
        {"frame": 0, "content": {"calendar": {"app": "Calendar", "events": [
            {"title": "All hands", "start": "2024-06-01T10:00:00", "guests": names}]}}},
        {"frame": 1, "content": {"messaging": {"view": "conversation", "app": "Signal", "thread": "Everyone",
                                               "messages": messages}}},
    ]
    with open(os.path.join(folder, "screen.jsonl"), "w", encoding="utf-8") as out:
        for frame in frames:
            out.write(json.dumps(frame) + "\n")
    print(f"{SEGMENT}/screen.jsonl {len(frames)}")


def long_name(i, size):
    """A distinct name of exactly `size` ASCII bytes that the mention index accepts."""
    head = f"Entity {i:04d}"
    filler = " ".join(WORDS)
    text = head
    while len(text) < size:
        text += " " + filler
    return text[:size].rstrip() + "x" * (size - len(text[:size].rstrip()))


def labelled_sentence(journal, speakers, names):
    """Entities named `names`, `speakers` each labelling sentence 1 of the segment's transcript,
    which names every entity once."""
    for i, name in enumerate(names):
        folder = os.path.join(journal, "entities", f"entity-{i:04d}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "entity.json"), "w", encoding="utf-8") as out:
            json.dump({"name": name}, out)
    folder = os.path.join(journal, "chronicle", SEGMENT)
    os.makedirs(os.path.join(folder, "talents"), exist_ok=True)
    with open(os.path.join(folder, "audio.jsonl"), "w", encoding="utf-8") as out:
        out.write(json.dumps({"raw": "audio.flac", "model": "bench"}) + "\n")
        text = "We spoke of " + ", ".join(names) + "." if names else "Nobody was named."
        out.write(json.dumps({"start": "00:00:01", "text": text}) + "\n")
    labels = [{"speaker": speaker, "sentence_id": 1} for speaker in speakers]
    with open(os.path.join(folder, "talents", "speaker_labels.json"), "w", encoding="utf-8") as out:
        json.dump({"labels": labels}, out)
    print(f"{SEGMENT}/talents/speaker_labels.json {len(labels)}")


def speakers(journal, shape, rng):
    count, _, size = shape.rpartition("x")
    count, size = int(count or 710), int(size)
    labelled_sentence(journal, [f"speaker {i:04d} " + "s" * max(0, size - 13) for i in range(count)], [])


def mentions(journal, size, rng):
    labelled_sentence(journal, [f"speaker-{i:04d}" for i in range(500)], [long_name(i, size) for i in range(500)])


def mentions_short(journal, count, rng):
    labelled_sentence(journal, [f"speaker-{i:04d}" for i in range(710)],
                      [f"Person {i:04d} {rng.choice(WORDS).capitalize()}" for i in range(count)])


def activities(journal, megabytes, rng):
    folder = os.path.join(journal, "facets", "work", "activities")
    os.makedirs(folder, exist_ok=True)
    attendees = [{"entity_id": f"person-{i:03d}", "role": "attendee"} for i in range(200)]

    def record(n):
        title = f"Meeting {n} " + sentence(rng, 4000)[:16 * 1024]
        return json.dumps({"id": f"act-{n}", "title": title, "created_at": 1717243200000 + n,
                           "participation": attendees}) + "\n"

    lines = lines_until(os.path.join(folder, "20240601.jsonl"), int(megabytes * 1024 * 1024), record)
    print(f"facets/work/activities/20240601.jsonl {lines}")


def heading_markdown(megabytes):
    trail = "".join("#" * level + " " + f"Level {level} " + "h" * 1990 + "\n\n" for level in range(1, 7))
    items = []
    size = len(trail)
    while size < megabytes * 1024 * 1024:
        items.append(f"- item {len(items):07d} " + "x" * 48 + "\n")
        size += len(items[-1])
    return trail + "".join(items)


def headings(journal, megabytes, rng):
    folder = os.path.join(journal, "reflections", "weekly")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "headings.md"), "w", encoding="utf-8") as out:
        out.write(heading_markdown(megabytes))
    print("reflections/weekly/headings.md 1")


def talent_headings(journal, megabytes, rng):
    folder = os.path.join(journal, "chronicle", SEGMENT, "talents")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "flow.md"), "w", encoding="utf-8") as out:
        out.write(heading_markdown(megabytes))
    print(f"{SEGMENT}/talents/flow.md 1")


def entity_facets(journal, facets, rng):
    folder = os.path.join(journal, "entities", "big")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "entity.json"), "w", encoding="utf-8") as out:
        json.dump({"name": "Big " + "n" * (4 * 1024 * 1024 - 64)}, out)
    for i in range(facets):
        folder = os.path.join(journal, "facets", f"f{i:04d}", "entities", "big")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "entity.json"), "w", encoding="utf-8") as out:
            out.write("{}")
    print(f"entities/big/entity.json {facets}")


def main():
    kind, journal, shape = sys.argv[1], sys.argv[2], sys.argv[3]
    size = float(shape) if kind != "speakers" else shape
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 42)
    {"screen": screen, "audio": audio, "entities": lambda j, s, r: entities(j, int(s), r),
     "guests": lambda j, s, r: guests(j, int(s), r), "speakers": speakers,
     "mentions": lambda j, s, r: mentions(j, int(s), r),
     "mentions-short": lambda j, s, r: mentions_short(j, int(s), r), "activities": activities,
     "headings": headings, "talent-headings": talent_headings,
     "entity-facets": lambda j, s, r: entity_facets(j, int(s), r)}[kind](journal, size, rng)


if __name__ == "__main__":
    main()
