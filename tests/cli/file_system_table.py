#!/usr/bin/env python3
"""Makes the file-system table of docs/reliability.md from the results file_system_matrix.sh
left, one file per file system, and checks that docs/reliability.md holds it.

    file_system_table.py RESULTS_DIR DOCUMENT

Exits 77 (a skip) when a file system has no results, its own test having been skipped; 1 when the
README's table differs, which TOLVANE_UPDATE_FILE_SYSTEM_TABLE=1 rewrites.
"""

import os
import sys

FILE_SYSTEMS = [
    ("ext4", "ext4"),
    ("xfs", "XFS"),
    ("btrfs", "btrfs"),
    ("tmpfs", "tmpfs"),
    ("fat32", "FAT32 (fusefat)"),
    ("exfat", "exFAT (exfat-fuse)"),
    ("ntfs", "NTFS (ntfs-3g)"),
    ("fuse2fs", "ext4 through FUSE (fuse2fs)"),
]

ROWS = [
    ("pack", "`pack Nord.gif` on the disk itself: a complete image beside it"),
    ("replace", "`pack` again, the file's bytes changed: the image replaced"),
    ("pack_n_free", "`pack -n` onto a free name: written"),
    ("pack_n_image", "`pack -n` onto an image: left alone, exit 0"),
    ("two_spellings", "`pack a/Nord.gif b/NORD.GIF`, one run"),
    ("unpack_n", "`unpack -n`: a file in the way left alone, a free name written"),
    ("unpack_f", "`unpack -f`: a file in the way replaced"),
    (
        "sigterm",
        "SIGTERM during a 64 MiB pack over an image (at its first write, half way, at the data's"
        " sync, at the rename): the old image or the complete new one, no hidden file",
    ),
    ("open_files", "40 files under `ulimit -n 16`: exit 0, no message, 40 complete images"),
    ("accent", "a name beyond ASCII (`Carte-été.gif`)"),
    (
        "full_disk",
        "a full disk (4 MiB free, a 64 MiB file): exit 1, `No space left on device`, nothing"
        " left, the other images intact",
    ),
    (
        "durability",
        "20 images: how their data and names are put on the disk before `tolvane` reports them"
        " written",
    ),
]

START = "<!-- file-system table: made by tests/cli/file_system_matrix.sh; do not edit -->\n"
END = "<!-- end of file-system table -->\n"


def main():
    results_dir, readme_path = sys.argv[1:3]
    cells = {}
    missing = []
    for fs, _ in FILE_SYSTEMS:
        path = os.path.join(results_dir, fs + ".txt")
        if not os.path.exists(path):
            missing.append(fs)
            continue
        with open(path, encoding="utf-8") as results:
            for line in results:
                row, cell = line.rstrip("\n").split("\t", 1)
                cells[fs, row] = cell
    if missing:
        print("SKIPPED: no results for " + ", ".join(missing) + " (their tests were skipped)")
        sys.exit(77)

    def shown(cell):
        # A failure's details (temporary paths among them) are in its test's output.
        return "**fails**" if cell.startswith("fails") else cell

    table = "| What is done | " + " | ".join(name for _, name in FILE_SYSTEMS) + " |\n"
    table += "|---" * (len(FILE_SYSTEMS) + 1) + "|\n"
    for row, what in ROWS:
        table += "| " + what + " | "
        table += " | ".join(shown(cells.get((fs, row), "fails: not run")) for fs, _ in FILE_SYSTEMS)
        table += " |\n"

    with open(readme_path, encoding="utf-8") as readme_file:
        readme = readme_file.read()
    start, end = readme.find(START), readme.find(END)
    if start < 0 or end < 0:
        print("docs/reliability.md has no file-system table")
        sys.exit(1)
    if readme[start + len(START) : end] == table:
        print("PASSED: the file-system table of docs/reliability.md is as the tests found")
        return
    if os.environ.get("TOLVANE_UPDATE_FILE_SYSTEM_TABLE"):
        with open(readme_path, "w", encoding="utf-8") as readme_file:
            readme_file.write(readme[: start + len(START)] + table + readme[end:])
        print("the file-system table of docs/reliability.md was rewritten")
        return
    print(
        "The file-system table of docs/reliability.md is out of date; rerun this test with "
        "TOLVANE_UPDATE_FILE_SYSTEM_TABLE=1 to rewrite it. It should read:\n" + table
    )
    sys.exit(1)


if __name__ == "__main__":
    main()
