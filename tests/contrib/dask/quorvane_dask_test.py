# Tests of the Dask driver on a local cluster of two worker processes: byte ranges joined into
# the output of one whole run, a worker killed in the middle, a failing range, Ctrl+C.
"""Run by ctest as: python3 quorvane_dask_test.py, with QUORVANE_EXTRACT naming the built tool
and QUORVANE_DASK the driver script."""

import filecmp
import logging
import os
import random
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

TOOL = os.environ["QUORVANE_EXTRACT"]
DRIVER = os.environ["QUORVANE_DASK"]

MB = 1 << 20
# Small ranges, so that a 50 MB file has 17 edges between them.
RANGE = 3 * MB
SIZE = 50 * MB

# Fields inside every line, across the ends of short ones and beyond most lines.
LAYOUT = b"".join(
    f"{name:<10}{start:5d}{length:5d}{start + length - 1:5d}\r\n".encode()
    for name, start, length in (("CODE", 1, 6), ("NAME", 7, 12), ("MIDDLE", 40, 30),
                                ("FAR", 180, 25), ("FARTHER", 400, 10)))

# Letters with the bytes that --csv quotes and --trim drops; no CR or LF.
ALPHABET = b'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij0123456789    ;,"..'
TABLE = bytes(ALPHABET[i % len(ALPHABET)] for i in range(256))


def generate(path):
    """About 50 MB of lines of 0 to 500 bytes ending in CR, CR LF or LF (a LF alone stays inside
    a line by CR; a CR alone does by LF), and at the first range edges the cases that decide
    where a line starts: CR | LF, CR | byte, LF | byte, and a line across the edge."""
    rng = random.Random(23)
    ends = (b"\r", b"\r\n", b"\n")
    parts, size = [], 0
    while size < SIZE:
        line = rng.randbytes(rng.choice((0, 3, 40, 120, 190, 260, 500))).translate(TABLE)
        part = line + ends[rng.randrange(3)]
        parts.append(part)
        size += len(part)
    data = bytearray(b"".join(parts))
    for edge, before, at in ((1, b"\r", b"\n"), (2, b"\r", b"x"), (3, b"\n", b"y")):
        data[edge * RANGE - 1:edge * RANGE + 1] = before + at
    data[4 * RANGE - 300:4 * RANGE + 300] = b"z" * 600  # a line across the fourth edge
    with open(path, "wb") as f:
        f.write(data)


def write_script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


