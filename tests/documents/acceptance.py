#!/usr/bin/env python3
"""Acceptance suite over real documents.

Each document under tests/documents/<name>/ is converted by papyrine, checked by the
RTF checker, opened in headless LibreOffice (to ODT and to PDF) and measured against
the text of the PDF that LaTeX made of the same source (committed beside it as
<stem>.latex.txt, with LaTeX's .aux/.bbl/.toc). One table, one row per document, is
printed and written as Markdown and JSON; a document below its floor (floors.json)
fails the run with its name and the figure that fell.

  acceptance.py                 run the suite (what `make acceptance` does)
  acceptance.py --refresh       remake the LaTeX fixtures with pdflatex/bibtex
  acceptance.py --update-floors raise the floors to what the documents reach now
"""

import argparse
import collections
import concurrent.futures
import difflib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FLOORS = os.path.join(HERE, "floors.json")
CORPUS = os.path.join(HERE, "corpus.json")

# ---------------------------------------------------------------- running programs


# The conversions keep no bitmaps between runs: each is timed doing all its work, and
# nothing is left in the user's cache.
os.environ["PAPYRINE_CACHE"] = "off"


def run(argv, cwd=None, timeout=300):
    """Runs argv (a list, never through a shell); returns (status, out, err, seconds).
    status is the exit code, or a text for a signal or a time-out."""
    start = time.monotonic()
    try:
        p = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        return ("timeout after %d s" % timeout, e.stdout or b"", e.stderr or b"",
                time.monotonic() - start)
    except OSError as e:
        return ("cannot start %s: %s" % (argv[0], e), b"", b"", time.monotonic() - start)
    status = p.returncode if p.returncode >= 0 else "killed by signal %d" % -p.returncode
    return status, p.stdout, p.stderr, time.monotonic() - start


def find_program(*names):
    for n in names:
        path = shutil.which(n)
        if path:
            return path
    return None


# ---------------------------------------------------------------- text measures


def normalise(text):
    """NFKC (ligatures, wide forms), typographic quotes and dashes to plain ones, and
    words hyphenated at a line end joined again."""
    text = unicodedata.normalize("NFKC", text)
    text = text.replace("\u00ad", "")
    text = re.sub(r"(\w)-\n\s*([a-zäöüß])", r"\1\2", text)
    return text


TOKEN = re.compile(r"[^\W_]+(?:[.:][^\W_]+)*")


def tokens(text):
    """Lower-case tokens: runs of letters and digits; 2.1 and 3:4 stay one token."""
    return [t.lower() for t in TOKEN.findall(normalise(text))]


def words(text):
    """The tokens that hold a letter: page numbers and the like do not count as words."""
    return [t for t in tokens(text) if any(c.isalpha() for c in t)]


MONTHS = ("January|February|March|April|May|June|July|August|September|October|November|December|"
          "Januar|Februar|M\u00e4rz|Mai|Juni|Juli|Oktober|Dezember")
DATE = re.compile(r"\b(?:\d{1,2}(?:st|nd|rd|th)?\.?\s+(?:%s)\s+\d{4}|(?:%s)\s+\d{1,2},\s+\d{4})\b"
                  % (MONTHS, MONTHS))


def without_dates(text):
    """A document that prints \\today shows the day it was typeset: LaTeX's text the
    day of the last refresh, the rendered page the day of the run. Neither counts."""
    return DATE.sub(" ", text)


def recall_precision(expected_words, got_words):
    want = collections.Counter(expected_words)
    have = collections.Counter(got_words)
    common = sum((want & have).values())
    recall = common / sum(want.values()) if want else 1.0
    precision = common / sum(have.values()) if have else (1.0 if not want else 0.0)
    return recall, precision


