#!/usr/bin/env python3
"""A census of a folder of LaTeX documents: the packages they load, and the
commands and environments papyrine does not know, read from its warnings, each
ranked by how many documents use it.

    census.py FOLDER [--papyrine BIN] [--jobs N] [--markdown FILE] [--json FILE]

converts every main document under FOLDER once (the RTF goes to a scratch folder)
and prints the table in Markdown. papyrine names an unknown environment once a
document, so its uses are the documents that use it. papyrine-batch imports this module and counts
the logs of its own conversions with the same functions.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

# The head papyrine writes in front of every warning, and the summary that
# follows its last one at the default level (the repeats are printed once).
WARNING_HEAD = re.compile(r"^Warning line=(-?\d+) ?(.*)$")
ERROR_HEAD = re.compile(r"^Error! line=(-?\d+) ?(.*)$")
SUMMARY_HEAD = "Repeated warnings, each printed once above:"
SUMMARY_LINE = re.compile(r"^  (.*): (\d+) times, first on line (-?\d+)$")

UNKNOWN_COMMAND = re.compile(r"^Command (\\\S+) not found - ignored$")
UNKNOWN_ENVIRONMENT = re.compile(r"^Environment <(.*)> is not known - its text is converted$")
UNKNOWN_PACKAGE = re.compile(r"^Unknown style option (\S+) ignored$")

MAIN_MARK = re.compile(r"\\document(?:class|style)(?![A-Za-z@])")
BEGIN_DOCUMENT = re.compile(r"\\begin\s*\{document\}")
USEPACKAGE = re.compile(r"\\(?:usepackage|RequirePackage)(?![A-Za-z@])\s*(?:\[[^\]]*\]\s*)?\{([^}]*)\}")


def strip_comments(text):
    """The text without its comments: a % ends the line unless a backslash escapes it."""
    out = []
    for line in text.split("\n"):
        i = 0
        while True:
            i = line.find("%", i)
            if i < 0:
                break
            slashes = 0
            j = i - 1
            while j >= 0 and line[j] == "\\":
                slashes += 1
                j -= 1
            if slashes % 2 == 0:
                line = line[:i]
                break
            i += 1
        out.append(line)
    return "\n".join(out)


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", errors="replace")


def preamble_of(text):
    """The comment-free text before \\begin{document}."""
    text = strip_comments(text)
    m = BEGIN_DOCUMENT.search(text)
    return text[: m.start()] if m else text


def is_main_document(path):
    try:
        return MAIN_MARK.search(preamble_of(read_text(path))) is not None
    except OSError:
        return False


def find_main_documents(folder):
    """Every .tex under folder with \\documentclass or \\documentstyle outside comments
    and before any \\begin{document}, as absolute paths in a stable order."""
    found = []
    for root, dirs, files in os.walk(os.path.abspath(folder)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".tex") and is_main_document(os.path.join(root, name)):
                found.append(os.path.join(root, name))
    return found


def packages_loaded(path):
    """The packages a document's preamble loads, each once."""
    names = []
    for group in USEPACKAGE.findall(preamble_of(read_text(path))):
        for name in group.split(","):
            name = name.strip()
            if name and name not in names:
                names.append(name)
    return names


def parse_warnings(log):
    """Counts of each warning text in papyrine's standard error: the warnings printed,
    with the counts of the summary in place of the repeats it stands for."""
    counts = Counter()
    summarised = {}
    lines = log.split("\n")
    in_summary = False
    i = 0
    while i < len(lines):
        line = lines[i]
        if line == SUMMARY_HEAD:
            in_summary = True
        elif in_summary and SUMMARY_LINE.match(line):
            m = SUMMARY_LINE.match(line)
            summarised[m.group(1)] = int(m.group(2))
        else:
            in_summary = False
            m = WARNING_HEAD.match(line)
            if m:
                text = m.group(2).strip()
                # A message that begins with a line feed has its text on the next line.
                if not text and i + 1 < len(lines):
                    i += 1
                    text = lines[i].strip()
                counts[text] += 1
        i += 1
    for text, n in summarised.items():
        counts[text] = max(counts[text], n)
    return counts


def error_of(log):
    """The error that ended the run, if one did."""
    for line in log.split("\n"):
        if m := ERROR_HEAD.match(line):
            return f"line {m.group(1)}: {m.group(2).strip()}"
    return None


def unknowns(counts):
    """The unknown commands and environments among the warnings, with their uses."""
    commands, environments, packages = Counter(), Counter(), Counter()
    for text, n in counts.items():
        if m := UNKNOWN_COMMAND.match(text):
            commands[m.group(1)] += n
        elif m := UNKNOWN_ENVIRONMENT.match(text):
            environments[m.group(1)] += n
        elif m := UNKNOWN_PACKAGE.match(text):
            packages[m.group(1)] += n
    return commands, environments, packages


