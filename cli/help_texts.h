/*
 * Holds the usage, help and version texts as compile-time constants, one string per message. A
 * command prints its own text whole: given --help, RunInfoCommand passes kInfoHelp through Tr to
 * its output stream and returns kExitOk. The same facts are written out in several of these
 * strings, so a changed option has to be changed in the command's own help, in kProgramUsage and
 * in kProgramHelp alike.
 */
#pragma once

// What `--help` prints, for the program and for each command. The man page (doc/tolvane.1) and
// the README list the same options.

#include "format/translation.h"
#include "tolvane_version.h"

namespace tolvane::cli {

// Marked for the catalogue here, translated where printed.
inline constexpr const char* kProgramUsage = format::TrLater(
    "Usage: tolvane pack [-fnv] [--progress] [--dry-run] [-C DIR] FILE...\n"
    "       tolvane pack [-fnv] [--dry-run] [-C DIR] --name NAME FILE\n"
    "       tolvane info [-v] [--json] IMAGE...\n"
    "       tolvane unpack [-fnv] [--progress] [-C DIR] IMAGE...\n"
    "       tolvane -h | --help | -V | --version\n");

// There are two usage lines because --name goes with exactly one FILE; both stand in kProgramUsage
// too. The 31 bytes are spoken of again in kRenameTheFiles (cli/handheld_names.h), so the two must
// agree. The adjacent literals join into one string, and that string is what Tr is given, so a
// change to any line changes the whole message for the catalogue.
inline constexpr const char* kPackHelp = format::TrLater(
    "Usage: tolvane pack [-fnv] [--progress] [--dry-run] [-C DIR] FILE...\n"
    "       tolvane pack [-fnv] [--dry-run] [-C DIR] --name NAME FILE\n"
    "Writes FILE.pdb for each FILE, a Palm OS file-stream database image (type DATA, creator\n"
    "Qbtz) carrying the file's bytes, into the working directory.\n"
    "  -C, --directory=DIR  write the images into DIR instead\n"
    "      --dry-run        write nothing: show the image each FILE would get, its handheld\n"
    "                       name and every file of each shared name\n"
    "      --name=NAME      give the image of the one FILE the handheld name NAME (at most 31\n"
    "                       characters of Windows-1252) instead of the file's name\n"
    "  -f, --force          pack a FILE.pdb that is an image already, too\n"
    "  -n, --no-clobber     leave an existing image alone instead of replacing it\n"
    "      --progress       show the files done, the bytes and the rate on standard error\n"
    "  -v, --verbose        name each image written, or left alone, and in a warning every\n"
    "                       file of a shared handheld name\n"
    "  -h, --help           show this help and exit\n"
    "A FILE named *.pdb that is a valid image already is left unchanged, unless -f is given.\n"
    "Warns once for each name that images would share on the handheld: the handheld keeps one\n"
    "database per name, and its Name field keeps the first 31 bytes of the file's name. For a\n"
    "folder of tiles: look first (--dry-run), rename the files whose names clash, then pack.\n"
    "Exit status: 0 all packed, 1 some file failed, 2 usage error.\n");

// The options are those of the table in RunInfoCommand, where --json has no short letter. "Naming
// three of them" is kNamesShown (cli/texts.h) written out as a word, so the two have to change
// together. Status 1 also covers an empty file name.
inline constexpr const char* kInfoHelp = format::TrLater(
    "Usage: tolvane info [-v] [--json] IMAGE...\n"
    "Says of each IMAGE whether it is a valid Palm OS file-stream database image, and shows its\n"
    "header, its record count and data size, and each problem found, with its offset.\n"
    "      --json           one JSON object per image, one per line\n"
    "  -v, --verbose        in a warning, name every image of a shared handheld name\n"
    "  -h, --help           show this help and exit\n"
    "Warns once for each handheld name that images share, naming three of them.\n"
    "Exit status: 0 all images valid, 1 some image invalid or unreadable, 2 usage error.\n");

// Here -f and -n decide about output files that exist, and without either one such a file is an
// error; for pack, replacing is the default and -f means something else. By the naming rule
// "map.gif.pdb" gives "map.gif", and "map" gives "map.data", which keeps the output from taking
// the image's own name.
inline constexpr const char* kUnpackHelp = format::TrLater(
    "Usage: tolvane unpack [-fnv] [--progress] [-C DIR] IMAGE...\n"
    "Writes the file each valid Palm OS file-stream database image carries into the working\n"
    "directory, named after the image without \".pdb\"; a name not ending in \".pdb\" gets\n"
    "\".data\" appended. Invalid images are refused.\n"
    "  -C, --directory=DIR  write into DIR instead\n"
    "  -f, --force          replace a file that already exists\n"
    "  -n, --no-clobber     leave a file that already exists alone, without an error\n"
    "      --progress       show the files done, the bytes and the rate on standard error\n"
    "  -v, --verbose        name each file written, or left alone\n"
    "  -h, --help           show this help and exit\n"
    "Exit status: 0 all unpacked, 1 some image failed, 2 usage error.\n");

// The short form of the three command helps. Descriptions start after 24 columns, and "    -C,
// --directory=DIR " fills exactly these, so a longer option would need the whole column moved.
inline constexpr const char* kProgramHelp = format::TrLater(
    "Wraps map images (.gif) and calibration files (.inf), byte for byte, into Palm OS\n"
    "file-stream database images (FILE.pdb, type DATA, creator Qbtz), and reads them back.\n"
    "\n"
    "Commands:\n"
    "  pack FILE...          write FILE.pdb for each FILE, in the working directory\n"
    "    -C, --directory=DIR write the images into DIR instead\n"
    "        --dry-run       write nothing: show each image and handheld name, and the clashes\n"
    "        --name=NAME     the handheld name of the image of the one FILE\n"
    "    -f, --force         pack a FILE.pdb that is an image already, too\n"
    "    -n, --no-clobber    leave an existing image alone\n"
    "        --progress      show the files done, the bytes and the rate\n"
    "    -v, --verbose       name each image written, or left alone\n"
    "  info IMAGE...         say whether each image is valid, and describe it\n"
    "        --json          one JSON object per image\n"
    "    -v, --verbose       name every image of a shared handheld name\n"
    "  unpack IMAGE...       write back the file each image carries\n"
    "    -C, --directory=DIR write into DIR instead of the working directory\n"
    "    -f, --force         replace files that already exist\n"
    "    -n, --no-clobber    leave files that already exist alone, without an error\n"
    "        --progress      show the files done, the bytes and the rate\n"
    "    -v, --verbose       name each file written, or left alone\n"
    "  -h, --help            show this help (after a command: that command's help)\n"
    "  -V, --version         show the version\n"
    "\n"
    "Exit status: 0 when every file was handled, 1 when any failed, 2 on a usage error.\n");

// Not marked for translation. TOLVANE_VERSION must expand to a string literal, since only adjacent
// literals join at compile time: defined as "1.2", it gives "tolvane (TolvaneDesktop) 1.2" and a
// line end.
inline constexpr const char* kVersion = "tolvane (TolvaneDesktop) " TOLVANE_VERSION "\n";

}  // namespace tolvane::cli
