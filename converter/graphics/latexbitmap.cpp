// LaTeX fragments rendered by inkcast: the LaTeX file, the run at a resolution
// that keeps the picture within bounds, and the picture embedded at its
// typeset size.

#include "graphics/latexbitmap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/signals.h"
#include "base/util.h"
#include "defs/counters.h"
#include "graphics/bitmapcache.h"
#include "graphics/outside.h"
#include "graphics/pictures.h"
#include "input/parser.h"

namespace {

// Whether a fragment carries the baseline mark (an inline formula on the baseline).
bool Marked(const std::string& pre) { return g_inline_eq_align && pre == "$"; }

// The fragment's part after \begin{document}: the equation counter and the fragment.
std::string FragmentBody(const std::string& pre, const std::string& eq, const std::string& post) {
  size_t start = eq.find_first_not_of("\n ");
  std::string body = start == std::string::npos ? std::string() : eq.substr(start);
  std::string text = FormatString("\\setcounter{equation}{%d}\n", getCounter("equation"));
  if (pre.find("equation") != std::string::npos)
    text += "$$" + body + "$$";
  else if (Marked(pre))
    text += pre + ".\\quad " + body + post;
  else
    text += pre + body + post;
  return text;
}

// The LaTeX file of one fragment.
std::string FragmentFile(const std::string& body) {
  return g_preamble + "\\thispagestyle{empty}\n\\begin{document}\n" + body + "\n\\end{document}";
}

}  // namespace

std::optional<std::string> SaveEquationAsFile(const std::string& pre, const std::string& eq, const std::string& post) {
  bool marked = Marked(pre);
  // inkcast looks for the baseline mark only in files whose name starts "pyr-".
  std::optional<std::string> tex = MakeTempFile(marked ? "pyr-" : "pyr_", ".tex");
  if (!tex) return std::nullopt;
  std::string base = tex->substr(0, tex->size() - 4);
  diagnostics(4, "SaveEquationAsFile =%s", tex->c_str());
  std::string text = FragmentFile(FragmentBody(pre, eq, post));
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

void PreambleFailed(const std::string& tex, const std::string& said) {
  preamble_failed = true;
  diagnostics(1,
              "LaTeX cannot get through the preamble of the document (on <%s>); no formula or picture of it is "
              "rendered as a bitmap%s",
              tex.c_str(), said.c_str());
}

// LaTeX's version, which the cached pictures depend on.
std::string LatexVersion() {
  static std::optional<std::string> version;
  if (version) return *version;
  version = "";
  std::optional<std::string> out = MakeTempFile("pyr_", ".txt");
  if (!out) return *version;
  TempFile file(*out);
  OutsideJob job{{"latex", "--version"}, OutsideTimeLimit(), "latex --version", -1, file.path()};
  std::vector<OutsideRun> runs = RunOutsidePrograms({job}, 1);
  if (runs[0].ok()) version = ReadPictureFile(file.path()).value_or("");
  return *version;
}

}  // namespace

int BitmapTimeBudget() { return SecondsSetting("PAPYRINE_BITMAP_BUDGET", 10000000).value_or(5 * OutsideTimeLimit()); }

void ResetDeferredBitmaps();

void ResetLatexBitmaps() {
  preamble_failed = false;
  seconds_failed = 0;
  budget_warned = false;
  ResetDeferredBitmaps();
  ResetBitmapCache();
}

namespace {
// "\n{\dn6\pict...}\n" as "\n{\dn6{\pict...}\n}".
std::string ShiftOutside(std::string text) {
  if (!text.starts_with("\n{\\up") && !text.starts_with("\n{\\dn")) return text;
  size_t pict = text.find("\\pict");
  if (pict == std::string::npos) return text;
  text.insert(pict, "{");
  return text + "}";
}

bool PutLatexFileWithin(const std::string& base, const std::string& before, const std::string& after,
                        bool shift_outside = false) {
  diagnostics(4, "Entering PutLatexFile");
  // The fragment's files go whatever happens below.
  TempFile tex(base + ".tex"), png(base + ".png"), off(base + ".off");
  int rendered = 0;
  if (!RenderLatexFile(base, &rendered)) return false;
  double scale = getUserPngScale();
  if (!(scale > 0)) scale = 1.0;
  std::string text = PngPictureText(png.path(), scale * 72 / rendered);
  if (shift_outside) text = ShiftOutside(text);
  WriteFixedRtf(before + text + after);
  return true;
}
}  // namespace

