"""Writes a catalogue (a PO file) as a C++ table, for the browser's build, which has no gettext:
one entry per translated text, sorted by its English bytes so that the library finds it by
binary search (format/translation_web.cpp).

Entries gettext would not use are left out, so the page speaks as the command line does: the
header, fuzzy and obsolete ones, those with a context (the code marks none) and those not
translated yet (their English is shown). The table knows one plural rule, French's (the singular
for 0 and 1): a catalogue with another is refused rather than shown with the wrong forms.

Usage: catalogue_table.py CATALOGUE.po TABLE.inc
"""

import re
import sys
from pathlib import Path

PLURAL_RULE = "nplurals=2; plural=(n > 1);"

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "a": "\a", "b": "\b",
           "f": "\f", "v": "\v", "?": "?", "'": "'"}


def unescaped(text, where):
    """A PO string's characters, its C escapes undone."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(text):
            raise ValueError(f"{where}: a string ends in a lone backslash")
        e = text[i + 1]
        octal = re.match(r"[0-7]{1,3}", text[i + 1:])
        hexa = re.match(r"x([0-9A-Fa-f]+)", text[i + 1:])
        if e in ESCAPES:
            out.append(ESCAPES[e])
            i += 2
        elif octal:
            out.append(chr(int(octal.group(0), 8)))
            i += 1 + len(octal.group(0))
        elif hexa:
            out.append(chr(int(hexa.group(1), 16)))
            i += 1 + len(hexa.group(0))
        else:
            raise ValueError(f"{where}: unknown escape \\{e}")
    return "".join(out)


def entries(po_text, name):
    """Each entry as a dict of its keywords (msgid, msgid_plural, msgstr, msgstr[N], msgctxt)
    and its flags."""
    result = []
    current = {"flags": set()}
    key = None

    def finish():
        nonlocal current, key
        if any(k != "flags" for k in current):
            result.append(current)
        current = {"flags": set()}
        key = None

    for number, line in enumerate(po_text.splitlines(), 1):
        where = f"{name}:{number}"
        stripped = line.strip()
        if not stripped:
            finish()
        elif stripped.startswith("#~"):
            continue  # obsolete: kept by msgmerge for the translator, not used
        elif stripped.startswith("#"):
            if key is not None and key.startswith("msgstr"):
                finish()  # comments start the next entry even without a blank line
            if stripped.startswith("#,"):
                current["flags"].update(f.strip() for f in stripped[2:].split(","))
        else:
            match = re.match(r'^(msgctxt|msgid_plural|msgid|msgstr(?:\[\d+\])?)\s+"(.*)"$',
                             stripped)
            if match:
                if match.group(1) in ("msgctxt", "msgid") and key is not None and \
                        key.startswith("msgstr"):
                    finish()
                key = match.group(1)
                if key in current:
                    raise ValueError(f"{where}: {key} twice in one entry")
                current[key] = unescaped(match.group(2), where)
            elif re.match(r'^"(.*)"$', stripped) and key is not None:
                current[key] += unescaped(stripped[1:-1], where)
            else:
                raise ValueError(f"{where}: not a line of a PO file: {line!r}")
    finish()
    return result


def c_literal(text):
    """A C++ string literal of `text` in UTF-8; control characters as three-digit octal escapes,
    which never run into the character after them."""
    out = ['"']
    for c in text:
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\n":
            out.append("\\n")
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out.append(f"\\{ord(c):03o}")
        elif c == "?":
            out.append("\\?")  # never part of a trigraph
        else:
            out.append(c)
    out.append('"')
    return "".join(out)


def table(po_text, name):
    rows = {}
    header_seen = False
    for entry in entries(po_text, name):
        if "msgid" not in entry:
            raise ValueError(f"{name}: an entry without msgid")
        if entry["msgid"] == "" and "msgctxt" not in entry:
            header_seen = True
            rule = re.search(r"^Plural-Forms:\s*(.*?)\s*$", entry.get("msgstr", ""), re.M)
            if rule is None or rule.group(1) != PLURAL_RULE:
                raise ValueError(f"{name}: the table knows only the plural rule {PLURAL_RULE!r}")
            continue
        if "fuzzy" in entry["flags"] or "msgctxt" in entry:
            continue
        english = entry["msgid"]
        if "msgid_plural" in entry:
            forms = [entry.get(f"msgstr[{n}]", "") for n in range(2)]
            if any(k.startswith("msgstr[") and k not in ("msgstr[0]", "msgstr[1]")
                   for k in entry):
                raise ValueError(f"{name}: {english!r}: more plural forms than the rule has")
            if not all(forms):
                continue
            row = (english, entry["msgid_plural"], forms[0], forms[1])
        else:
            if not entry.get("msgstr"):
                continue
            row = (english, None, entry["msgstr"], None)
        if english in rows:
            raise ValueError(f"{name}: {english!r} twice")
        rows[english] = row
    if not header_seen:
        raise ValueError(f"{name}: no header, so no plural rule")
    lines = [f"// Written from {name} by po/catalogue_table.py: do not edit.", ""]
    # UTF-8 byte order: the order strcmp() finds them in.
    for english in sorted(rows, key=lambda t: t.encode("utf-8")):
        one, many, french_one, french_many = rows[english]
        literal = lambda t: "nullptr" if t is None else c_literal(t)
        lines.append(f"{{{literal(one)}, {literal(many)}, {literal(french_one)}, "
                     f"{literal(french_many)}}},")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    catalogue, output = Path(sys.argv[1]), Path(sys.argv[2])
    try:
        text = table(catalogue.read_text(encoding="utf-8"), catalogue.name)
    except ValueError as error:
        print(f"catalogue_table.py: {error}", file=sys.stderr)
        return 1
    output.parent.mkdir(parents=True, exist_ok=True)
    # Written whole or not at all: a build stopped halfway never compiles half a table.
    partial = output.with_name(output.name + ".partial")
    partial.write_text(text, encoding="utf-8")
    partial.replace(output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
