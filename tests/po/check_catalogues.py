"""Checks each catalogue in po/ against the code, so that a text marked later is caught:

- every marked text (xgettext, with the build's options) has a translation, neither missing,
  empty nor fuzzy (msgcmp);
- a translation keeps the places of its text ("{0}", "{1}", ...), each once as often;
- French typography, as the dialog writes it: a no-break space (U+00A0) inside « » and before
  : ; ! ? that end a word, never a plain space.

Usage: check_catalogues.py XGETTEXT MSGCMP SOURCE_DIR -- XGETTEXT_OPTIONS -- SOURCES
"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path


def entries(po_text):
    """(msgid, [msgstr...]) for each translated entry but the header."""
    result = []
    current = {}
    key = None

    def finish():
        if "msgid" in current and current["msgid"]:
            result.append((current["msgid"],
                           [v for k, v in sorted(current.items()) if k.startswith("msgstr")]))

    for line in po_text.splitlines():
        if line.startswith("#") or not line.strip():
            if current:
                finish()
                current = {}
            continue
        match = re.match(r'^(msgid_plural|msgid|msgstr(?:\[\d\])?) "(.*)"$', line)
        if match:
            key = match.group(1)
            current[key] = match.group(2)
        elif line.startswith('"'):
            current[key] += line[1:-1]
    if current:
        finish()
    return [(unescape(i), [unescape(s) for s in strs]) for i, strs in result]


def unescape(text):
    return text.replace('\\n', '\n').replace('\\"', '"').replace('\\\\', '\\')


def places(text):
    return sorted(re.findall(r"\{\d\}", text))


def typography_faults(text):
    faults = []
    for match in re.finditer(r"(.)([:;!?])(?=\s|$)", text):
        if match.group(1) != "\u00a0":
            faults.append(f"no U+00A0 before {match.group(2)!r}")
    for match in re.finditer("«(.)|(.)»", text):
        if "\u00a0" not in (match.group(1) or "", match.group(2) or ""):
            faults.append("no U+00A0 inside « »")
    return faults


def main():
    args = sys.argv[1:]
    xgettext, msgcmp, source_dir = (Path(a) for a in args[:3])
    rest = args[4:]
    options = rest[:rest.index("--")]
    sources = rest[rest.index("--") + 1:]
    # A folder of its own: the build tree may not be the tests' to write (the unprivileged run).
    with tempfile.TemporaryDirectory() as temp_dir:
        template = Path(temp_dir) / "check.pot"
        subprocess.run([str(xgettext), *options, f"--directory={source_dir}", "-o",
                        str(template), *sources], check=True)
        return report(msgcmp, source_dir, template)


def report(msgcmp, source_dir, template):
    failures = []
    for po in sorted((source_dir / "po").glob("*.po")):
        compared = subprocess.run([str(msgcmp), str(po), str(template)], capture_output=True,
                                  text=True)
        if compared.returncode != 0:
            failures.append(f"{po.name}: texts without a translation (add them to {po.name}; "
                            f"'cmake --build BUILD --target tolvane_po' merges them in):\n"
                            + compared.stderr)
        for msgid, msgstrs in entries(po.read_text(encoding="utf-8")):
            for msgstr in msgstrs:
                if msgstr and places(msgstr) != places(msgid):
                    failures.append(f"{po.name}: {msgid!r}: the places {places(msgid)} "
                                    f"became {places(msgstr)}")
                if po.stem == "fr":
                    for fault in typography_faults(msgstr):
                        failures.append(f"{po.name}: {msgstr!r}: {fault}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