bool PutLatexFile(const std::string& base) { return PutLatexFileWithin(base, "", ""); }

bool RenderLatexFile(const std::string& base, int* rendered_dpi) {
  std::string tex = base + ".tex", png = base + ".png";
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
    run = RunOutsideProgram(argv, 4 * limit + 10, tex, kInkcastPreambleFailed);
    too_big = false;
    if (run.ok()) {
      GetPngSize(png, &width, &height);
      diagnostics(4, "png size width=%d height =%d", static_cast<int>(width), static_cast<int>(height));
      if (width == 0 || height == 0) {
        diagnostics(1, "inkcast left no usable picture for <%s>", tex.c_str());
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
    if (run.started && !run.timed_out && run.status == kInkcastPreambleFailed) PreambleFailed(tex, run.said);
    return failed();
  }
  *rendered_dpi = rendered;
  return true;
}

namespace {

// The deferred bitmaps of the document. Each distinct fragment is an item, rendered
// once however often it stands in the document; each place it stands is a slot, a
// mark in the RTF that the picture replaces when the output is finished.
struct Item {
  std::string body;
  bool marked = false;
  enum class State { Pending, Done, Failed } state = State::Pending;
  bool alone = false;  // to be tried in a LaTeX run of its own
  // PostScript specials: its batch must go through latex and dvips, never pdfLaTeX.
  bool postscript = false;
  int dpi = 0;  // the resolution of the picture made
};

// A picture file converted by outside programs, once however often it is shown.
struct Picture {
  PictureConversion conversion;
  int made = -1;  // the steps that made their files; -1: no picture
};

struct Slot {
  size_t item = 0;
  double scale = 1.0;
  std::string failed_warning;
  std::string before, after;  // around the picture, only when there is one
  bool shift_outside = false;
  // A picture file's slot: the size asked for and the boxes around it when it was.
  bool picture = false;
  PictureSize size;
  std::vector<PictureSize> boxes;
};

std::vector<Item> items;
std::vector<Picture> pictures;
std::map<std::string, size_t> picture_of;
std::map<std::pair<std::string, bool>, size_t> item_of;
std::vector<Slot> slots;
// The folder of the pictures made, removed when the output is finished.
std::string work_dir;
// The files of the document's own that LaTeX read for the items, whose content the
// cache entries depend on.
std::vector<std::string> files_read;

// What the progress line shows.
bool progress_shown = false;
bool progress_wanted = false;
size_t progress_done = 0, progress_total = 0;

void EraseProgress() {
  if (!progress_shown) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  progress_shown = false;
}

size_t pictures_done = 0;

void ShowProgress() {
  if (!progress_wanted) return;
  if (pictures.empty())
    fprintf(stderr, "\rrendering formulas %zu/%zu\033[K", progress_done, progress_total);
  else if (progress_total == 0)
    fprintf(stderr, "\rrendering pictures %zu/%zu\033[K", pictures_done, pictures.size());
  else
    fprintf(stderr, "\rrendering formulas %zu/%zu, pictures %zu/%zu\033[K", progress_done, progress_total,
            pictures_done, pictures.size());
  fflush(stderr);
  progress_shown = true;
}

void ItemEnded() {
  progress_done++;
  ShowProgress();
}

const char kMark = '\0';

std::string Mark(char kind, size_t slot) {
  return std::string(1, kMark) + "pyr:" + kind + std::to_string(slot) + kMark;
}

// With -W the warnings said while the bitmaps are made are copied into the RTF where
// the picture stands, as when it is made there: the copies written after a W mark, up
// to the next W or X mark, are moved to the slot's place when the marks are filled.
constexpr size_t kNoSlot = static_cast<size_t>(-1);
size_t warnings_slot = kNoSlot;

void WarningsAt(size_t slot) {
  if (!g_RTF_warnings || slot == warnings_slot) return;
  warnings_slot = slot;
  WriteRtfMark(Mark(slot == kNoSlot ? 'X' : 'W', slot == kNoSlot ? 0 : slot));
}

void WarningsAtEnd() { WarningsAt(kNoSlot); }

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ItemPng(size_t item) { return work_dir + "/i" + std::to_string(item) + ".png"; }
std::string ItemOff(size_t item) { return work_dir + "/i" + std::to_string(item) + ".off"; }

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && fclose(f) != 0) ok = false;
  return ok;
}

