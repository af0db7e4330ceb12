"""po/catalogue_table.py: the table the browser's build compiles, from catalogues that hold what
msgmerge and translators write.

Usage: catalogue_table_test.py PO_DIR
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(sys.argv.pop(1)) / "catalogue_table.py"

HEADER = '''msgid ""
msgstr ""
"Language: fr\\n"
"Content-Type: text/plain; charset=UTF-8\\n"
"Plural-Forms: nplurals=2; plural=(n > 1);\\n"

'''


def table_of(po_text):
    """(exit status, the table's entry lines, stderr)."""
    with tempfile.TemporaryDirectory() as folder:
        po = Path(folder) / "fr.po"
        out = Path(folder) / "table.inc"
        po.write_text(po_text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(SCRIPT), str(po), str(out)],
                              capture_output=True, text=True)
        lines = out.read_text(encoding="utf-8").splitlines()[2:] if out.exists() else None
        return done.returncode, lines, done.stderr


class CatalogueTableTest(unittest.TestCase):
    def test_entries_gettext_uses_are_written_sorted_by_their_english_bytes(self):
        status, lines, _ = table_of(HEADER + '''#: cli/a.cpp
msgid "zebra"
msgstr "z\u00e8bre"

#, c-format
msgid "Zebra"
msgstr "Z\u00e8bre"

msgid "\u00e9t\u00e9"
msgstr "summer, in French"

#. TRANSLATORS: a plural
msgid "{0} file"
msgid_plural "{0} files"
msgstr[0] "{0} fichier"
msgstr[1] "{0} fichiers"
''')
        self.assertEqual(status, 0)
        # Upper case before lower, and a non-ASCII letter (0xC3 0xA9) after both.
        self.assertEqual(lines, [
            '{"Zebra", nullptr, "Z\u00e8bre", nullptr},',
            '{"zebra", nullptr, "z\u00e8bre", nullptr},',
            '{"{0} file", "{0} files", "{0} fichier", "{0} fichiers"},',
            '{"\u00e9t\u00e9", nullptr, "summer, in French", nullptr},',
        ])

    def test_folded_lines_and_escapes_become_one_literal(self):
        status, lines, _ = table_of(HEADER + r'''msgid ""
"Usage: a \"b\"\n"
"  c\\d\tz?"
msgstr ""
"Utilisation : a \"b\"\n"
"  c\\d\te\001f?"
''')
        self.assertEqual(status, 0)
        # The PO's escapes undone, then those C++ needs written: a control character in octal,
        # three digits, so that it never swallows what follows; '?' never starts a trigraph.
        self.assertEqual(lines, [
            r'{"Usage: a \"b\"\n  c\\d\011z\?", nullptr, "Utilisation : a \"b\"\n  c\\d\011e\001f\?", nullptr},',
        ])

    def test_fuzzy_obsolete_untranslated_and_context_entries_are_left_out(self):
        status, lines, _ = table_of(HEADER + '''#, fuzzy
msgid "fuzzy"
msgstr "flou"

#~ msgid "obsolete"
#~ msgstr "obsol\u00e8te"

msgid "untranslated"
msgstr ""

msgid "{0} half"
msgid_plural "{0} halves"
msgstr[0] "{0} moiti\u00e9"
msgstr[1] ""

msgctxt "menu"
msgid "open"
msgstr "ouvrir"

msgid "kept"
msgstr "gard\u00e9"
''')
        self.assertEqual(status, 0)
        self.assertEqual(lines, ['{"kept", nullptr, "gard\u00e9", nullptr},'])

    def test_catalogues_it_cannot_write_truly_are_refused_with_no_table(self):
        cases = {
            "another plural rule": HEADER.replace("(n > 1)", "(n != 1)") + 'msgid "a"\nmsgstr "b"\n',
            "no header": 'msgid "a"\nmsgstr "b"\n',
            "a text twice": HEADER + 'msgid "a"\nmsgstr "b"\n\nmsgid "a"\nmsgstr "c"\n',
            "an unknown escape": HEADER + 'msgid "a"\nmsgstr "\\q"\n',
            "a line that is no PO": HEADER + 'msgid "a"\nmsgstr "b"\nnonsense\n',
            "a third plural form": HEADER + 'msgid "a"\nmsgid_plural "as"\nmsgstr[0] "b"\n'
                                            'msgstr[1] "bs"\nmsgstr[2] "bss"\n',
        }
        for case, text in cases.items():
            with self.subTest(case):
                status, lines, stderr = table_of(text)
                self.assertEqual(status, 1)
                self.assertIsNone(lines)
                self.assertIn("catalogue_table.py: fr.po", stderr)


if __name__ == "__main__":
    unittest.main()