class driver_test(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from distributed import LocalCluster

        cls.scratch = tempfile.mkdtemp(prefix="quorvane-dask-")
        cls.data = os.path.join(cls.scratch, "data.txt")
        generate(cls.data)
        cls.layout = os.path.join(cls.scratch, "layout.tab")
        with open(cls.layout, "wb") as f:
            f.write(LAYOUT)
        # The workers' notices of the ranges made to fail are expected: not shown.
        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                   dashboard_address=None, silence_logs=logging.CRITICAL)

    @classmethod
    def tearDownClass(cls):
        cls.cluster.close()
        shutil.rmtree(cls.scratch)

    def setUp(self):
        self.dir = tempfile.mkdtemp(dir=self.scratch)

    def whole_run(self, options):
        out = os.path.join(self.dir, "whole.out")
        subprocess.run([TOOL, "-q", "-f", "-l", self.layout, *options, "-o", out, self.data],
                       check=True)
        return out

    def driver(self, options, output, tool=TOOL, where=None, **popen):
        argv = [sys.executable, DRIVER, *(where or ["--scheduler", self.cluster.scheduler_address]),
                "--tool", tool, "--range-size", str(RANGE), "-q", "-l", self.layout, *options,
                "-o", output, self.data]
        return subprocess.Popen(argv, stderr=subprocess.PIPE, text=True, **popen)

    def finish(self, process):
        _, err = process.communicate(timeout=300)
        return process.returncode, err

    def test_ranges_join_into_the_output_of_one_whole_run(self):
        for options in ([], ["--csv", "--trim"], ["--lf"]):
            with self.subTest(options=options):
                out = os.path.join(self.dir, "ranges.out")
                status, err = self.finish(self.driver([*options, "-f"], out))
                self.assertEqual(status, 0, err)
                self.assertTrue(filecmp.cmp(out, self.whole_run(options), shallow=False))
                self.assertEqual(sorted(os.listdir(self.dir)), ["ranges.out", "whole.out"])

    def test_a_worker_killed_in_the_middle_leaves_the_output_whole(self):
        # The first time it is asked for the sixth range, the tool's wrapper kills the worker
        # that runs it; Dask runs the range again on a worker that lives.
        mark = os.path.join(self.dir, "killed")
        wrapper = os.path.join(self.scratch, "killing-tool")
        write_script(wrapper, f"""#!/bin/sh
case " $* " in
  *" --range {5 * RANGE}:"*) if mkdir '{mark}' 2>/dev/null; then kill -9 $PPID; sleep 30; fi ;;
esac
exec '{TOOL}' "$@"
""")
        out = os.path.join(self.dir, "ranges.out")
        status, err = self.finish(self.driver(["--csv"], out, tool=wrapper))
        self.assertEqual(status, 0, err)
        self.assertTrue(os.path.isdir(mark), "the wrapper never killed its worker")
        self.assertTrue(filecmp.cmp(out, self.whole_run(["--csv"]), shallow=False))

    def test_a_failing_range_leaves_the_old_output_and_no_pieces(self):
        wrapper = os.path.join(self.scratch, "failing-tool")
        write_script(wrapper, f"""#!/bin/sh
case " $* " in
  *" --range {7 * RANGE}:"*)
    echo "quorvane-extract: Cannot read the file:" >&2
    echo "{self.data}" >&2
    echo "Input/output error" >&2
    exit 1 ;;
esac
exec '{TOOL}' "$@"
""")
        out = os.path.join(self.dir, "out.csv")
        with open(out, "wb") as f:
            f.write(b"old output\r\n")
        status, err = self.finish(self.driver(["-f"], out, tool=wrapper))
        self.assertEqual(status, 1)
        self.assertIn(f"{self.data}, bytes {7 * RANGE}:{8 * RANGE}: quorvane-extract: Cannot read "
                      f"the file:\n{self.data}\nInput/output error", err)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"old output\r\n")
        self.assertEqual(os.listdir(self.dir), ["out.csv"])

    def test_an_existing_output_is_replaced_only_with_f(self):
        out = os.path.join(self.dir, "out.csv")
        with open(out, "wb") as f:
            f.write(b"old output\r\n")
        os.chmod(out, 0o640)
        status, err = self.finish(self.driver([], out))
        self.assertEqual(status, 1)
        self.assertIn("not replaced (-f replaces it)", err)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"old output\r\n")
        status, err = self.finish(self.driver(["-f"], out))
        self.assertEqual(status, 0, err)
        self.assertTrue(filecmp.cmp(out, self.whole_run([]), shallow=False))
        self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), 0o640)

    def test_ctrl_c_removes_the_pieces_and_keeps_the_old_output(self):
        # The tenth range never ends; the others do. Its own cluster, whose worker ends the
        # sleeping range when the driver closes it.
        wrapper = os.path.join(self.scratch, "sleeping-tool")
        write_script(wrapper, f"""#!/bin/sh
case " $* " in
  *" --range {9 * RANGE}:"*) exec sleep 300 ;;
esac
exec '{TOOL}' "$@"
""")
        out = os.path.join(self.dir, "out.csv")
        with open(out, "wb") as f:
            f.write(b"old output\r\n")
        process = self.driver(["-f"], out, tool=wrapper, where=["--local", "2"])
        pieces = []
        deadline = time.monotonic() + 240
        while len(pieces) < 3 and time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.2)
            folders = [n for n in os.listdir(self.dir) if n.endswith(".quorvane-dask")]
            names = os.listdir(os.path.join(self.dir, folders[0])) if folders else []
            pieces = [n for n in names if n.isdigit()]  # the tool's temporary files aside
        self.assertGreaterEqual(len(pieces), 3, "the driver wrote no pieces")
        process.send_signal(signal.SIGINT)
        status, err = self.finish(process)
        self.assertEqual(status, -signal.SIGINT, err)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"old output\r\n")
        self.assertEqual(os.listdir(self.dir), ["out.csv"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