// What the picture of an item depends on besides its text: our version, inkcast,
// LaTeX's version, the resolution and the baseline mark.
std::string KeyPrefix() {
  std::string inkcast = OwnProgram("inkcast");
  std::string script;
  if (inkcast.find('/') != std::string::npos) {
    script = ReadPictureFile(inkcast).value_or("");
  }
  return std::string("papyrine ") + Version + "\n" + Sha256Hex(script) + "\n" + LatexVersion() + "\n" +
         FormatString("dpi %d\n", g_dots_per_inch) + "home " + (g_home_dir ? *g_home_dir : "") + "\n";
}

std::string ItemKey(const std::string& prefix, const Item& item) {
  return Sha256Hex(prefix + (item.marked ? "marked\n" : "plain\n") + FragmentFile(item.body));
}

// The files of the document's own in LaTeX's list of what it read: those of the TeX
// installation change with its version, which the key holds.
std::vector<std::string> OwnFilesRead(const std::string& fls) {
  std::vector<std::string> files;
  std::optional<std::string> text = ReadPictureFile(fls);
  if (!text) return files;
  std::string pwd;
  for (const std::string& line : SplitAt(*text, '\n')) {
    if (line.starts_with("PWD ")) pwd = line.substr(4);
    if (!line.starts_with("INPUT ")) continue;
    std::string path = line.substr(6);
    if (!path.starts_with("/")) path = pwd + "/" + path;
    if (path.starts_with("/usr/") || path.starts_with("/etc/") || path.starts_with("/var/") ||
        path.starts_with(work_dir + "/") || path.starts_with(getTmpPath()))
      continue;
    if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
  }
  return files;
}

// What LaTeX's log says of the items of a batch: which began, which met an error,
// and the first page of each.
struct BatchLog {
  std::vector<bool> started, erred;
  std::vector<int> first_page;  // physical page, from 1; 0: none
  bool preamble_erred = false;
};

BatchLog ReadBatchLog(const std::string& log, size_t count) {
  BatchLog b;
  b.started.assign(count + 1, false);
  b.erred.assign(count + 1, false);
  b.first_page.assign(count + 1, 0);
  size_t current = 0;
  int pages = 0;
  size_t at = 0;
  while (at < log.size()) {
    if (log.compare(at, 10, "[pyr-item ") == 0 || log.compare(at, 10, "[pyr-page ") == 0) {
      bool page = log[at + 5] == 'p';
      size_t n = strtoul(log.c_str() + at + 10, nullptr, 10);
      if (page) {
        pages++;
        if (n >= 1 && n <= count && b.first_page[n] == 0) b.first_page[n] = pages;
      } else if (n >= 1 && n <= count) {
        current = n;
        b.started[n] = true;
      }
      at += 10;
      continue;
    }
    if ((at == 0 || log[at - 1] == '\n') && log.compare(at, 2, "! ") == 0) {
      if (current == 0)
        b.preamble_erred = true;
      else
        b.erred[current] = true;
    }
    size_t next = log.find_first_of("[\n", at + 1);
    if (next == std::string::npos) break;
    at = log[next] == '\n' ? next + 1 : next;
  }
  return b;
}

// The last item LaTeX said it began, from what it wrote on its terminal; 0: none.
size_t LastItemBegun(const std::string& out) {
  size_t at = out.rfind("[pyr-item ");
  if (at == std::string::npos) return 0;
  return strtoul(out.c_str() + at + 10, nullptr, 10);
}

