#!/usr/bin/env python3
"""Checks a file-stream database image against the source it was packed from, byte by byte.

    check_image.py IMAGE SOURCE STORED_NAME [EARLIEST_UNIX_TIME LATEST_UNIX_TIME]

STORED_NAME is the file's name as the image should carry it, converted to Windows-1252 and cut
to 31 bytes here; "hex:" followed by hex digits gives the Name field's bytes themselves instead.
The one checker of every test script: every expected value comes from the layout itself (offsets, constants, sizes), never from the
packer. With the two times, the three dates must lie between them. Prints each difference and
exits 1 when there is one.
"""

import struct
import sys

PALM_EPOCH_OFFSET = 2082844800  # seconds from 1904-01-01 to 1970-01-01
BLOCK_DATA = 4096
FIRST_UNIQUE_ID = 41  # the first draw of the C runtime's generator, seeded with 1


def main():
    image_path, source_path, stored_name = sys.argv[1:4]
    times = [int(t) for t in sys.argv[4:6]]
    image = open(image_path, "rb").read()
    source = open(source_path, "rb").read()
    problems = []

    def expect(what, actual, wanted):
        if actual != wanted:
            problems.append(f"{what}: {actual!r}, expected {wanted!r}")

    size = len(source)
    n = size // BLOCK_DATA + 1
    expect("file size", len(image), 80 + 16 * n + size)
    if len(image) < 80 + 8 * n:
        problems.append("too short to hold the header and the record list")
    else:
        if stored_name.startswith("hex:"):
            name = bytes.fromhex(stored_name[4:])
        else:
            name = stored_name.encode("cp1252")[:31]
        expect("name field", image[0:32], name + bytes(32 - len(name)))
        expect("attributes", image[32:34], b"\x00\x88")
        expect("version", image[34:36], b"\x00\x01")
        created, modified, backed_up = struct.unpack(">III", image[36:48])
        expect("modification date", modified, created)
        expect("last backup date", backed_up, created)
        if times:
            earliest, latest = ((t + PALM_EPOCH_OFFSET) % 2**32 for t in times)
            if not earliest <= created <= latest:
                problems.append(f"creation date {created} is not in [{earliest}, {latest}]")
        expect("modification number, app info, sort info", image[48:60], bytes(12))
        expect("type", image[60:64], b"DATA")
        expect("creator", image[64:68], b"Qbtz")
        expect("unique-ID seed", image[68:72], b"\x28\x00\x00\x00")
        expect("next record list", image[72:76], bytes(4))
        expect("record count", image[76:78], struct.pack(">H", n))
        for i in range(n):
            entry = image[78 + 8 * i : 86 + 8 * i]
            expect(f"entry {i} offset", entry[0:4], struct.pack(">I", 80 + 8 * n + 4104 * i))
            expect(f"entry {i} attributes and id", entry[4:8],
                   struct.pack(">I", 0x40000000 + FIRST_UNIQUE_ID + i))
        expect("gap", image[78 + 8 * n : 80 + 8 * n], bytes(2))
        for i in range(n):
            start = 80 + 8 * n + 4104 * i
            length = BLOCK_DATA if i < n - 1 else size - BLOCK_DATA * (n - 1)
            expect(f"block {i} header", image[start : start + 8],
                   b"DBLK" + struct.pack(">I", length))
            data = source[BLOCK_DATA * i : BLOCK_DATA * i + length]  # a slice, not a copy of the rest
            if image[start + 8 : start + 8 + length] != data:
                problems.append(f"block {i} data differs from the source")

    for problem in problems:
        print(f"{image_path}: {problem}")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
