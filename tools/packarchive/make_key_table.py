#!/usr/bin/env python3
"""Writes engine/ArchiveKeyTable.cpp: the 12,288-byte archive key table.

Run once; the output is committed. Archives packed with one table cannot be
read with another, so the seed never changes.
"""
import sys

SIZE = 12288
SEED = 0x504C4E44


def xorshift32(state):
    state ^= (state << 13) & 0xFFFFFFFF
    state ^= state >> 17
    state ^= (state << 5) & 0xFFFFFFFF
    return state & 0xFFFFFFFF


def main(path):
    state = SEED
    table = []
    for _ in range(SIZE):
        state = xorshift32(state)
        table.append((state >> 24) & 0xFF)
    lines = [
        "// The archive key table (table number 0): 12,288 bytes, generated once by",
        "// tools/packarchive/make_key_table.py (xorshift32, seed 0x504C4E44) and",
        "// committed. Every archive the program reads is packed with it.",
        '#include "engine/ArchiveCodec.h"',
        "",
        "const uint8_t ArchiveKeyTable[ARCHIVE_KEY_TABLE_SIZE] = {",
    ]
    for row in range(0, SIZE, 16):
        lines.append("    " + " ".join("0x%02X," % b for b in table[row:row + 16]))
    lines.append("};")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "engine/ArchiveKeyTable.cpp")