// Crops the pages of a batch into the items' pictures: Ghostscript renders runs of
// pages and rastel crops each, as many programs at once as the machine allows. A
// wave at a time, so that only so many page bitmaps are on disk together.
void CropPages(const std::string& pages_file, const std::vector<std::pair<size_t, int>>& wanted, int dpi) {
  int jobs = OutsideJobs();
  std::string rastel = OwnProgram("rastel");
  int limit = OutsideTimeLimit();
  // Ghostscript takes far longer to start than to render a page of a formula: a run
  // renders many pages. A wave's bitmaps are whole pages (a megabyte each at 300 dpi),
  // so a wave holds at most some hundred of them.
  size_t per_job = std::clamp<size_t>((wanted.size() + jobs - 1) / jobs, 16, 32);
  size_t per_wave = per_job * static_cast<size_t>(std::min(jobs, 8));
  for (size_t wave = 0; wave < wanted.size(); wave += per_wave) {
    size_t wave_end = std::min(wanted.size(), wave + per_wave);
    // Runs of consecutive pages, each one Ghostscript job.
    std::vector<OutsideJob> gs;
    std::vector<std::pair<size_t, size_t>> runs_of_pages;
    std::vector<std::string> page_bitmap(wave_end - wave);
    for (size_t i = wave; i < wave_end;) {
      size_t j = i + 1;
      while (j < wave_end && j - i < per_job && wanted[j].second == wanted[j - 1].second + 1) j++;
      std::string prefix = work_dir + "/p" + std::to_string(wanted[i].second) + "-";
      for (size_t k = i; k < j; k++) page_bitmap[k - wave] = prefix + std::to_string(k - i + 1) + ".pbm";
      gs.push_back(
          {{"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pbmraw", "-r" + std::to_string(dpi),
            "-dFirstPage=" + std::to_string(wanted[i].second), "-dLastPage=" + std::to_string(wanted[j - 1].second),
            GsOutputFile(prefix, "%d.pbm"), FileArgument(pages_file)},
           limit,
           pages_file,
           -1,
           ""});
      runs_of_pages.push_back({i, j});
      i = j;
    }
    RunOutsidePrograms(gs, jobs);
    // One rastel for the pages of each Ghostscript run: a start for each page cost
    // more than its crop.
    std::vector<OutsideJob> crops;
    for (const auto& [from, to] : runs_of_pages) {
      std::vector<std::string> argv = {rastel, "-m"};
      for (size_t k = from; k < to; k++) {
        size_t item = wanted[k].first;
        argv.push_back(FileArgument(page_bitmap[k - wave]));
        argv.push_back(FileArgument(ItemPng(item)));
        argv.push_back(items[item].marked ? FileArgument(ItemOff(item)) : "-");
      }
      crops.push_back({argv, limit, page_bitmap[from - wave], -1, ""});
    }
    RunOutsidePrograms(crops, jobs);
    for (size_t k = wave; k < wave_end; k++) {
      unlink(page_bitmap[k - wave].c_str());
      size_t item = wanted[k].first;
      uint32_t width = 0, height = 0;
      // A page rastel could not crop has no picture; the others of its run have theirs.
      GetPngSize(ItemPng(item), &width, &height);
      if (!items[item].marked && width > 0) WriteWholeFile(ItemOff(item), FormatString("%-10d # y-offset\n", 0));
      // Too big at this resolution, or not made: tried alone, which lowers the resolution.
      if (width == 0 || height == 0 || width > kMaxLatexPixels || height > kMaxLatexPixels) {
        items[item].alone = true;
        continue;
      }
      items[item].state = Item::State::Done;
      items[item].dpi = dpi;
      ItemEnded();
    }
  }
}

void FailItem(size_t item) {
  items[item].state = Item::State::Failed;
  ItemEnded();
}