def write_losses(path, expected_words, got_words):
    """The passages of LaTeX's text that the page lacks and the runs of words the page
    has that LaTeX's text does not, longest first, for finding what to mend."""
    sm = difflib.SequenceMatcher(None, expected_words, got_words, autojunk=False)
    lost, leaked = [], []
    for op, i1, i2, j1, j2 in sm.get_opcodes():
        if op in ("delete", "replace"):
            lost.append(" ".join(expected_words[i1:i2]))
        if op in ("insert", "replace"):
            leaked.append(" ".join(got_words[j1:j2]))
    with open(path, "w", encoding="utf-8") as f:
        f.write("# lost: in LaTeX's text, not on the page\n")
        for run in sorted(lost, key=lambda r: -r.count(" ")):
            f.write(run + "\n")
        f.write("\n# leaked: on the page, not in LaTeX's text\n")
        for run in sorted(leaked, key=lambda r: -r.count(" ")):
            f.write(run + "\n")


# ---------------------------------------------------------------- LaTeX source


def strip_comments(tex):
    return re.sub(r"(?<!\\)%.*", "", tex)


def body_of(tex):
    """The document body without comments and verbatim text (which shows commands
    literally and must not be counted as structure)."""
    tex = strip_comments(tex)
    short = re.search(r"\\MakeShortVerb\{?\\(.)", tex)
    delim = short.group(1) if short else None
    if delim is None and re.search(r"\\documentclass(\[[^]]*\])?\{ltxguide\}", tex):
        delim = "|"  # that class makes |...| verbatim
    m = re.search(r"\\begin\{document\}", tex)
    if m:
        tex = tex[m.end():]
    tex = re.sub(r"\\begin\{(verbatim\*?|lstlisting|Verbatim|alltt)\}.*?\\end\{\1\}", " ", tex, flags=re.S)
    tex = re.sub(r"\\verb\*?([^a-zA-Z\s])[^\n]*?\1", " ", tex)
    tex = re.sub(r"\\lstinline([^a-zA-Z\s\[{])[^\n]*?\1", " ", tex)
    if delim:
        tex = re.sub(re.escape(delim) + r"[^\n]*?" + re.escape(delim), " ", tex)
    return tex


def read_group(s, i):
    """s[i] is '{': returns (content, index after the closing brace)."""
    depth = 0
    for j in range(i, len(s)):
        if s[j] == "\\":
            continue
        if s[j] == "{" and (j == 0 or s[j - 1] != "\\"):
            depth += 1
        elif s[j] == "}" and s[j - 1] != "\\":
            depth -= 1
            if depth == 0:
                return s[i + 1:j], j + 1
    return s[i + 1:], len(s)


def groups(s):
    """The top-level brace groups of s, in order."""
    out, i = [], 0
    while i < len(s):
        if s[i] == "{":
            g, i = read_group(s, i)
            out.append(g)
        else:
            i += 1
    return out


def read_aux(path):
    """Labels and citations LaTeX resolved: {key: number} and {key: [fields]}."""
    labels, cites = {}, {}
    if not os.path.exists(path):
        return labels, cites
    with open(path, encoding="latin-1") as f:
        aux = f.read()
    for m in re.finditer(r"\\newlabel\{([^}]*)\}", aux):
        g = groups(aux[m.end():m.end() + 2000].split("\n")[0])
        if g:
            first = groups(g[0])
            labels[m.group(1)] = first[0] if first else g[0]
    for m in re.finditer(r"\\bibcite\{([^}]*)\}", aux):
        rest = aux[m.end():].split("\n")[0]
        g = groups(rest)
        if g:
            inner = groups(g[0])
            cites[m.group(1)] = inner if inner else [g[0]]
    for m in re.finditer(r"\\@input\{([^}]*)\}", aux):
        sub_labels, sub_cites = read_aux(os.path.join(os.path.dirname(path), m.group(1)))
        labels.update(sub_labels)
        cites.update(sub_cites)
    return labels, cites


def tex_to_words(s):
    """Rough plain text of a LaTeX fragment, for the words before a reference."""
    s = s.replace("~", " ")
    s = re.sub(r"\\[a-zA-Z@]+\*?", " ", s)
    s = re.sub(r"[{}\[\]$\\]", " ", s)
    return tokens(s)


