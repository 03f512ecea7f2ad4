#!/usr/bin/env python3
"""Writes the benchmark inputs: the same generated cookies as a cookie text
file, as a '%'-separated file for strfile, and as an earlier-layout datafile.

Every word is made up here from a fixed seed, so the inputs are the same bytes
on every machine. Alongside the inputs goes expected.json: the counts and
digests that run-bench checks the programs' outputs against.

Usage: generate_inputs.py OUT_DIR [--cookies N] [--seed S] [--scramble-key K]
"""

import argparse
import hashlib
import json
import os
import random
import re
import struct
import sys

CRLF = b"\r\n"
COLLECTION_DESCRIPTION = b"Benchmark collection of generated words"
LEGACY_DESCRIPTION = b"Benchmark earlier-layout datafile"
LEGACY_TITLE = b"Benchmark earlier-layout file"
LEGACY_VERSION = 20
HEADER_SIZE = 83
INDEX_ENTRY_SIZE = 6
LEGACY_INDEX_ENTRY_SIZE = 5
LEGACY_BODY_LIMIT = 255
MAX_LINE = 255
# Bumped whenever the set of inputs changes, so that run-bench makes them anew.
INPUTS_VERSION = 2
SCATTERED_COOKIES = 2_000_000
SCATTERED_DISTANCE = 400_000
EMPTY_LINES = 10_000_000


def scramble_key_from_source():
    """The key the programs were built with, so the inputs follow the source."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "formats", "datafile.h")
    with open(header, encoding="utf-8") as source:
        match = re.search(r"ScrambleKey\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;", source.read())
    if not match:
        sys.exit("generate_inputs: ScrambleKey not found in formats/datafile.h")
    return int(match.group(1), 0)


def make_vocabulary(rng, size=6000):
    onsets = ["b", "d", "f", "g", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z",
              "br", "dr", "gl", "kr", "pl", "st", "th", "sh", "ch", "tr", ""]
    vowels = ["a", "e", "i", "o", "u", "ai", "ou", "ee", "oo", "y"]
    codas = ["", "", "", "n", "r", "l", "s", "t", "m", "nd", "rk", "st"]
    words = set()
    while len(words) < size:
        syllables = rng.choice((1, 1, 2, 2, 2, 3, 3, 4))
        word = "".join(rng.choice(onsets) + rng.choice(vowels) + rng.choice(codas)
                       for _ in range(syllables))
        if 2 <= len(word) <= 12:
            words.add(word)
    return sorted(words)


def cookies(count, seed):
    """Yields each cookie as a list of lines (bytes): 1 to 6 lines of words."""
    rng = random.Random(seed)
    vocabulary = make_vocabulary(rng)
    endings = [".", ".", ".", ",", "!", "?", ";", ""]
    for _ in range(count):
        lines = []
        for _ in range(rng.randint(1, 6)):
            words = rng.choices(vocabulary, k=rng.randint(2, 7))
            words[0] = words[0].capitalize()
            line = (" ".join(words) + rng.choice(endings)).encode("ascii")
            lines.append(line[:MAX_LINE - 1])
        yield lines


def cookie_text(lines):
    return b"".join(line + b"|" for line in lines)


def legacy_lines(lines):
    """The cookie's leading lines whose text fits an earlier-layout body."""
    kept, size = [], 0
    for line in lines:
        if size + len(line) + 1 > LEGACY_BODY_LIMIT:
            break
        kept.append(line)
        size += len(line) + 1
    return kept or [lines[0][:LEGACY_BODY_LIMIT - 1]]


def short_string(text, capacity):
    text = text[:capacity]
    return bytes([len(text)]) + text + bytes(capacity - len(text))


class LegacyDatafileWriter:
    """Index and bodies go to two files that are joined at the end, so that
    memory stays small for any count."""

    def __init__(self, path, count, key):
        self.path = path
        self.count = count
        self.table = bytes(b ^ key for b in range(256))
        self.index = open(path + ".index.tmp", "wb")
        self.bodies = open(path + ".bodies.tmp", "wb")
        self.offset = 0
        self.expected_text = hashlib.sha256()
        self.expected_text.update(b"%" + LEGACY_DESCRIPTION + CRLF + CRLF)

    def add(self, lines):
        body = cookie_text(lines)
        self.index.write(struct.pack("<IB", self.offset, len(body)))
        self.bodies.write(body.translate(self.table))
        self.offset += len(body)
        # What the converter writes back: each line, then an empty line.
        self.expected_text.update(b"".join(line + CRLF for line in lines) + CRLF)

    def finish(self):
        self.index.close()
        self.bodies.close()
        data_offset = HEADER_SIZE + LEGACY_INDEX_ENTRY_SIZE * self.count
        header = (short_string(LEGACY_TITLE, 32) + bytes([LEGACY_VERSION])
                  + short_string(LEGACY_DESCRIPTION, 40)
                  + struct.pack("<II", self.count, data_offset))
        assert len(header) == HEADER_SIZE
        with open(self.path, "wb") as out:
            out.write(header)
            for part in (self.index.name, self.bodies.name):
                with open(part, "rb") as source:
                    while chunk := source.read(1 << 20):
                        out.write(chunk)
                os.remove(part)
        return {"cookies": self.count, "data_offset": data_offset,
                "size": data_offset + self.offset,
                "converted_text_sha256": self.expected_text.hexdigest()}


