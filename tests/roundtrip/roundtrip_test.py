#!/usr/bin/python3
"""Layouts exported by quorvane-extract and read back by the programs they are written for.

A dictionary (an SPSS setup with long names and a header line to skip) describes a generated
data file. The batch tool cuts the file as CSV; the same layout exported as spss, pandas and
readr is run by PSPP, pandas and readr, and every value those readers return must be the
batch tool's piece, as that reader returns text: PSPP's strings lose their trailing spaces,
pandas and readr keep every byte. Layouts exported as tab must read back to the same bytes.

A second data file is padded by characters (names with accents, CJK and emoji, written with
Python's f"{name:<10}"): cut with --columns utf8, its layout exported with --columns utf8 as
pandas and readr must make them read the same pieces, as UTF-8 text.

Usage: roundtrip_test.py PATH/TO/quorvane-extract
"""

import csv
import io
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

TOOL = None

# Long names (past 10 bytes, two alike in their first 10), a header line to skip, fields that
# overlap and a last field that many lines do not reach.
DICTIONARY = """\
* A survey file: one header line, then one case per line.
DATA LIST FILE='survey.dat' FIXED RECORDS=1 SKIP=1
  /1 respondent_id 1-6 (A)
     household_size 7-8
     household_income 9-16 (2)
     comment 17-40 (A)
     region 7-9 (A)
     last_field 41-45 (A).
"""

FULL_NAMES = ["respondent_id", "household_size", "household_income", "comment", "region",
              "last_field"]

# Bytes a data line is made of: letters, digits, spaces, the separator and quote characters of
# CSV, and bytes above 127 that an 8-bit encoding reads as one character each.
ALPHABET = (b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789" + b"    " + b",;\"'"
            + bytes(range(0xA0, 0x100)))


def generated_data(lines=400, seed=21):
    """A header, then lines of 30 to 48 bytes (some shorter than the last field, some blank
    at the end), ending in CR LF."""
    rng = random.Random(seed)
    out = [b"ID    HHINCOME  COMMENT (a header the layout skips)"]
    for n in range(lines):
        length = rng.randint(30, 48)
        line = bytes(rng.choice(ALPHABET) for _ in range(length))
        if n % 17 == 0:
            line = line[:20] + b" " * (length - 20)  # trailing spaces
        out.append(line)
    return b"\r\n".join(out) + b"\r\n"


# Names and cities of one to four bytes a character, a combining mark among them.
CHAR_NAMES = ["M\u00fcller", "Jos\u00e9", "Stra\u00dfer", "\u738b\u82b3", "Smith",
              "Ren\u00e9\U0001f600", "O\u0308zil", "\u4e2d\u6587\u540d", "Zo\u00eb"]
CHAR_CITIES = ["Z\u00fcrich", "\u5317\u4eac", "Paris", "K\u00f6ln", "\U0001f30dEarth"]
# The layout of the character-padded file as a delimiter file, in characters: (name, start,
# length), fields that split the name and the city across their characters too.
CHAR_FIELDS = [("NAME", 1, 10), ("CITY", 11, 8), ("NUMBER", 19, 5), ("PARTS", 3, 11)]


def character_padded_data(lines=120):
    """UTF-8 lines padded by characters, CR LF line ends."""
    rows = []
    for i in range(lines):
        name, city = CHAR_NAMES[i % len(CHAR_NAMES)], CHAR_CITIES[i * 3 % len(CHAR_CITIES)]
        rows.append(f"{name:<10}{city:<8}{100 + i:>5}")
    return ("\r\n".join(rows) + "\r\n").encode("utf-8")


def delimiter_file(fields):
    return "".join(f"{name:<10}{start:5d}{length:5d}{start + length - 1:5d}\r\n"
                   for name, start, length in fields).encode()


def run(args, cwd):
    result = subprocess.run(args, cwd=cwd, capture_output=True)
    if result.returncode != 0:
        raise AssertionError(
            f"{args[0]} failed ({result.returncode}):\n{result.stderr.decode(errors='replace')}")
    return result


def read_with_pandas(cwd):
    """The names and rows that pandas reads with the export layout.py in `cwd`."""
    script = ("import json\n"
              "exec(open('layout.py').read())\n"
              "print(json.dumps({'names': list(frame.columns),"
              " 'rows': frame.values.tolist()}))\n")
    read = json.loads(run(["/usr/bin/python3", "-c", script], cwd).stdout)
    return read["names"], read["rows"]