// Typesets the pending items in one LaTeX run after another: a run that an item
// stops (a loop, a fatal error) is run again without it.
void RenderBatches(std::vector<size_t> pending) {
  std::string inkcast = OwnProgram("inkcast");
  int dpi = g_dots_per_inch >= 2 ? g_dots_per_inch : 300;
  for (int round = 0; !pending.empty(); round++) {
    int limit = 0;
    if (!LatexBitmapsLeft(&limit)) {
      for (size_t item : pending) FailItem(item);
      return;
    }
    std::string base = work_dir + "/batch" + std::to_string(round);
    std::string text = g_preamble;
    // Each page says whose it is, and each item says when it begins, so that the log
    // tells pages and errors apart.
    text += "\\def\\pyritem{0}\\AddToHook{shipout/before}{\\message{[pyr-page \\pyritem]}}\n";
    text += "\\begin{document}\n";
    for (size_t k = 0; k < pending.size(); k++) {
      text += FormatString(
          "\\def\\pyritem{%zu}\\scrollmode\\message{[pyr-item %zu]}\\batchmode\\thispagestyle{empty}\n", k + 1, k + 1);
      text += items[pending[k]].body + "\n\\clearpage\n";
    }
    text += "\\end{document}\n";
    TempFile tex(base + ".tex"), ps(base + ".ps"), pdf(base + ".pdf"), log(base + ".log"), out(base + ".out"),
        fls(base + ".fls");
    if (!WriteWholeFile(tex.path(), text)) {
      diagnostics(1, "Cannot write the LaTeX file <%s> --- no bitmap", tex.path().c_str());
      for (size_t item : pending) FailItem(item);
      return;
    }
    std::vector<std::string> argv = {inkcast, "-P", "-t", std::to_string(limit)};
    if (g_home_dir) {
      argv.push_back("-H");
      argv.push_back(FileArgument(*g_home_dir));
    }
    argv.push_back(FileArgument(base));
    std::string shown;
    for (const std::string& a : argv) shown += (shown.empty() ? "" : " ") + a;
    diagnostics(2, "cmd = <%s>", shown.c_str());
    auto start = std::chrono::steady_clock::now();
    OutsideRun run = RunOutsideProgram(argv, 4 * limit + 10, tex.path(), kInkcastPreambleFailed);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string log_text = ReadPictureFile(log.path()).value_or("");
    BatchLog b = ReadBatchLog(log_text, pending.size());
    if (run.started && !run.timed_out && run.status == kInkcastPreambleFailed) {
      seconds_failed += seconds;
      PreambleFailed(tex.path(), run.said);
      for (size_t item : pending) FailItem(item);
      return;
    }
    if (run.timed_out || run.status == kInkcastStopped) {
      // The item LaTeX was on when it was stopped is the one that loops; the others go again.
      seconds_failed += seconds;
      size_t culprit = LastItemBegun(ReadPictureFile(out.path()).value_or(""));
      if (culprit == 0 || culprit > pending.size()) {
        for (size_t item : pending) FailItem(item);
        return;
      }
      diagnostics(4, "LaTeX was stopped on the bitmap of item %zu", culprit);
      FailItem(pending[culprit - 1]);
      pending.erase(pending.begin() + static_cast<long>(culprit - 1));
      continue;
    }
    if (!run.ok()) {
      for (size_t item : pending) items[item].alone = true;
      return;
    }
    for (const std::string& f : OwnFilesRead(fls.path()))
      if (std::find(files_read.begin(), files_read.end(), f) == files_read.end()) files_read.push_back(f);
    std::vector<std::pair<size_t, int>> wanted;
    std::vector<size_t> again;
    bool progress = false;
    for (size_t k = 1; k <= pending.size(); k++) {
      size_t item = pending[k - 1];
      if (!b.started[k]) {
        again.push_back(item);
        continue;
      }
      progress = true;
      // An error in an item's part of the log may be its own or one an earlier item
      // left behind: alone, the item shows which.
      if (b.erred[k] || b.first_page[k] == 0)
        items[item].alone = true;
      else
        wanted.push_back({item, b.first_page[k]});
    }
    std::string pages = IsRegularFile(ps.path()) ? ps.path() : pdf.path();
    if (!wanted.empty()) CropPages(pages, wanted, dpi);
    if (!progress) {
      for (size_t item : again) items[item].alone = true;
      return;
    }
    pending = again;
  }
}