REF_CMD = re.compile(r"\\(ref|eqref|autoref|cref|Cref|cite|citep|citet|citealp|citealt|"
                     r"citeyear|citeyearpar|shortcite|parencite|textcite)\*?"
                     r"\s*(?:\[[^\]]*\]\s*){0,2}\{([^}]*)\}")


def reference_uses(tex, labels, cites):
    """Each use of a reference or citation that LaTeX resolved: (kind, context
    tokens, the tokens LaTeX printed for it)."""
    body = body_of(tex)
    uses = []
    for m in REF_CMD.finditer(body):
        cmd, keys = m.group(1), [k.strip() for k in m.group(2).split(",") if k.strip()]
        before = body[max(0, m.start() - 300):m.start()]
        before = re.split(r"\n\s*\n", before)[-1]
        before = re.sub(REF_CMD, " ", before)
        context = tex_to_words(before)[-3:]
        if len(context) < 2:
            continue
        kind = "refs" if "ref" in cmd else "cites"
        for n, key in enumerate(keys):
            if kind == "refs":
                if key not in labels:
                    continue
                want = tokens(labels[key])
            else:
                if key not in cites:
                    continue
                fields = cites[key]
                year = next((f for f in fields if re.fullmatch(r"\s*\d{4}[a-z]?\s*", f)), None)
                want = tokens(year if year else fields[0])
            if want:
                uses.append((kind, context, want[:1], n))
    return uses


def find_after(stream, context, want, slack):
    """Whether the tokens `context` occur in stream followed, within slack tokens, by
    the first token of want."""
    k = len(context)
    first = context[0]
    for i, t in enumerate(stream):
        if t != first or stream[i:i + k] != context:
            continue
        if want[0] in stream[i + k:i + k + slack]:
            return True
    return False


def count_reference_hits(uses, latex_tokens, got_tokens):
    """Per kind: [right in papyrine's rendering, measurable in LaTeX's own text]."""
    result = {"refs": [0, 0], "cites": [0, 0]}
    for kind, context, want, n in uses:
        slack = 4 + 3 * n
        if not find_after(latex_tokens, context, want, slack):
            continue  # our reading of the source does not find it in LaTeX's text
        result[kind][1] += 1
        if find_after(got_tokens, context, want, slack):
            result[kind][0] += 1
    return result


# Drawings TeX typesets as pictures: an environment of its own (tikzcd inside a
# formula too), or \tikz, \xymatrix, \chemfig.
DRAWING = re.compile(r"\\begin\{(?:tikzpicture|pgfpicture|tikzcd|circuitikz|forest|pspicture\*?)\}"
                     r"|\\(?:tikz|xymatrix|chemfig)(?![A-Za-z])")
SECTION = re.compile(r"\\(part|chapter|section|subsection|subsubsection)\*?\s*(\[[^\]]*\])?\s*\{")
TABULAR = re.compile(r"\\begin\{(tabular\*?|tabularx|longtable|tabulary)\}(.*?)\\end\{\1\}", re.S)
DISPLAY = re.compile(r"\\begin\{(equation|align|gather|multline|eqnarray|displaymath|flalign|alignat)\*?\}"
                     r"|\\\[|\$\$")


NOTE = re.compile(r"\\(footnote|thanks)\s*(\[[^\]]*\])?\s*\{")


def title_parts(tex):
    """The \\title, \\author and \\date of the preamble, whose notes \\maketitle shows."""
    pre = strip_comments(tex)
    m = re.search(r"\\begin\{document\}", pre)
    pre = pre[:m.start()] if m else ""
    parts = []
    for m in re.finditer(r"\\(title|author|date)\s*(\[[^\]]*\])?\s*(?=\{)", pre):
        parts.append(read_group(pre, m.end())[0])
    return "\n".join(parts)


