#!/usr/bin/env python3
"""The census: which files are main documents, the counts read from papyrine's
messages at the default level against those at -d2, and the ranking over the
fixture folder tests/fixtures/batch."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ["BUILD_DIR"]
SOURCE = os.environ["SOURCE_DIR"]
PAPYRINE = os.path.join(BUILD, "papyrine")
FIXTURES = os.path.join(SOURCE, "tests", "fixtures", "batch")
sys.path.insert(0, BUILD)
import census  # noqa: E402  (the copy beside papyrine, as papyrine-batch finds it)


def stderr_of(args, tex, folder):
    path = os.path.join(folder, "doc.tex")
    with open(path, "w") as f:
        f.write(tex)
    run = subprocess.run([PAPYRINE] + args + ["-o", os.path.join(folder, "doc.rtf"), path], cwd=folder,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    return run.stderr.decode("utf-8", errors="replace")


class MainDocuments(unittest.TestCase):
    CASES = [
        ("class at the top", "\\documentclass{article}\n\\begin{document}\n", True),
        ("old style, indented", "  \\documentstyle{article}\n", True),
        ("class after an escaped percent", "50\\% \\documentclass{article}\n", True),
        ("class in a comment", "% \\documentclass{article}\n\\begin{document}\n", False),
        ("comment after a line break", "x\\\\% \\documentclass{article}\n", False),
        ("class after begin document", "\\begin{document}\n\\documentclass{article}\n", False),
        ("longer command name", "\\documentclassx{article}\n", False),
        ("no class at all", "\\section{A}\ntext\n", False),
    ]

    def test_table(self):
        with tempfile.TemporaryDirectory() as d:
            for name, text, main in self.CASES:
                path = os.path.join(d, "x.tex")
                with open(path, "w") as f:
                    f.write(text)
                self.assertEqual(census.is_main_document(path), main, name)

    def test_fixture_folder(self):
        found = [os.path.relpath(p, FIXTURES) for p in census.find_main_documents(FIXTURES)]
        self.assertEqual(found, ["notes.tex", "paper.tex", "plain.tex", "sub/broken.tex", "sub/old.tex"])


class Counts(unittest.TestCase):
    # Repeats of several kinds: a command, a message that begins with a line feed, an
    # environment, and warnings said once.
    TEX = ("\\documentclass{article}\n\\usepackage[zz1]{inputenc}\n\\usepackage[zz1]{inputenc}\n"
           "\\begin{document}\n"
           "a \\zzone{} b \\zzone{} c \\zztwo{} d \\zzone{}\n"
           "\\begin{zzenv}x\\end{zzenv} \\begin{zzenv}y\\end{zzenv} \\zztwo{} e\n"
           "\\end{document}\n")

    def test_default_level_counts_as_every_occurrence_does(self):
        with tempfile.TemporaryDirectory() as d:
            default = stderr_of([], self.TEX, d)
            every = stderr_of(["-d2"], self.TEX, d)
        self.assertEqual(default.count("Command \\zzone not found"), 2, default)  # once and in the summary
        self.assertEqual(every.count("Command \\zzone not found"), 3, every)
        counts = census.parse_warnings(default)
        self.assertEqual(counts, census.parse_warnings(every))
        self.assertEqual(counts["Command \\zzone not found - ignored"], 3)
        self.assertEqual(counts["Command \\zztwo not found - ignored"], 2)
        self.assertEqual(counts["Input Encoding <zz1> not supported"], 2)
        commands, environments, _ = census.unknowns(counts)
        self.assertEqual(commands, {"\\zzone": 3, "\\zztwo": 2})
        # papyrine names an unknown environment once a document.
        self.assertEqual(environments, {"zzenv": 1})


class FolderCensus(unittest.TestCase):
    def test_ranked_by_documents_then_uses(self):
        with tempfile.TemporaryDirectory() as d:
            out_json, out_md = os.path.join(d, "c.json"), os.path.join(d, "c.md")
            run = subprocess.run([sys.executable, os.path.join(BUILD, "census.py"), FIXTURES, "--papyrine", PAPYRINE,
                                  "--json", out_json, "--markdown", out_md],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
            self.assertEqual(run.returncode, 0, run.stderr)
            with open(out_json) as f:
                result = json.load(f)
            with open(out_md) as f:
                md = f.read()
            self.assertEqual(sorted(os.listdir(FIXTURES)), sorted(["chapter.tex", "linebreak.tex", "notes.tex",
                                                                   "paper.tex", "plain.tex", "sub"]))
        self.assertEqual(result["documents"], 5)
        # \zzwidget is in four documents, \zzbibinfo in two though it is used more
        # often (seven times in paper.tex, two of them in the chapter it reads).
        self.assertEqual(result["unknown_commands"], [
            {"name": "\\zzwidget", "documents": 4, "uses": 5},
            {"name": "\\zzbibinfo", "documents": 2, "uses": 8},
        ])
        self.assertEqual(result["unknown_environments"], [{"name": "zzgadget", "documents": 1, "uses": 1}])
        packages = {p["name"]: (p["documents"], p["known"]) for p in result["packages"]}
        self.assertEqual(packages, {"amsmath": (2, True), "zzunknown": (2, False), "fontenc": (1, True)})
        self.assertEqual([p["name"] for p in result["packages"]][-1], "fontenc")
        self.assertIn("| `\\zzwidget` | 4 | 5 |\n| `\\zzbibinfo` | 2 | 8 |", md)
        self.assertEqual(run.stdout.decode().strip(), md.strip())


if __name__ == "__main__":
    unittest.main()