// Tries the items that the batches could not settle in runs of their own, as a
// fragment is typeset when it is not one of a batch.
void RenderAlone(const std::vector<size_t>& item_slot) {
  for (size_t i = 0; i < items.size(); i++) {
    Item& item = items[i];
    if (!item.alone || item.state != Item::State::Pending) continue;
    WarningsAt(item_slot[i]);
    std::optional<std::string> tex = MakeTempFile(item.marked ? "pyr-" : "pyr_", ".tex");
    if (!tex) {
      FailItem(i);
      continue;
    }
    std::string base = tex->substr(0, tex->size() - 4);
    TempFile tex_file(*tex), png(base + ".png"), off(base + ".off");
    int rendered = 0;
    if (!WriteWholeFile(*tex, FragmentFile(item.body)) || !RenderLatexFile(base, &rendered) ||
        rename(png.path().c_str(), ItemPng(i).c_str()) != 0 || rename(off.path().c_str(), ItemOff(i).c_str()) != 0) {
      FailItem(i);
      continue;
    }
    item.state = Item::State::Done;
    item.dpi = rendered;
    ItemEnded();
  }
}

// Renders what the document asked for, from the cache where it can.
void FinishBitmaps() {
  if (slots.empty()) return;
  std::vector<std::string> keys(items.size());
  std::vector<size_t> pending;
  std::string prefix = items.empty() ? "" : KeyPrefix();
  for (size_t i = 0; i < items.size(); i++) {
    keys[i] = ItemKey(prefix, items[i]);
    if (std::optional<CachedBitmap> hit = LookupBitmap(keys[i])) {
      if (WriteWholeFile(ItemPng(i), hit->png) &&
          WriteWholeFile(ItemOff(i), FormatString("%-10ld # y-offset\n", hit->offset))) {
        items[i].state = Item::State::Done;
        items[i].dpi = hit->dpi;
        continue;
      }
    }
    pending.push_back(i);
  }
  // The first place each item and picture stands, where its messages belong.
  std::vector<size_t> item_slot(items.size(), kNoSlot), picture_slot(pictures.size(), kNoSlot);
  for (size_t i = slots.size(); i-- > 0;) (slots[i].picture ? picture_slot : item_slot)[slots[i].item] = i;
  progress_total = pending.size();
  progress_wanted = progress_total + pictures.size() > 10 && g_verbosity_level >= 1 && isatty(2);
  if (progress_wanted) SetProgressEraser(EraseProgress);
  ShowProgress();
  if (!pictures.empty()) {
    std::vector<const std::vector<PictureStep>*> conversions;
    for (const Picture& p : pictures) conversions.push_back(&p.conversion.steps);
    std::vector<int> made = RunPictureSteps(
        conversions, OutsideJobs(),
        [&](size_t) {
          pictures_done++;
          ShowProgress();
        },
        [&](size_t i) { WarningsAt(picture_slot[i]); });
    for (size_t i = 0; i < pictures.size(); i++) pictures[i].made = made[i];
    WarningsAtEnd();
  }
  if (!pending.empty()) {
    RenderBatches(pending);
    RenderAlone(item_slot);
    WarningsAtEnd();
  }
  for (size_t i : pending) {
    if (items[i].state == Item::State::Pending) FailItem(i);
    if (items[i].state != Item::State::Done) continue;
    CachedBitmap bitmap;
    bitmap.png = ReadPictureFile(ItemPng(i)).value_or("");
    GetPngOffset(ItemPng(i), &bitmap.offset);
    bitmap.dpi = items[i].dpi;
    StoreBitmap(keys[i], bitmap, files_read);
  }
  EraseProgress();
  SetProgressEraser(nullptr);
  for (size_t i = 0; i < slots.size(); i++) {
    const Slot& slot = slots[i];
    if (slot.picture || items[slot.item].state == Item::State::Done || slot.failed_warning.empty()) continue;
    WarningsAt(i);
    diagnostics(1, "%s", slot.failed_warning.c_str());
  }
  WarningsAtEnd();
  TrimBitmapCache();
}

