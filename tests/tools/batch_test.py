#!/usr/bin/env python3
"""papyrine-batch over a folder of five main documents, one of which an error
stops: the RTFs, the summary in CSV and JSON, and a second run that resumes from
the job log of one that was cut short."""

import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ["BUILD_DIR"]
SOURCE = os.environ["SOURCE_DIR"]
BATCH = os.path.join(BUILD, "papyrine-batch")
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "batch")
SKIP = 77

MAIN = ["notes.tex", "paper.tex", "plain.tex", "sub/broken.tex", "sub/old.tex"]
# status, warnings, and the unknown commands and environments, by document.
EXPECTED = {
    "notes.tex": ("0", 4, "\\zzwidget:2 \\zzbibinfo:1"),
    "paper.tex": ("0", 10, "\\zzbibinfo:7 \\zzwidget:1 {zzgadget}:1"),
    "plain.tex": ("0", 0, ""),
    "sub/broken.tex": ("1", 3, "\\zzwidget:1"),
    "sub/old.tex": ("0", 1, "\\zzwidget:1"),
}


def run_batch(*args):
    return subprocess.run([sys.executable, BATCH] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=600)


def read_summary(out, folder):
    with open(os.path.join(out, "summary.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    with open(os.path.join(out, "summary.json")) as f:
        data = json.load(f)
    return {os.path.relpath(r["document"], folder): r for r in rows}, data


def joblog_entries(path):
    with open(path) as f:
        return [line.split("\t") for line in f.read().splitlines()[1:] if line]


class Batch(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="papyrine-batch-test-")
        self.folder = os.path.join(self.tmp, "docs")
        shutil.copytree(FIXTURES, self.folder)
        self.out = os.path.join(self.tmp, "results")

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def check_summary(self):
        rows, data = read_summary(self.out, self.folder)
        self.assertEqual(sorted(rows), MAIN)
        for name, (status, warnings, unknown) in EXPECTED.items():
            row = rows[name]
            self.assertTrue(os.path.isabs(row["document"]), row)
            self.assertEqual((row["status"], int(row["warnings"]), row["unknown"]), (status, warnings, unknown), name)
            self.assertGreaterEqual(float(row["seconds"]), 0, name)  # a number of seconds, however small
        self.assertEqual(rows["sub/broken.tex"]["error"], "line 4: non-numeric number of parameters in newcommand")
        self.assertEqual(rows["paper.tex"]["unknown_commands"], "3")
        self.assertEqual(rows["paper.tex"]["unknown_uses"], "9")
        self.assertEqual((data["documents"], data["converted"], data["failed"]), (5, 5, 1))
        paper = next(d for d in data["per_document"] if d["document"].endswith("/paper.tex"))
        self.assertEqual(paper["unknown_commands"], {"\\zzbibinfo": 7, "\\zzwidget": 1})
        self.assertEqual(paper["unknown_environments"], {"zzgadget": 1})
        # The log keeps papyrine's own words: the repeats once, and the count at the end.
        with open(paper["log"]) as f:
            log = f.read()
        self.assertEqual(log.count("Warning line=2 Command \\zzbibinfo not found - ignored"), 1, log)
        self.assertIn("  Command \\zzbibinfo not found - ignored: 7 times, first on line 2", log)
        with open(os.path.join(self.out, "census.json")) as f:
            result = json.load(f)
        self.assertEqual([(c["name"], c["documents"], c["uses"]) for c in result["unknown_commands"]],
                         [("\\zzwidget", 4, 5), ("\\zzbibinfo", 2, 8)])

    def rtfs(self):
        found = []
        for root, _, files in os.walk(self.folder):
            found += [os.path.relpath(os.path.join(root, f), self.folder) for f in files if f.endswith(".rtf")]
        return sorted(found)

    def test_a_folder_converted_then_resumed(self):
        if not shutil.which("parallel"):
            if os.environ.get("PAPYRINE_REQUIRE_TOOLS") == "1":
                self.fail("GNU parallel is required (PAPYRINE_REQUIRE_TOOLS=1)")
            raise unittest.SkipTest("GNU parallel is not installed")
        first = run_batch("--out", self.out, "-j", "2", self.folder)
        self.assertEqual(first.returncode, 1, first.stderr)  # one document failed
        self.assertIn(b"5 of 5 documents converted, 1 failed", first.stderr)
        # Every main document has its RTF beside it (broken.tex its partial one), and
        # the files that are no main document have none.
        self.assertEqual(self.rtfs(), [n[:-4] + ".rtf" for n in MAIN])
        self.check_summary()
        joblog = os.path.join(self.out, "joblog")
        entries = joblog_entries(joblog)
        self.assertEqual(sorted(int(e[0]) for e in entries), [1, 2, 3, 4, 5])
        for e in entries:
            self.assertTrue(e[8].split(" ")[-1].lstrip("'").startswith(self.folder), e)

        # As if the first run had been stopped before paper.tex and old.tex were done.
        with open(joblog) as f:
            lines = f.read().splitlines()
        cut = {MAIN.index("paper.tex") + 1, MAIN.index("sub/old.tex") + 1}
        with open(joblog, "w") as f:
            f.write("\n".join([lines[0]] + [l for l in lines[1:] if int(l.split("\t")[0]) not in cut]) + "\n")
        for name in self.rtfs():
            os.remove(os.path.join(self.folder, name))
        second = run_batch("--out", self.out, "--resume", self.folder)
        self.assertEqual(second.returncode, 1, second.stderr)
        # Only the two documents the log did not hold were converted again.
        self.assertEqual(self.rtfs(), ["paper.rtf", "sub/old.rtf"])
        self.assertEqual(sorted(int(e[0]) for e in joblog_entries(joblog)), [1, 2, 3, 4, 5])
        self.check_summary()

        # Mended, the broken document is converted again by --resume-failed alone.
        with open(os.path.join(self.folder, "sub", "broken.tex"), "w") as f:
            f.write("\\documentclass{article}\n\\begin{document}\nMended.\n\\end{document}\n")
        third = run_batch("--out", self.out, "--resume-failed", self.folder)
        self.assertEqual(third.returncode, 0, third.stderr)
        self.assertEqual(self.rtfs(), ["paper.rtf", "sub/broken.rtf", "sub/old.rtf"])
        rows, data = read_summary(self.out, self.folder)
        self.assertEqual([rows[n]["status"] for n in MAIN], ["0"] * 5)
        self.assertEqual(rows["sub/broken.tex"]["error"], "")
        self.assertEqual(data["failed"], 0)

    def test_options_after_two_dashes_reach_papyrine(self):
        if not shutil.which("parallel"):
            if os.environ.get("PAPYRINE_REQUIRE_TOOLS") == "1":
                self.fail("GNU parallel is required (PAPYRINE_REQUIRE_TOOLS=1)")
            raise unittest.SkipTest("GNU parallel is not installed")
        run = run_batch("--out", self.out, self.folder, "--", "-d2")
        self.assertEqual(run.returncode, 1, run.stderr)
        rows, _ = read_summary(self.out, self.folder)
        # At -d2 every repeat is printed and there is no summary: the counts stay.
        self.assertEqual(int(rows["paper.tex"]["warnings"]), 10)
        with open(os.path.join(self.out, "logs", "%d.err" % (MAIN.index("paper.tex") + 1))) as f:
            log = f.read()
        self.assertEqual(log.count("Command \\zzbibinfo not found - ignored"), 7, log)
        self.assertNotIn("Repeated warnings", log)


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    if result.failures or result.errors:
        sys.exit(1)
    sys.exit(SKIP if result.skipped and not result.testsRun - len(result.skipped) else 0)
