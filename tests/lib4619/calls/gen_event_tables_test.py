#!/usr/bin/env python3
"""The event-table generator against small documents: which rows it reads and
how it writes them, and the tables it refuses rather than write a table in
which a row could never be found."""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = sys.argv.pop(1)
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "event_tables.md")


def generate(path, table):
    return subprocess.run([GENERATOR, path, table], capture_output=True, text=True)


def rows(output):
    return [line.strip() for line in output.splitlines() if line.startswith("    {")]


def document(table, count, cells):
    return ("`%s`: %d rows and an end row.\n\n| row | name | code |\n|---|---|---|\n%s\n\nMore text.\n"
            % (table, count, "\n".join(cells)))


class Generator(unittest.TestCase):
    def test_reads_each_table_in_row_order_and_nothing_else(self):
        run = generate(FIXTURE, "guiEventTable")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(rows(run.stdout), [
            '{"KEY_FLASH", 6},', '{"FLASH", 6},', '{"LINEVIEW", 90},', '{"LINE", 95},',
            '{"ZQSK_", 255},', '{"", 0},'])
        self.assertIn("constexpr GuiEventRow guiEventTable[6] = {", run.stdout)
        self.assertIn('#include "lib4619/calls/gui_event_table.h"', run.stdout)
        self.assertIn("Fold::kAsciiCase", run.stdout)
        self.assertIn("constinit const NameIndex kGuiEventIndex", run.stdout)

        run = generate(FIXTURE, "audEventTable")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(rows(run.stdout), [
            '{"AUD_Stop", 29},', '{"AUD_StopDsp", 82},', '{"aud_stop", 1},', '{"", 0},'])
        self.assertIn("constexpr AudEventRow audEventTable[4] = {", run.stdout)
        self.assertIn("Fold::kExact", run.stdout)

    def test_rows_may_stand_out_of_order_in_the_text(self):
        with tempfile.NamedTemporaryFile("w", suffix=".md") as doc:
            doc.write(document("audEventTable", 2, ['| 1 | "B" | 2 | 0 | "A" | 1 |']))
            doc.flush()
            run = generate(doc.name, "audEventTable")
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(rows(run.stdout), ['{"A", 1},', '{"B", 2},', '{"", 0},'])

    def test_refuses_a_table_it_cannot_write_exactly(self):
        cases = {
            "a shorter name before one it begins": ("guiEventTable", 2, ['| 0 | "LINE" | 1 | 1 | "LINEVIEW" | 2 |']),
            "the same name again, folded": ("guiEventTable", 2, ['| 0 | "Flash" | 1 | 1 | "FLASH" | 2 |']),
            "the same audio name twice": ("audEventTable", 2, ['| 0 | "AUD_Stop" | 1 | 1 | "AUD_Stop" | 2 |']),
            "fewer rows than the text says": ("audEventTable", 3, ['| 0 | "A" | 1 | 1 | "B" | 2 |']),
            "a row number missing": ("audEventTable", 2, ['| 0 | "A" | 1 | 2 | "B" | 2 |']),
            "a row number twice": ("audEventTable", 2, ['| 0 | "A" | 1 | 0 | "B" | 2 |']),
            "code 0, the end row's": ("audEventTable", 1, ['| 0 | "A" | 0 |']),
            "a code over 8 bits": ("audEventTable", 1, ['| 0 | "A" | 256 |']),
            "a name without quotes": ("audEventTable", 1, ['| 0 | A | 1 |']),
            "a blank in a name": ("audEventTable", 1, ['| 0 | "A B" | 1 |']),
            "cells not in threes": ("audEventTable", 1, ['| 0 | "A" | 1 | 1 |']),
            "an empty three before a row": ("audEventTable", 1, ['|  |  |  | 0 | "A" | 1 |']),
        }
        for name, (table, count, cells) in cases.items():
            with self.subTest(name), tempfile.NamedTemporaryFile("w", suffix=".md") as doc:
                doc.write(document(table, count, cells))
                doc.flush()
                run = generate(doc.name, table)
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn("gen-event-tables:", run.stderr)
                self.assertEqual(run.stdout, "")

    def test_a_document_without_the_table_is_refused(self):
        with tempfile.NamedTemporaryFile("w", suffix=".md") as doc:
            doc.write("`guiEventTable` is mentioned, but no table follows.\n")
            doc.flush()
            run = generate(doc.name, "guiEventTable")
            self.assertEqual(run.returncode, 1)
            self.assertIn("no line begins with", run.stderr)


if __name__ == "__main__":
    unittest.main()