def document_record(path, log):
    """What the census keeps of one document: its packages and the counts from its log."""
    counts = parse_warnings(log)
    commands, environments, unknown_packages = unknowns(counts)
    try:
        loaded = packages_loaded(path)
    except OSError:
        loaded = []
    return {
        "document": path,
        "warnings": sum(counts.values()),
        "error": error_of(log),
        "packages": loaded,
        "unknown_packages": sorted(unknown_packages),
        "unknown_commands": dict(commands),
        "unknown_environments": dict(environments),
    }


def rank(records, key):
    """Names ranked by the documents that use them, then by uses, then by name."""
    documents, uses = Counter(), Counter()
    for r in records:
        value = r[key]
        if isinstance(value, dict):
            for name, n in value.items():
                documents[name] += 1
                uses[name] += n
        else:
            for name in value:
                documents[name] += 1
                uses[name] += 1
    order = sorted(documents, key=lambda n: (-documents[n], -uses[n], n))
    return [{"name": n, "documents": documents[n], "uses": uses[n]} for n in order]


def census(records):
    unknown_packages = set()
    for r in records:
        unknown_packages.update(r["unknown_packages"])
    packages = rank(records, "packages")
    for p in packages:
        p["known"] = p["name"] not in unknown_packages
    return {
        "documents": len(records),
        "packages": packages,
        "unknown_commands": rank(records, "unknown_commands"),
        "unknown_environments": rank(records, "unknown_environments"),
    }


def markdown(result, limit=None):
    def table(title, rows, with_known=False):
        out = [f"## {title}", ""]
        if not rows:
            return out + ["none", ""]
        head = "| name | documents | uses |" + (" known |" if with_known else "")
        rule = "|---|---:|---:|" + ("---|" if with_known else "")
        out += [head, rule]
        for r in rows[:limit] if limit else rows:
            name = r["name"].replace("|", "\\|")
            line = f"| `{name}` | {r['documents']} | {r['uses']} |"
            if with_known:
                line += " yes |" if r["known"] else " no |"
            out.append(line)
        if limit and len(rows) > limit:
            out.append(f"| ({len(rows) - limit} more) | | |" + (" |" if with_known else ""))
        return out + [""]

    cmd = result["unknown_commands"]
    env = result["unknown_environments"]
    lines = [
        f"# Census of {result['documents']} documents",
        "",
        f"Unknown commands: {len(cmd)} distinct, {sum(r['uses'] for r in cmd)} uses. "
        f"Unknown environments: {len(env)} distinct, {sum(r['uses'] for r in env)} uses.",
        "",
    ]
    lines += table("Packages loaded", result["packages"], with_known=True)
    lines += table("Commands papyrine does not know", cmd)
    lines += table("Environments papyrine does not know", env)
    return "\n".join(lines)


def convert_for_census(papyrine, path, scratch, number):
    """papyrine's standard error for one document, its RTF written to the scratch folder."""
    rtf = os.path.join(scratch, f"{number}.rtf")
    try:
        run = subprocess.run([papyrine, "-o", rtf, path], cwd=os.path.dirname(path), stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        return run.stderr.decode("utf-8", errors="replace")
    except subprocess.TimeoutExpired as e:
        return (e.stderr or b"").decode("utf-8", errors="replace")


def find_papyrine(given):
    if given:
        return os.path.abspath(given)
    here = os.path.dirname(os.path.abspath(__file__))
    for candidate in (os.path.join(here, "papyrine"), os.path.join(here, "..", "build", "papyrine")):
        if os.access(candidate, os.X_OK):
            return os.path.abspath(candidate)
    return shutil.which("papyrine")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("folder")
    ap.add_argument("--papyrine", help="the converter (default: beside this script, build/, or PATH)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--markdown", help="write the table here as well as on standard output")
    ap.add_argument("--json", help="write the census as JSON here")
    ap.add_argument("--top", type=int, default=0, help="rows of each table in the Markdown (default all)")
    args = ap.parse_args(argv)

    papyrine = find_papyrine(args.papyrine)
    if not papyrine:
        sys.exit("census: no papyrine found; name it with --papyrine")
    documents = find_main_documents(args.folder)
    with tempfile.TemporaryDirectory(prefix="papyrine-census-") as scratch:
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            logs = list(pool.map(lambda nd: convert_for_census(papyrine, nd[1], scratch, nd[0]), enumerate(documents)))
    records = [document_record(d, log) for d, log in zip(documents, logs)]
    result = census(records)
    result["per_document"] = records
    text = markdown(result, args.top or None)
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f, indent=1)
            f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