def source_counts(tex):
    body = body_of(tex)
    cells = 0
    tables = 0
    for m in TABULAR.finditer(body):
        tables += 1
        for row in re.split(r"\\\\", m.group(2)):
            row = re.sub(r"\\(hline|toprule|midrule|bottomrule|cline\{[^}]*\}|cmidrule(\([^)]*\))?\{[^}]*\})", "", row)
            if m.group(2).startswith(row):  # the column specification leads the first row
                row = row[row.find("}") + 1:] if row.lstrip().startswith("{") else row
            if row.strip():
                cells += len(re.findall(r"(?<!\\)&", row)) + 1
    no_display = re.sub(r"\$\$.*?\$\$", " ", body, flags=re.S)
    inline = len(re.findall(r"(?<!\\)\$", no_display)) // 2 + len(re.findall(r"\\\(", body))
    return {
        "headings": len(SECTION.findall(body)),
        "tables": tables,
        "cells": cells,
        "notes": len(NOTE.findall(body)) + len(NOTE.findall(title_parts(tex))),
        "pictures": len(re.findall(r"\\includegraphics\b", body)) + len(DRAWING.findall(body)),
        "display": len(DISPLAY.findall(body)) - body.count("$$") // 2,
        "inline": inline,
    }


def odt_counts(odt_path):
    # An element's name ends at a space or '>': <table:table-row> is not a table,
    # <text:note-citation> not a note.
    with zipfile.ZipFile(odt_path) as z:
        xml = z.read("content.xml").decode("utf-8")
    frames = re.findall(r"<draw:frame\b.*?</draw:frame>", xml, re.S)
    return {
        "headings": len(re.findall(r"<text:h[\s>]", xml)),
        "tables": len(re.findall(r"<table:table[\s>]", xml)),
        "cells": len(re.findall(r"<table:table-cell[\s>]", xml)),
        "notes": len(re.findall(r"<text:note[\s>]", xml)),
        "pictures": sum(1 for f in frames if "<draw:image" in f and "<draw:object" not in f),
        "formulas": sum(1 for f in frames if "<draw:object" in f),
    }


def rtf_eq_fields(rtf):
    return len(re.findall(rb"\\fldinst\s*\{?\s*EQ\b", rtf))


# ---------------------------------------------------------------- numbers at their bookmarks