// The finished RTF with each mark replaced: a slot's picture, and its fallback
// text kept only when there is no picture.
bool RewriteMarks(const std::string& path) {
  std::optional<std::string> text = path.empty() ? std::nullopt : ReadPictureFile(path);
  bool ok = text.has_value();
  std::string out;
  if (ok) {
    // The warnings copied while the pictures were made, by the slot they belong to.
    std::map<size_t, std::string> copied;
    const std::string copy_mark = std::string(1, kMark) + "pyr:W";
    for (size_t w = text->find(copy_mark); w != std::string::npos; w = text->find(copy_mark, w + 1)) {
      size_t slot = strtoul(text->c_str() + w + copy_mark.size(), nullptr, 10);
      size_t from = text->find(kMark, w + 1);
      size_t to = from == std::string::npos ? std::string::npos : text->find(kMark, from + 1);
      if (to == std::string::npos) break;
      copied[slot] += text->substr(from + 1, to - from - 1);
    }
    out.reserve(text->size());
    size_t at = 0;
    bool skipping = false, moved = false;
    while (at < text->size()) {
      size_t mark = text->find(kMark, at);
      if (mark == std::string::npos) mark = text->size();
      if (!skipping && !moved) out.append(*text, at, mark - at);
      if (mark == text->size()) break;
      size_t end = text->find(kMark, mark + 1);
      std::string inner = end == std::string::npos ? "" : text->substr(mark + 1, end - mark - 1);
      size_t slot = 0;
      if (!inner.starts_with("pyr:") || inner.size() < 6 ||
          (slot = strtoul(inner.c_str() + 5, nullptr, 10)) >= slots.size()) {
        // A byte that is no mark of ours is copied as it is.
        if (!skipping && !moved) out.push_back(kMark);
        at = mark + 1;
        continue;
      }
      const Slot& s = slots[slot];
      bool drawn = s.picture ? pictures[s.item].made >= 0 : items[s.item].state == Item::State::Done;
      char kind = inner[4];
      if (kind == 'P') {
        auto warnings = copied.find(slot);
        if (warnings != copied.end()) out += warnings->second;
      }
      if (kind == 'W' || kind == 'X') {
        moved = kind == 'W';
      } else if (kind == 'P' && drawn && s.picture) {
        std::vector<PictureSize> now = CurrentPictureBoxes();
        SetPictureBoxes(s.boxes);
        out += pictures[s.item].conversion.text(pictures[s.item].made, s.size);
        SetPictureBoxes(now);
      } else if (kind == 'P' && drawn) {
        std::string pict = PngPictureText(ItemPng(s.item), s.scale * 72 / items[s.item].dpi);
        out += s.before + (s.shift_outside ? ShiftOutside(pict) : pict) + s.after;
      } else if (kind == 'F' && drawn) {
        skipping = true;
      } else if (kind == 'E') {
        skipping = false;
      }
      at = end + 1;
    }
    ok = WriteWholeFile(path, out);
  }
  for (size_t i = 0; i < items.size(); i++) {
    my_unlink(ItemPng(i));
    my_unlink(ItemOff(i));
  }
  for (const Picture& p : pictures)
    for (const PictureStep& step : p.conversion.steps) my_unlink(step.target);
  rmdir(work_dir.c_str());
  ForgetFolderOnSignal(work_dir);
  work_dir.clear();
  return ok;
}

// The folder of the pictures made, and the finisher that puts them in place.
bool StartDeferring() {
  if (!work_dir.empty()) return true;
  std::string dir = getTmpPath() + "pyr_bitmapsXXXXXX";
  std::vector<char> buf(dir.begin(), dir.end());
  buf.push_back('\0');
  {
    SignalsHeld held;
    if (!mkdtemp(buf.data())) return false;
    RemoveFolderOnSignal(buf.data());
  }
  work_dir = buf.data();
  SetRtfFinisher({FinishBitmaps, RewriteMarks});
  return true;
}

