#!/usr/bin/env python3
"""The phrase-table generator against small documents: what it reads, how it
writes each byte, and the tables it refuses."""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = sys.argv.pop(1)
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "phrases.md")


def generate(path):
    return subprocess.run([GENERATOR, path], capture_output=True, text=True)


def rows(output):
    return [line.strip() for line in output.splitlines() if line.startswith("    {")]


class Generator(unittest.TestCase):
    def test_reads_only_the_table_and_keeps_every_byte(self):
        run = generate(FIXTURE)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(rows(run.stdout), [
            '{"Acct", 2},',
            '{" two  blanks ", 3},',
            '{"&lt;&lt;", 9},',
            '{"a \\\\ and a ?", 10},',
            '{"Press \\037 key", 11},',
            '{"", 12},',
            '{"after a gap", 40},',
            '{"", 0},',
        ])
        self.assertIn("const PhraseRecord guiPhrases[8] = {", run.stdout)

    def test_refuses_a_table_it_cannot_read_exactly(self):
        cases = {
            "ids that do not rise": '5 "a" · 5 "b"',
            "a row without quotes": '5 "a" · 6 b',
            "a quote inside a text": '5 "say "hi""',
            "a text too long for a slot": '5 "%s"' % ("x" * 48),
            "a stray separator": '5 "a" ·· 6 "b"',
        }
        for name, table in cases.items():
            with self.subTest(name), tempfile.NamedTemporaryFile("w", suffix=".md") as doc:
                doc.write("The phrases of `guiPhrases`:\n\n%s\n\n**End**\n" % table)
                doc.flush()
                run = generate(doc.name)
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn("gen-phrases:", run.stderr)


if __name__ == "__main__":
    unittest.main()