def write_scattered(path, key):
    """An earlier-layout datafile of SCATTERED_COOKIES one-byte cookies whose
    bodies alternate between two places SCATTERED_DISTANCE bytes apart: a
    reader that keeps one window over the bodies reads a window per cookie."""
    data_offset = HEADER_SIZE + LEGACY_INDEX_ENTRY_SIZE * SCATTERED_COOKIES
    header = (short_string(LEGACY_TITLE, 32) + bytes([LEGACY_VERSION])
              + short_string(LEGACY_DESCRIPTION, 40)
              + struct.pack("<II", SCATTERED_COOKIES, data_offset))
    pair = struct.pack("<IB", 0, 1) + struct.pack("<IB", SCATTERED_DISTANCE, 1)
    data = bytearray(SCATTERED_DISTANCE + 1)
    data[0] = ord("A") ^ key
    data[SCATTERED_DISTANCE] = ord("B") ^ key
    with open(path, "wb") as out:
        out.write(header)
        out.write(pair * (SCATTERED_COOKIES // 2))
        out.write(data)
    text = (b"%" + LEGACY_DESCRIPTION + CRLF + CRLF
            + (b"A" + CRLF + CRLF + b"B" + CRLF + CRLF) * (SCATTERED_COOKIES // 2))
    return {"cookies": SCATTERED_COOKIES, "size": os.path.getsize(path),
            "converted_text_sha256": hashlib.sha256(text).hexdigest()}


def generate(out_dir, count, seed, key):
    os.makedirs(out_dir, exist_ok=True)
    table = bytes(b ^ key for b in range(256))
    text_path = os.path.join(out_dir, "FUN.DAT")
    percent_path = os.path.join(out_dir, "fun-percent.txt")
    legacy_path = os.path.join(out_dir, "OLD.TIN")

    data_digest = hashlib.sha256()   # the baked data area: scrambled cookie texts
    lengths_digest = hashlib.sha256()  # the baked index lengths, u16 each
    data_size = 0
    legacy = LegacyDatafileWriter(legacy_path, count, key)
    with open(text_path, "wb") as text, open(percent_path, "wb") as percent:
        text.write(b"%" + COLLECTION_DESCRIPTION + CRLF + CRLF)
        for lines in cookies(count, seed):
            text.write(b"".join(line + CRLF for line in lines) + CRLF)
            # strfile's own format: LF line ends, a "%" line after every cookie.
            percent.write(b"".join(line + b"\n" for line in lines) + b"%\n")
            body = cookie_text(lines)
            data_digest.update(body.translate(table))
            lengths_digest.update(struct.pack("<H", len(body)))
            data_size += len(body)
            legacy.add(legacy_lines(lines))
    legacy_expected = legacy.finish()
    scattered = write_scattered(os.path.join(out_dir, "SCATTER.TIN"), key)
    # Nothing but line ends: an import that keeps a record per line grows with them.
    with open(os.path.join(out_dir, "empty-lines.txt"), "wb") as out:
        out.write(b"\n" * EMPTY_LINES)

    expected = {
        "seed": seed,
        "scramble_key": key,
        "collection": {
            "cookies": count,
            "text_size": os.path.getsize(text_path),
            "description": COLLECTION_DESCRIPTION.decode("ascii"),
            "data_offset": HEADER_SIZE + INDEX_ENTRY_SIZE * (count + 1),
            "data_size": data_size,
            "data_sha256": data_digest.hexdigest(),
            "lengths_sha256": lengths_digest.hexdigest(),
        },
        "legacy": legacy_expected,
        "scattered": scattered,
        "empty_lines": EMPTY_LINES,
        "inputs_version": INPUTS_VERSION,
    }
    # Written last: its presence marks a complete set of inputs.
    with open(os.path.join(out_dir, "expected.json"), "w", encoding="utf-8") as out:
        json.dump(expected, out, indent=2)
    return expected


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--cookies", type=int, default=400_000)
    parser.add_argument("--seed", type=int, default=20261216)
    parser.add_argument("--scramble-key", type=lambda v: int(v, 0), default=None)
    args = parser.parse_args()
    key = args.scramble_key if args.scramble_key is not None else scramble_key_from_source()
    expected = generate(args.out_dir, args.cookies, args.seed, key)
    json.dump(expected, sys.stdout, indent=2)
    print()


if __name__ == "__main__":
    main()