def read_with_readr(cwd):
    """The names and rows that readr reads with the export layout.R in `cwd`."""
    script = ("source('layout.R')\n"
              "write.csv(data, 'readr.csv', row.names = FALSE, na = '<NA>',"
              " fileEncoding = 'UTF-8')\n")
    run(["Rscript", "-e", script], cwd)
    with open(os.path.join(cwd, "readr.csv"), newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


class roundtrip_test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.dir = cls.folder.name
        with open(os.path.join(cls.dir, "survey.sps"), "w") as f:
            f.write(DICTIONARY)
        with open(os.path.join(cls.dir, "survey.dat"), "wb") as f:
            f.write(generated_data())
        run([TOOL, "-q", "-l", "survey.sps", "--csv", "-o", "tool.csv", "survey.dat"], cls.dir)
        with open(os.path.join(cls.dir, "tool.csv"), newline="", encoding="latin-1") as f:
            rows = list(csv.reader(f))
        cls.names, cls.rows = rows[0], rows[1:]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def export(self, form, name):
        run([TOOL, "-q", "-f", "-l", "survey.sps", "--export", form, "-o", name, "survey.dat"],
            self.dir)

    def test_the_batch_tool_names_and_skips_as_the_dictionary_says(self):
        self.assertEqual(self.names, FULL_NAMES)
        self.assertEqual(len(self.rows), 400)
        self.assertTrue(all(len(row) == len(FULL_NAMES) for row in self.rows))

    def test_pspp_reads_the_spss_export(self):
        self.export("spss", "layout.sps")
        # Bytes are characters: PSPP reads the data in an 8-bit encoding, as the batch tool does.
        with open(os.path.join(self.dir, "read.sps"), "w") as f:
            f.write("SET LOCALE='ISO-8859-1'.\n"
                    "INCLUDE FILE='layout.sps'.\n"
                    "SAVE TRANSLATE /OUTFILE='pspp.csv' /TYPE=CSV /FIELDNAMES /REPLACE.\n")
        run(["pspp", "read.sps"], self.dir)
        with open(os.path.join(self.dir, "pspp.csv"), newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(len(rows[0]), len(FULL_NAMES))
        # SPSS strings are padded with spaces to their width, which PSPP's CSV leaves off.
        expected = [[piece.rstrip(" ") for piece in row] for row in self.rows]
        self.assertEqual(rows[1:], expected)

    def test_pandas_reads_the_pandas_export(self):
        self.export("pandas", "layout.py")
        self.assertEqual(read_with_pandas(self.dir), (FULL_NAMES, self.rows))

    def test_readr_reads_the_readr_export(self):
        self.export("readr", "layout.R")
        self.assertEqual(read_with_readr(self.dir), (FULL_NAMES, self.rows))

    def test_tab_exported_reads_back_to_the_same_bytes(self):
        self.export("tab", "first.tab")
        run([TOOL, "-q", "-f", "-l", "first.tab", "--export", "tab", "-o", "second.tab"],
            self.dir)
        with open(os.path.join(self.dir, "first.tab"), "rb") as f:
            first = f.read()
        with open(os.path.join(self.dir, "second.tab"), "rb") as f:
            second = f.read()
        self.assertEqual(first, second)
        # The shortened names stay apart, and the tab cuts the same pieces under them.
        names = [line[:10].rstrip() for line in first.decode("latin-1").split("\r\n") if line]
        self.assertEqual(len(set(names)), len(FULL_NAMES))
        out = run([TOOL, "-q", "-l", "first.tab", "--skip", "1", "--csv", "--no-names", "-o", "-",
                   "survey.dat"], self.dir).stdout
        self.assertEqual(list(csv.reader(io.StringIO(out.decode("latin-1"), newline=""))),
                         self.rows)


class utf8_roundtrip_test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.dir = cls.folder.name
        with open(os.path.join(cls.dir, "chars.tab"), "wb") as f:
            f.write(delimiter_file(CHAR_FIELDS))
        with open(os.path.join(cls.dir, "chars.txt"), "wb") as f:
            f.write(character_padded_data())
        out = run([TOOL, "-q", "-l", "chars.tab", "--columns", "utf8", "--csv", "-o", "-",
                   "chars.txt"], cls.dir).stdout
        rows = list(csv.reader(io.StringIO(out.decode("utf-8"), newline="")))
        cls.names, cls.rows = rows[0], rows[1:]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def export(self, form, name):
        run([TOOL, "-q", "-f", "-l", "chars.tab", "--columns", "utf8", "--export", form, "-o",
             name, "chars.txt"], self.dir)

    def test_the_batch_tool_cuts_what_python_slices(self):
        with open(os.path.join(self.dir, "chars.txt"), encoding="utf-8", newline="") as f:
            lines = f.read().split("\r\n")[:-1]
        expected = [[line[start - 1:start - 1 + length] for _, start, length in CHAR_FIELDS]
                    for line in lines]
        self.assertEqual(self.names, [name for name, _, _ in CHAR_FIELDS])
        self.assertEqual(self.rows, expected)

    def test_pandas_reads_the_pandas_export_in_characters(self):
        self.export("pandas", "layout.py")
        self.assertEqual(read_with_pandas(self.dir), (self.names, self.rows))

    def test_readr_reads_the_readr_export_in_characters(self):
        self.export("readr", "layout.R")
        self.assertEqual(read_with_readr(self.dir), (self.names, self.rows))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