def fnv1a(text):
    h = 1469598103934665603
    for b in text.encode("latin-1", "replace"):
        h ^= b
        h = (h * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def clean_label(label):
    return "".join(c if c.isascii() and c.isalnum() else "_" for c in label.replace(" ", "").replace("\n", ""))


def is_word_name(name):
    return 0 < len(name) <= 40 and name[0].isascii() and name[0].isalpha() and \
        all(c.isascii() and (c.isalnum() or c == "_") for c in name)


def bookmark_names(labels):
    """The bookmark name papyrine gives each label: its cleaned form when that is a
    word name of one label only, else the cleaned form with a tag of the label's hash."""
    owners = collections.Counter(clean_label(k) for k in labels)
    names = {}
    for key in labels:
        name = clean_label(key)
        if is_word_name(name) and owners[name] == 1:
            names[key] = name
            continue
        h = fnv1a(key)
        tag = ""
        for _ in range(8):
            tag += "abcdefghijklmnopqrstuvwxyz234567"[h & 31]
            h >>= 5
        if not name or not (name[0].isascii() and name[0].isalpha()):
            name = "L" + name
        names[key] = name[:31] + "_" + tag
    return names


def rtf_plain(fragment):
    """The text of an RTF fragment: control words and groups dropped, \\'xx decoded."""
    text = re.sub(r"\\'([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]).decode("cp1252", "replace"),
                  fragment)
    text = re.sub(r"\\u(-?\d+)\??", lambda m: chr(int(m.group(1)) % 65536), text)
    text = re.sub(r"\\[a-zA-Z]+-?\d* ?", "", text)
    return text.replace("{", "").replace("}", "")


def bookmark_hits(rtf, labels):
    """[labels whose bookmark encloses the number LaTeX gave them, labels LaTeX numbered],
    and the labels that missed with what their bookmark held (none when there is no
    bookmark of that name)."""
    text = rtf.decode("latin-1")
    shown = {}
    for m in re.finditer(r"\{\\\*\\bkmkstart ([^}]*)\}(.*?)\{\\\*\\bkmkend \1\}", text, re.S):
        shown.setdefault(m.group(1), rtf_plain(m.group(2)))
    names = bookmark_names(labels)
    right, total, misses = 0, 0, []
    for key, number in labels.items():
        want = tokens(tex_to_words_keep(number))
        if not want:
            continue
        total += 1
        got = shown.get(names[key])
        if got is not None and tokens(got) == want:
            right += 1
        elif got is not None and not got.strip() and (item_number(text, names[key]) == want or
                                                      all_equal(linked_numbers(text, names[key]), want)):
            # A list item's number is the word processor's, so its bookmark encloses
            # nothing: it stands right after the item's label, and the links to it show
            # the number.
            right += 1
        else:
            misses.append((key, number, got))
    return [right, total], misses


def item_number(text, name):
    """The tokens of the list label just before an empty bookmark, or None."""
    m = re.search(r"\{\\listtext\\pard\\plain ([^{}]*)\\tab\}\{\\\*\\bkmkstart " + re.escape(name) + r"\}", text)
    return tokens(rtf_plain(m.group(1))) if m else None


def all_equal(items, want):
    return bool(items) and all(item == want for item in items)


def linked_numbers(text, name):
    """The shown texts, as tokens, of the links to a bookmark."""
    pattern = r"HYPERLINK \\\\l \"" + re.escape(name) + r"\" ?\}\}\{\\fldrslt(\{[^{}]*\})\}"
    return [tokens(rtf_plain(m.group(1))) for m in re.finditer(pattern, text)]


def tex_to_words_keep(s):
    """A number as LaTeX wrote it to the .aux, as text: \\mbox {I-A} is I-A."""
    s = re.sub(r"\\[a-zA-Z@]+\*?\s*", "", s.replace("~", " "))
    return re.sub(r"[{}]", "", s)


# ---------------------------------------------------------------- one document


def doc_paths(doc):
    d = os.path.join(HERE, doc["name"])
    stem = os.path.splitext(doc["tex"])[0]
    return d, stem


def convert_document(doc, papyrine, rtfcheck, soffice, pdftotext, out_root):
    d, stem = doc_paths(doc)
    row = {"document": doc["name"], "problems": []}
    work = tempfile.mkdtemp(prefix="papyrine-acc-%s-" % doc["name"])
    try:
        for f in os.listdir(d):
            if os.path.isfile(os.path.join(d, f)):
                shutil.copy(os.path.join(d, f), work)
        status, _, err, secs = run([papyrine] + doc.get("options", []) + [doc["tex"]], cwd=work, timeout=120)
        row["status"] = status
        row["ms"] = round(secs * 1000)
        row["warnings"] = len(re.findall(rb"(?m)^.*[Ww]arning", err))
        out = os.path.join(out_root, doc["name"])
        os.makedirs(out, exist_ok=True)
        with open(os.path.join(out, "papyrine.err"), "wb") as f:
            f.write(err)
        rtf_path = os.path.join(work, stem + ".rtf")
        if status != 0:
            row["problems"].append("papyrine: %s: %s" % (
                "exit status %d" % status if isinstance(status, int) else status,
                err.decode("utf-8", "replace").strip().splitlines()[-1:] or ""))
        if not os.path.exists(rtf_path):
            row["problems"].append("no RTF written")
            return row
        shutil.copy(rtf_path, out)
        with open(rtf_path, "rb") as f:
            rtf = f.read()
        cs, cout, _, _ = run([rtfcheck, rtf_path], timeout=60)
        row["rtf_ok"] = cs == 0
        if cs != 0:
            row["problems"].append("RTF checker: " + cout.decode("utf-8", "replace").strip())
        profile = os.path.join(work, "lo-profile")
        lo_out = os.path.join(work, "lo")
        for target in ("odt", "pdf"):
            # On a busy machine LibreOffice now and then ends with status 0 and no
            # file; an RTF it cannot open fails all three tries.
            for attempt in range(3):
                ls, lout, lerr, _ = run([soffice, "-env:UserInstallation=file://" + profile, "--headless",
                                         "--norestore", "--convert-to", target, "--outdir", lo_out, rtf_path],
                                        timeout=300)
                if os.path.exists(os.path.join(lo_out, stem + "." + target)):
                    break
            else:
                row["problems"].append("LibreOffice did not make %s (status %s, three tries): %s" % (
                    target, ls, (lout + lerr).decode("utf-8", "replace").strip()[-300:]))
                return row
        shutil.copy(os.path.join(lo_out, stem + ".odt"), out)
        shutil.copy(os.path.join(lo_out, stem + ".pdf"), out)
        page_txt = os.path.join(out, stem + ".page.txt")
        ps, _, perr, _ = run([pdftotext, "-enc", "UTF-8", os.path.join(lo_out, stem + ".pdf"), page_txt])
        if ps != 0:
            row["problems"].append("pdftotext failed: " + perr.decode("utf-8", "replace"))
            return row
        with open(page_txt, encoding="utf-8", errors="replace") as f:
            page = f.read()
        with open(os.path.join(d, stem + ".latex.txt"), encoding="utf-8", errors="replace") as f:
            latex = f.read()
        with open(os.path.join(d, doc["tex"]), encoding="latin-1") as f:
            tex = f.read()
        if doc.get("today"):
            latex, page = without_dates(latex), without_dates(page)
        row["recall"], row["precision"] = recall_precision(words(latex), words(page))
        want, have = collections.Counter(words(latex)), collections.Counter(words(page))
        # What was lost and what leaked, most frequent first: where to look next.
        row["missing"] = (want - have).most_common(40)
        row["extra"] = (have - want).most_common(40)
        write_losses(os.path.join(out, stem + ".losses.txt"), words(latex), words(page))
        labels, cites = read_aux(os.path.join(d, stem + ".aux"))
        hits = count_reference_hits(reference_uses(tex, labels, cites), tokens(latex), tokens(page))
        row["refs"], row["cites"] = hits["refs"], hits["cites"]
        # The labels the document sets itself (a class writes some of its own).
        own = {k: v for k, v in labels.items() if re.search(r"\\label\s*\{\s*" + re.escape(k) + r"\s*\}", tex)}
        row["numbers"], misses = bookmark_hits(rtf, own)
        with open(os.path.join(out, stem + ".numbers.txt"), "w", encoding="utf-8") as f:
            for key, number, got in misses:
                f.write("%s: LaTeX %s, bookmark %s\n" % (key, number, "none" if got is None else repr(got)))
        row["broken_refs"] = page.count("Reference source not found")
        row["source"] = source_counts(tex)
        row["odt"] = odt_counts(os.path.join(lo_out, stem + ".odt"))
        row["eq_fields"] = rtf_eq_fields(rtf)
        return row
    except Exception as e:  # a fault of the harness itself is reported, not hidden
        row["problems"].append("harness: %r" % e)
        return row
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---------------------------------------------------------------- table and floors


def pair(a, b):
    return "%d/%d" % (a, b)


def table_rows(rows):
    head = ["document", "exit", "RTF", "recall", "precision", "refs", "numbers", "cites", "headings",
            "tables", "cells", "notes", "pictures", "math d+i", "formulas+EQ", "ms"]
    out = [head]
    for r in rows:
        if "recall" not in r:
            out.append([r["document"], str(r.get("status", "-")), "ok" if r.get("rtf_ok") else "BAD"]
                       + ["-"] * (len(head) - 4) + [str(r.get("ms", "-"))])
            continue
        s, o = r["source"], r["odt"]
        out.append([
            r["document"], str(r["status"]), "ok" if r["rtf_ok"] else "BAD",
            "%.3f" % r["recall"], "%.3f" % r["precision"],
            pair(*r["refs"]), pair(*r["numbers"]), pair(*r["cites"]),
            pair(o["headings"], s["headings"]), pair(o["tables"], s["tables"]),
            pair(o["cells"], s["cells"]), pair(o["notes"], s["notes"]),
            pair(o["pictures"], s["pictures"]),
            "%d+%d" % (s["display"], s["inline"]), "%d+%d" % (o["formulas"], r["eq_fields"]),
            str(r["ms"]),
        ])
    return out


def markdown(table):
    lines = ["| " + " | ".join(table[0]) + " |", "|" + "|".join("---" for _ in table[0]) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in table[1:]]
    return "\n".join(lines) + "\n"


def plain(table):
    widths = [max(len(row[i]) for row in table) for i in range(len(table[0]))]
    return "\n".join("  ".join(c.ljust(w) for c, w in zip(row, widths)) for row in table) + "\n"


def floor_of(value):
    """A floor a little under what a document reaches: two decimals, rounded down, so
    that the last digit of a layout change does not fail the suite."""
    return int(value * 100) / 100.0


def check_floors(rows, floors):
    failures = []
    for r in rows:
        name = r["document"]
        for p in r["problems"]:
            failures.append("%s: %s" % (name, p))
        if "recall" not in r:
            continue
        f = floors.get(name)
        if f is None:
            failures.append("%s: no floor in floors.json (run with --update-floors)" % name)
            continue
        if r["recall"] < f["recall"]:
            failures.append("%s: word recall %.3f below its floor %.2f" % (name, r["recall"], f["recall"]))
        for kind in ("refs", "numbers", "cites"):
            if r[kind][0] < f.get(kind, 0):
                failures.append("%s: %d %s right, below its floor %d" % (name, r[kind][0], kind, f[kind]))
        if shown_pictures(r) < f.get("pictures", 0):
            failures.append("%s: %d pictures shown, below its floor %d" % (name, shown_pictures(r), f["pictures"]))
    return failures


def shown_pictures(row):
    """The pictures LibreOffice shows, up to the number the source includes: a frame
    too many is not a picture more."""
    return min(row["odt"]["pictures"], row["source"]["pictures"])


def raised_floors(rows, floors):
    new = dict(floors)
    for r in rows:
        if "recall" not in r or r["problems"]:
            continue
        old = floors.get(r["document"], {"recall": 0.0, "refs": 0, "cites": 0})
        new[r["document"]] = {
            "recall": max(old["recall"], floor_of(r["recall"])),
            "refs": max(old["refs"], r["refs"][0]),
            "cites": max(old["cites"], r["cites"][0]),
            "numbers": max(old.get("numbers", 0), r["numbers"][0]),
            "pictures": max(old.get("pictures", 0), shown_pictures(r)),
        }
    return new


# ---------------------------------------------------------------- refreshing fixtures


def refresh(docs):
    pdflatex, bibtex, pdftotext = find_program("pdflatex"), find_program("bibtex"), find_program("pdftotext")
    if not (pdflatex and bibtex and pdftotext):
        sys.exit("--refresh needs pdflatex, bibtex and pdftotext")
    biber = find_program("biber")
    if any(doc.get("biber") for doc in docs) and not biber:
        sys.exit("--refresh needs biber for the biblatex documents")
    failed = False
    for doc in docs:
        d, stem = doc_paths(doc)
        work = tempfile.mkdtemp(prefix="papyrine-refresh-")
        try:
            for f in os.listdir(d):
                if os.path.isfile(os.path.join(d, f)):
                    shutil.copy(os.path.join(d, f), work)
            # Restricted shell escape, TeX Live's default, lets pdflatex turn an EPS
            # figure into PDF with repstopdf and runs nothing else.
            latex = [pdflatex, "-interaction=nonstopmode", "-shell-restricted", doc["tex"]]
            steps = [latex] + ([[bibtex, stem]] if doc.get("bibtex") else []) + \
                ([[biber, stem]] if doc.get("biber") else []) + [latex, latex]
            for argv in steps:
                status, out, _, _ = run(argv, cwd=work, timeout=300)
            pdf = os.path.join(work, stem + ".pdf")
            if not os.path.exists(pdf):
                print("%s: LaTeX made no PDF:\n%s" % (doc["name"], out.decode("latin-1")[-2000:]))
                failed = True
                continue
            run([pdftotext, "-enc", "UTF-8", pdf, os.path.join(d, stem + ".latex.txt")])
            for ext in (".aux", ".bbl", ".toc"):
                src = os.path.join(work, stem + ext)
                dst = os.path.join(d, stem + ext)
                if os.path.exists(src):
                    shutil.copy(src, dst)
                elif os.path.exists(dst):
                    os.remove(dst)
            print("%s: refreshed (last LaTeX run: status %s)" % (doc["name"], status))
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


# ---------------------------------------------------------------- main


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="build directory (default: build)")
    ap.add_argument("--out", help="where the table and the outputs go (default: BUILD/acceptance)")
    ap.add_argument("--jobs", type=int, default=4, help="documents converted at once")
    ap.add_argument("--only", action="append", help="run only this document (may be repeated)")
    ap.add_argument("--refresh", action="store_true", help="remake the LaTeX fixtures")
    ap.add_argument("--update-floors", action="store_true", help="raise floors.json to the figures reached")
    args = ap.parse_args()

    with open(CORPUS) as f:
        docs = json.load(f)
    if args.only:
        unknown = set(args.only) - {d["name"] for d in docs}
        if unknown:
            sys.exit("no such document: " + ", ".join(sorted(unknown)))
        docs = [d for d in docs if d["name"] in args.only]
    if args.refresh:
        return refresh(docs)

    # Documents are converted in a scratch folder of their own: the programs must be
    # found from there.
    build = os.path.abspath(args.build)
    papyrine = os.path.join(build, "papyrine")
    rtfcheck = os.path.join(build, "tests", "rtfcheck")
    for p in (papyrine, rtfcheck):
        if not os.access(p, os.X_OK):
            sys.exit("%s is not built (make all)" % p)
    soffice = find_program("soffice", "libreoffice")
    pdftotext = find_program("pdftotext")
    if not (soffice and pdftotext):
        missing = "LibreOffice" if not soffice else "pdftotext (poppler-utils)"
        if os.environ.get("PAPYRINE_REQUIRE_TOOLS") == "1":
            print("acceptance: %s is required (PAPYRINE_REQUIRE_TOOLS=1)" % missing)
            return 1
        print("acceptance: %s is not installed; skipping the acceptance suite" % missing)
        return 0

    out_root = os.path.abspath(args.out or os.path.join(build, "acceptance"))
    os.makedirs(out_root, exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        rows = list(pool.map(lambda d: convert_document(d, papyrine, rtfcheck, soffice, pdftotext, out_root), docs))

    table = table_rows(rows)
    print(plain(table), end="")
    with open(os.path.join(out_root, "acceptance.md"), "w") as f:
        f.write(markdown(table))
    with open(os.path.join(out_root, "acceptance.json"), "w") as f:
        json.dump(rows, f, indent=1)
    print("table written to %s/acceptance.md and acceptance.json" % out_root)

    floors = {}
    if os.path.exists(FLOORS):
        with open(FLOORS) as f:
            floors = json.load(f)
    if args.update_floors:
        floors = raised_floors(rows, floors)
        with open(FLOORS, "w") as f:
            json.dump(floors, f, indent=1, sort_keys=True)
            f.write("\n")
        print("floors written to %s" % FLOORS)
    numbered = [r for r in rows if "numbers" in r and r["numbers"][1]]
    right = sum(r["numbers"][0] for r in numbered)
    total = sum(r["numbers"][1] for r in numbered)
    if total:
        print("numbers at their labels' bookmarks: %d of %d (%.1f %%); below 97 %%: %s" % (
            right, total, 100.0 * right / total,
            ", ".join("%s %d/%d" % (r["document"], *r["numbers"]) for r in numbered
                      if r["numbers"][0] < 0.97 * r["numbers"][1]) or "none"))
    failures = check_floors(rows, floors)
    for line in failures:
        print("FAIL " + line)
    ran = len(rows)
    print("%d passed, %d failed" % (ran - len({l.split(":")[0] for l in failures}),
                                    len({l.split(":")[0] for l in failures})))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
