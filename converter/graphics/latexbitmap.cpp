// LaTeX fragments rendered by inkcast: the LaTeX file, the run at a resolution
// that keeps the picture within bounds, and the picture embedded at its
// typeset size.

#include "graphics/latexbitmap.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/util.h"
#include "defs/counters.h"
#include "graphics/outside.h"
#include "graphics/pictures.h"

std::optional<std::string> SaveEquationAsFile(const std::string& pre, const std::string& eq, const std::string& post) {
  bool marked = g_inline_eq_align && pre == "$";
  // inkcast looks for the baseline mark only in files whose name starts "pyr-".
  std::optional<std::string> tex = MakeTempFile(marked ? "pyr-" : "pyr_", ".tex");
  if (!tex) return std::nullopt;
  std::string base = tex->substr(0, tex->size() - 4);
  diagnostics(4, "SaveEquationAsFile =%s", tex->c_str());
  size_t start = eq.find_first_not_of("\n ");
  std::string body = start == std::string::npos ? std::string() : eq.substr(start);
  std::string text = g_preamble;
  text += "\\thispagestyle{empty}\n\\begin{document}\n";
  text += FormatString("\\setcounter{equation}{%d}\n", getCounter("equation"));
  if (pre.find("equation") != std::string::npos)
    text += "$$" + body + "$$";
  else if (marked)
    text += pre + ".\\quad " + body + post;
  else
    text += pre + body + post;
  text += "\n\\end{document}";
  FILE* f = fopen(tex->c_str(), "wb");
  bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && fclose(f) != 0) ok = false;
  if (!ok) {
    diagnostics(1, "Cannot write the LaTeX file <%s> --- no bitmap", tex->c_str());
    my_unlink(*tex);
    return std::nullopt;
  }
  return base;
}

namespace {

// A preamble LaTeX cannot get through fails the same for every fragment, so once
// it has, no fragment of the document is tried again; and the time that failed
// renderings take is bounded for the whole document.
bool preamble_failed = false;
double seconds_failed = 0;
bool budget_warned = false;

// Whether LaTeX may still be tried on a fragment; the time limit for the run in
// *limit. Says once that the budget is spent.
bool LatexBitmapsLeft(int* limit) {
  if (preamble_failed) return false;
  int budget = BitmapTimeBudget();
  double left = budget - seconds_failed;
  if (left < 1) {
    if (!budget_warned)
      diagnostics(1,
                  "LaTeX bitmaps have failed for %d seconds in this document (PAPYRINE_BITMAP_BUDGET); the remaining "
                  "formulas and pictures are not rendered as bitmaps",
                  budget);
    budget_warned = true;
    return false;
  }
  *limit = std::min(OutsideTimeLimit(), static_cast<int>(left));
  return true;
}

}  // namespace

int BitmapTimeBudget() { return SecondsSetting("PAPYRINE_BITMAP_BUDGET", 10000000).value_or(5 * OutsideTimeLimit()); }

void ResetLatexBitmaps() {
  preamble_failed = false;
  seconds_failed = 0;
  budget_warned = false;
}

bool WriteLatexAsBitmap(const std::string& pre, const std::string& eq, const std::string& post) {
  diagnostics(4, "Entering WriteEquationAsBitmap");
  int limit = 0;
  if (!LatexBitmapsLeft(&limit)) return false;
  std::optional<std::string> base = SaveEquationAsFile(pre, eq, post);
  if (!base) return false;
  return PutLatexFile(*base);
}

bool PutLatexFile(const std::string& base) {
  diagnostics(4, "Entering PutLatexFile");
  // The fragment's files go whatever happens below.
  TempFile tex(base + ".tex"), png(base + ".png"), off(base + ".off");
  int limit = 0;
  if (!LatexBitmapsLeft(&limit)) return false;
  std::string inkcast = OwnProgram("inkcast");
  auto start = std::chrono::steady_clock::now();
  auto failed = [&] {
    seconds_failed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return false;
  };
  int r = 2 * g_dots_per_inch;
  if (r < 2) r = 600;
  OutsideRun run;
  uint32_t width = 0, height = 0;
  bool too_big = false;
  int rendered = r;
  do {
    r /= 2;
    rendered = r;
    std::vector<std::string> argv = {inkcast, "-d", std::to_string(r), "-t", std::to_string(limit)};
    if (g_home_dir) {
      argv.push_back("-H");
      argv.push_back(FileArgument(*g_home_dir));
    }
    argv.push_back(FileArgument(base));
    std::string shown;
    for (const std::string& a : argv) shown += (shown.empty() ? "" : " ") + a;
    diagnostics(2, "cmd = <%s>", shown.c_str());
    // inkcast bounds each of its own steps (LaTeX, dvips, Ghostscript, rastel)
    // by the limit; this bound only catches inkcast itself stuck.
    run = RunOutsideProgram(argv, 4 * limit + 10, tex.path(), kInkcastPreambleFailed);
    too_big = false;
    if (run.ok()) {
      GetPngSize(png.path(), &width, &height);
      diagnostics(4, "png size width=%d height =%d", static_cast<int>(width), static_cast<int>(height));
      if (width == 0 || height == 0) {
        diagnostics(1, "inkcast left no usable picture for <%s>", tex.path().c_str());
        return failed();
      }
      if (width > kMaxLatexPixels || height > kMaxLatexPixels) {
        too_big = true;
        int64_t rw = static_cast<int64_t>(r) * kMaxLatexPixels / width;
        int64_t rh = static_cast<int64_t>(r) * kMaxLatexPixels / height;
        r = static_cast<int>(2 * std::min(rw, rh));
      }
    }
  } while (run.ok() && r > 10 && too_big);
  if (!run.ok()) {
    if (run.started && !run.timed_out && run.status == kInkcastPreambleFailed) {
      preamble_failed = true;
      diagnostics(1,
                  "LaTeX cannot get through the preamble of the document (on <%s>); no formula or picture of it is "
                  "rendered as a bitmap%s",
                  tex.path().c_str(), run.said.c_str());
    }
    return failed();
  }
  double scale = getUserPngScale();
  if (!(scale > 0)) scale = 1.0;
  PutPngFile(png.path(), scale * 72 / rendered, true);
  return true;
}