// A slot for the fragment in the RTF, and the run that renders it put off until the
// output is finished; false when the output cannot be rewritten, or no bitmap will be
// made of the document at all.
std::optional<size_t> DeferFragment(const std::string& pre, const std::string& eq, const std::string& post,
                                    const std::string& failed_warning, const BitmapOptions& options) {
  if (!RtfOutputRewritable() || preamble_failed || !StartDeferring()) return std::nullopt;
  Item item;
  item.body = FragmentBody(pre, eq, post);
  item.marked = Marked(pre);
  auto [found, added] = item_of.try_emplace({item.body, item.marked}, items.size());
  if (added) items.push_back(std::move(item));
  items[found->second].postscript = items[found->second].postscript || options.postscript;
  double scale = getUserPngScale();
  Slot slot;
  slot.item = found->second;
  slot.scale = scale > 0 ? scale : 1.0;
  slot.failed_warning = failed_warning;
  slot.before = options.before;
  slot.after = options.after;
  slot.shift_outside = options.shift_outside;
  slots.push_back(std::move(slot));
  WriteRtfMark(Mark('P', slots.size() - 1));
  return slots.size() - 1;
}

}  // namespace

void ResetDeferredBitmaps() {
  if (!work_dir.empty()) {
    for (size_t i = 0; i < items.size(); i++) {
      unlink(ItemPng(i).c_str());
      unlink(ItemOff(i).c_str());
    }
    rmdir(work_dir.c_str());
    ForgetFolderOnSignal(work_dir);
  }
  for (const Picture& p : pictures)
    for (const PictureStep& step : p.conversion.steps) unlink(step.target.c_str());
  work_dir.clear();
  items.clear();
  item_of.clear();
  pictures.clear();
  picture_of.clear();
  pictures_done = 0;
  slots.clear();
  files_read.clear();
  progress_shown = progress_wanted = false;
  progress_done = progress_total = 0;
  warnings_slot = kNoSlot;
}

bool DeferPicture(const std::string& key, const std::function<PictureConversion(const std::string& prefix)>& make,
                  const PictureSize& size) {
  if (!RtfOutputRewritable() || !StartDeferring()) return false;
  auto [found, added] = picture_of.try_emplace(key, pictures.size());
  if (added) {
    Picture p;
    p.conversion = make(work_dir + "/f" + std::to_string(pictures.size()));
    pictures.push_back(std::move(p));
  }
  Slot slot;
  slot.item = found->second;
  slot.picture = true;
  slot.size = size;
  slot.boxes = CurrentPictureBoxes();
  slots.push_back(std::move(slot));
  WriteRtfMark(Mark('P', slots.size() - 1));
  return true;
}

BitmapRequest RequestLatexBitmap(const std::string& pre, const std::string& eq, const std::string& post,
                                 const std::string& failed_warning, const BitmapOptions& options) {
  diagnostics(4, "Entering WriteEquationAsBitmap");
  BitmapRequest r;
  if (std::optional<size_t> slot = DeferFragment(pre, eq, post, failed_warning, options)) {
    r.deferred = true;
    r.drawn = true;
    r.slot = *slot;
    return r;
  }
  int limit = 0;
  if (LatexBitmapsLeft(&limit)) {
    std::optional<std::string> base = SaveEquationAsFile(pre, eq, post);
    r.drawn = base && PutLatexFileWithin(*base, options.before, options.after, options.shift_outside);
  }
  if (!r.drawn && !failed_warning.empty()) diagnostics(1, "%s", failed_warning.c_str());
  return r;
}

void WriteBitmapFallback(const BitmapRequest& r, const std::function<void()>& fallback) {
  if (!r.deferred) {
    if (!r.drawn) fallback();
    return;
  }
  // Written now, while the converter stands where the formula was, and dropped when
  // the picture comes; its messages would speak of text that may never be shown, and
  // the lines of the formula, read already, are not counted again.
  WriteRtfMark(Mark('F', r.slot));
  int saved = g_verbosity_level;
  g_verbosity_level = 0;
  PushTrackLineNumber(false);
  fallback();
  PopTrackLineNumber();
  g_verbosity_level = saved;
  WriteRtfMark(Mark('E', r.slot));
}

bool WriteLatexAsBitmap(const std::string& pre, const std::string& eq, const std::string& post) {
  return RequestLatexBitmap(pre, eq, post, "").drawn;
}
