// LaTeX fragments rendered by inkcast: the LaTeX file, the run at a resolution
// that keeps the picture within bounds, and the picture embedded at its
// typeset size.

#include "graphics/latexbitmap.h"

#include <cstdint>
#include <cstdio>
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

bool WriteLatexAsBitmap(const std::string& pre, const std::string& eq, const std::string& post) {
  diagnostics(4, "Entering WriteEquationAsBitmap");
  std::optional<std::string> base = SaveEquationAsFile(pre, eq, post);
  if (!base) return false;
  return PutLatexFile(*base);
}

bool PutLatexFile(const std::string& base) {
  diagnostics(4, "Entering PutLatexFile");
  // The fragment's files go whatever happens below.
  TempFile tex(base + ".tex"), png(base + ".png"), off(base + ".off");
  std::string inkcast = OwnProgram("inkcast");
  int limit = OutsideTimeLimit();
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
      argv.push_back(*g_home_dir);
    }
    argv.push_back(base);
    std::string shown;
    for (const std::string& a : argv) shown += (shown.empty() ? "" : " ") + a;
    diagnostics(1, "cmd = <%s>", shown.c_str());
    // inkcast bounds each of its own steps (LaTeX, dvips, Ghostscript, rastel)
    // by the limit; this bound only catches inkcast itself stuck.
    run = RunOutsideProgram(argv, 4 * limit + 10, tex.path());
    too_big = false;
    if (run.ok()) {
      GetPngSize(png.path(), &width, &height);
      diagnostics(4, "png size width=%d height =%d", static_cast<int>(width), static_cast<int>(height));
      if (width == 0 || height == 0) {
        diagnostics(1, "inkcast left no usable picture for <%s>", tex.path().c_str());
        return false;
      }
      if (width > kMaxLatexPixels || height > kMaxLatexPixels) {
        too_big = true;
        int64_t rw = static_cast<int64_t>(r) * kMaxLatexPixels / width;
        int64_t rh = static_cast<int64_t>(r) * kMaxLatexPixels / height;
        r = static_cast<int>(2 * std::min(rw, rh));
      }
    }
  } while (run.ok() && r > 10 && too_big);
  if (!run.ok()) return false;
  double scale = getUserPngScale();
  if (!(scale > 0)) scale = 1.0;
  PutPngFile(png.path(), scale * 72 / rendered, true);
  return true;
}
