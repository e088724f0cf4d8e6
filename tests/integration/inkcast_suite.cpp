// inkcast with the real latex, dvips and Ghostscript: LaTeX files shaped as
// the converter writes them go in, a cropped PNG and an offset file come out.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "inkcast_support.h"

namespace {

using inktest::ChildOptions;
using inktest::ChildResult;
using inktest::DecodedPng;
using inktest::Exists;
using inktest::ReadFile;
using inktest::TempDir;
using inktest::WriteFile;

const std::string kInkcast = INKCAST_BIN;
const std::string kRastel = RASTEL_BIN;
const std::string kFixtures = RASTEL_FIXTURES;

std::string MissingTools() {
  std::string missing;
  for (const char* tool : {"latex", "dvips", "gs"})
    if (!inktest::OnPath(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
  return missing;
}

bool ToolsRequired() {
  const char* v = std::getenv("PAPYRINE_REQUIRE_TOOLS");
  return v != nullptr && std::string(v) == "1";
}

#define NEED_TEX_TOOLS()                                                                      \
  do {                                                                                        \
    const std::string missing = MissingTools();                                               \
    if (!missing.empty()) {                                                                   \
      if (ToolsRequired()) FAIL() << "PAPYRINE_REQUIRE_TOOLS=1 but not on PATH: " << missing; \
      GTEST_SKIP() << "skipped: " << missing << " not on PATH"                                \
                   << " (set PAPYRINE_REQUIRE_TOOLS=1 to make this a failure)";               \
    }                                                                                         \
  } while (0)

// The layout of the files the converter writes for a bitmap.
void WriteFragment(const std::string& base, const std::string& body,
                   const std::string& preamble = "\\documentclass{article}\n") {
  WriteFile(base + ".tex", preamble +
                               "\\thispagestyle{empty}\n\\begin{document}\n"
                               "\\setcounter{equation}{0}\n" +
                               body + "\n\\end{document}");
}

ChildResult Inkcast(const std::vector<std::string>& args, const ChildOptions& options = {}) {
  std::vector<std::string> argv = {kInkcast};
  argv.insert(argv.end(), args.begin(), args.end());
  return inktest::RunChild(argv, options);
}

struct Rendered {
  DecodedPng png;
  int offset = 0;
};

// Renders and checks what every successful run must leave.
Rendered Render(const std::string& base, int dpi, const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"-d", std::to_string(dpi)};
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(base);
  ChildResult r = Inkcast(args);
  Rendered out;
  EXPECT_FALSE(r.hung);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "") << "inkcast must keep standard output clean";
  auto png = inktest::DecodePng(ReadFile(base + ".png").value_or(""));
  EXPECT_TRUE(png.has_value()) << base << ".png";
  if (png) out.png = *png;
  std::string off = ReadFile(base + ".off").value_or("");
  // One line: the number left-aligned in ten characters, then " # y-offset".
  EXPECT_EQ(off.size(), 22u) << off;
  EXPECT_EQ(off.substr(10), " # y-offset\n") << off;
  out.offset = std::atoi(off.c_str());
  return out;
}

bool RowHasInk(const DecodedPng& p, int y) {
  for (int x = 0; x < p.width; ++x)
    if (p.Gray(x, y) == 0) return true;
  return false;
}

bool ColumnHasInk(const DecodedPng& p, int x) {
  for (int y = 0; y < p.height; ++y)
    if (p.Gray(x, y) == 0) return true;
  return false;
}

TEST(Inkcast, InlineFormulaLosesItsMarkAndSitsOnTheBaseline) {
  NEED_TEX_TOOLS();
  TempDir dir;
  const int dpi = 300;
  WriteFragment(dir / "pyr-0001", "$.\\quad x$");  // no descender
  WriteFragment(dir / "pyr-0002", "$.\\quad y$");  // descender
  WriteFragment(dir / "plain_x", "$x$");           // same formula, no mark, normal crop
  const Rendered x = Render(dir / "pyr-0001", dpi);
  const Rendered y = Render(dir / "pyr-0002", dpi);
  const Rendered plain = Render(dir / "plain_x", dpi);

  // Without the mark and the quad (about 41 pixels at 300 dpi) the picture is
  // as wide as the formula alone, and it has no margins.
  EXPECT_LE(std::abs(x.png.width - plain.png.width), 2);
  EXPECT_LE(std::abs(x.png.height - (plain.png.height - 16)), 1);
  for (const DecodedPng* p : {&x.png, &y.png}) {
    EXPECT_TRUE(RowHasInk(*p, 0));
    EXPECT_TRUE(RowHasInk(*p, p->height - 1));
    EXPECT_TRUE(ColumnHasInk(*p, 0));
    EXPECT_TRUE(ColumnHasInk(*p, p->width - 1));
  }
  EXPECT_EQ(plain.offset, 0);

  // x stands on the baseline; y reaches below it by its depth in the font
  // (0.194444 em of a 10 pt font), and is lowered by as much.
  const double depth = 0.194444 * 10 * dpi / 72.27;
  EXPECT_LE(std::abs(x.offset), 2);
  EXPECT_LT(y.offset, 0);
  EXPECT_LE(std::abs((x.offset - y.offset) - depth), 2.0)
      << "x offset " << x.offset << ", y offset " << y.offset << ", depth " << depth;
}

TEST(Inkcast, DisplayedFormulaIsCroppedWithMarginsAndOffsetZero) {
  NEED_TEX_TOOLS();
  TempDir dir;
  WriteFragment(dir / "pyr_0003", "\\[ \\int_0^1 f(x)\\,dx \\]");
  const Rendered r = Render(dir / "pyr_0003", 300);
  EXPECT_EQ(ReadFile(dir / "pyr_0003.off"), "0          # y-offset\n");
  const DecodedPng& p = r.png;
  ASSERT_GT(p.height, 16);
  for (int y = 0; y < 8; ++y) {
    EXPECT_FALSE(RowHasInk(p, y)) << "top margin row " << y;
    EXPECT_FALSE(RowHasInk(p, p.height - 1 - y)) << "bottom margin row " << y;
  }
  EXPECT_TRUE(RowHasInk(p, 8));
  EXPECT_TRUE(RowHasInk(p, p.height - 9));
  EXPECT_TRUE(ColumnHasInk(p, 0));
  EXPECT_TRUE(ColumnHasInk(p, p.width - 1));
  // Far smaller than the page it was typeset on.
  EXPECT_LT(p.width, 600);
  EXPECT_LT(p.height, 300);
}

// A LaTeX error ends the run with a failure and the error on standard error;
// standard input stays open and silent, so a LaTeX that asked would hang here.
TEST(Inkcast, LatexErrorFailsWithoutAsking) {
  NEED_TEX_TOOLS();
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"$\\undefinedmacro x$", "Undefined control sequence"},
      {"\\input{no-such-file}", "no-such-file"},
      {"\\begin{itemize} x", "\\begin{itemize}"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string base = dir / "pyr-0004";
    WriteFragment(base, c.body);
    WriteFile(base + ".png", "an old picture");
    WriteFile(base + ".off", "7          # y-offset\n");
    ChildResult r = Inkcast({"-d", "300", base});
    EXPECT_FALSE(r.hung) << c.body;
    EXPECT_NE(r.status, 0) << c.body;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("LaTeX failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(base + ".png")) << "a stale picture would pass for the result";
    EXPECT_FALSE(Exists(base + ".off"));
  }
}

// -H: what the fragment names is found from the document's directory, here
// an \input file that includes an EPS picture from a subdirectory. Names with
// blanks and shell characters must pass through unharmed.
TEST(Inkcast, DocumentDirectoryResolvesInputsAndPictures) {
  NEED_TEX_TOOLS();
  TempDir dir;
  const std::string doc = dir / "doc dir $x 'q'";
  const std::string tmp = dir / "tmp files";
  std::filesystem::create_directories(doc + "/figs");
  std::filesystem::create_directories(tmp);
  std::filesystem::copy_file(kFixtures + "/box.eps", doc + "/figs/box.eps");
  WriteFile(doc + "/part.tex", "\\includegraphics{figs/box.eps}\n");
  const std::string base = tmp + "/fig_0005";
  WriteFragment(base, "\\noindent\\input{part}", "\\documentclass{article}\n\\usepackage{graphicx}\n");

  const Rendered r = Render(base, 100, {"-H", doc + "/"});
  // The box is 72 x 36 big points: 100 x 50 pixels at 100 dpi, plus margins.
  EXPECT_LE(std::abs(r.png.width - 100), 1);
  EXPECT_LE(std::abs(r.png.height - (50 + 16)), 1);
  EXPECT_EQ(r.png.Gray(r.png.width / 2, r.png.height / 2), 0);

  // Without -H the file is looked for where inkcast runs, and is not there.
  ChildOptions o;
  o.cwd = dir.path();
  ChildResult without = Inkcast({"-d", "100", base}, o);
  EXPECT_NE(without.status, 0);
  EXPECT_NE(without.err.find("part"), std::string::npos) << without.err;
}

// A document written for pdfLaTeX fails in DVI mode: a pdftex driver option, a
// PNG picture. pdfLaTeX typesets it instead.
TEST(Inkcast, DocumentsForPdfLatexAreTypesetByPdfLatex) {
  NEED_TEX_TOOLS();
  TempDir dir, doc;
  std::filesystem::copy_file(kFixtures + "/../graphics/plain.png", doc / "plain.png");
  WriteFragment(dir / "pyr-0013", "$x+y$", "\\documentclass{article}\n\\usepackage[pdftex]{hyperref}\n");
  const Rendered linked = Render(dir / "pyr-0013", 300);
  EXPECT_GT(linked.png.width, 50);
  WriteFragment(dir / "fig_0014", "\\noindent\\includegraphics{plain.png}",
                "\\documentclass{article}\n\\usepackage{graphicx}\n");
  const Rendered picture = Render(dir / "fig_0014", 144, {"-H", doc.path()});
  // 100 x 50 pixels at 72 to the inch: 200 x 100 pixels at 144 dpi, plus margins.
  EXPECT_LE(std::abs(picture.png.width - 200), 1);
  EXPECT_LE(std::abs(picture.png.height - (100 + 16)), 1);
}

// Only the directories of the TeX tools and the basic utilities, so that
// where rastel comes from is under the test's control.
std::string ToolsOnlyPath() {
  std::string path = "/usr/bin:/bin";
  for (const char* tool : {"latex", "dvips", "gs", "mktemp", "sed"}) {
    std::string found;
    const char* p = std::getenv("PATH");
    std::string all = p ? p : "";
    std::size_t start = 0;
    while (start <= all.size()) {
      std::size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      std::string d = all.substr(start, end - start);
      if (!d.empty() && access((d + "/" + tool).c_str(), X_OK) == 0) {
        found = d;
        break;
      }
      start = end + 1;
    }
    if (!found.empty()) path += ":" + found;
  }
  return path;
}

bool RastelIn(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (access((path.substr(start, end - start) + "/rastel").c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

TEST(Inkcast, FindsRastelOnPathWhenNotBesideIt) {
  NEED_TEX_TOOLS();
  TempDir dir;
  const std::string lone = dir / "inkcast";
  std::filesystem::copy_file(kInkcast, lone);
  WriteFragment(dir / "pyr-0006", "$.\\quad a$");
  const std::string tools = ToolsOnlyPath();

  ChildOptions with;
  with.env = {{"PATH", std::filesystem::path(kRastel).parent_path().string() + ":" + tools}};
  ChildResult r = inktest::RunChild({lone, "-d", "150", dir / "pyr-0006"}, with);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(inktest::DecodePng(ReadFile(dir / "pyr-0006.png").value_or("")));

  if (RastelIn(tools)) GTEST_SKIP() << "a rastel is installed in " << tools;
  ChildOptions without;
  without.env = {{"PATH", tools}};
  r = inktest::RunChild({lone, "-d", "150", dir / "pyr-0006"}, without);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cannot find rastel"), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(dir / "pyr-0006.png"));
}

// Signalled while LaTeX runs (here on a fragment that never ends), inkcast
// ends LaTeX too and removes its work directory.
TEST(Inkcast, TerminatedWhileTypesettingLeavesNothingBehind) {
  NEED_TEX_TOOLS();
  TempDir dir, tmp;
  const std::string base = dir / "pyr-0007";
  WriteFragment(base, "\\def\\loop{\\loop}\\loop");
  ChildOptions o;
  o.env = {{"TMPDIR", tmp.path()}};
  const pid_t pid = inktest::StartChild({kInkcast, "-d", "300", base}, o);

  // Wait (a hang guard, not a measurement) until LaTeX has opened its log.
  auto latex_started = [&] {
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
      if (Exists(e.path().string() + "/frag.log")) return true;
    return false;
  };
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!latex_started() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(latex_started());

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  pid_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done != pid) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "inkcast did not end on SIGTERM while LaTeX ran";
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  // inkcast ran in a process group of its own: nothing of it may be left.
  bool group_gone = false;
  for (int i = 0; i < 500 && !group_gone; ++i) {
    group_gone = kill(-pid, 0) == -1 && errno == ESRCH;
    if (!group_gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!group_gone) kill(-pid, SIGKILL);
  EXPECT_TRUE(group_gone) << "a process of inkcast outlived it";
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  EXPECT_FALSE(Exists(base + ".png"));
}

TEST(Inkcast, BadCommandLinesAreRefused) {
  TempDir dir;
  WriteFragment(dir / "pyr-0008", "$.\\quad a$");
  const std::string base = dir / "pyr-0008";
  const std::vector<std::vector<std::string>> cases = {
      {},
      {base},
      {"-d", "300"},
      {"-d", "0", base},
      {"-d", "abc", base},
      {"-d", "-5", base},
      {"-d", "99999", base},
      {"-x", "-d", "300", base},
      {"-d", "300", base, "extra"},
      {"-d", "300", "-t", "0", base},
      {"-d", "300", "-t", "abc", base},
      {"-d", "300", "-t", "", base},
      {"-d", "300", "-t", "9999999", base},
  };
  for (const auto& args : cases) {
    ChildResult r = Inkcast(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: inkcast -d DPI [-H DIR] [-t SECONDS] BASE"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(Exists(base + ".png"));
}

// A fragment that loops for ever is stopped after the time limit, given by -t
// or by INKCAST_TIME_LIMIT, with a message; nothing is left behind.
TEST(Inkcast, TimeLimitStopsALoopingFragment) {
  NEED_TEX_TOOLS();
  struct Case {
    std::vector<std::string> args;
    std::string limit_env;
  };
  const Case cases[] = {{{"-t", "2"}, ""}, {{}, "2"}};
  for (const Case& c : cases) {
    TempDir dir, tmp;
    const std::string base = dir / "pyr-0010";
    WriteFragment(base, "\\def\\a{\\a}\\a");
    ChildOptions o;
    o.env = {{"TMPDIR", tmp.path()}};
    if (!c.limit_env.empty()) o.env.push_back({"INKCAST_TIME_LIMIT", c.limit_env});
    o.watchdog_seconds = 60;
    std::vector<std::string> args = {"-d", "300"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(base);
    ChildResult r = Inkcast(args, o);
    EXPECT_FALSE(r.hung) << "the time limit did not stop LaTeX";
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("latex took longer than 2 seconds on " + base + ".tex and was stopped"), std::string::npos)
        << r.err;
    EXPECT_FALSE(Exists(base + ".png"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  }
}

// A fragment comes from a document nobody checked: it cannot run programs, not
// even the few (makeindex here) that TeX's restricted mode would allow.
TEST(Inkcast, FragmentCannotRunPrograms) {
  NEED_TEX_TOOLS();
  TempDir dir, doc;
  WriteFile(doc / "x.idx", "\\indexentry{a}{1}\n");
  const std::string base = dir / "pyr_0011";
  WriteFragment(base, "\\immediate\\write18{makeindex -q -o ran.ind x.idx}$x$");
  Render(base, 100, {"-H", doc.path()});
  EXPECT_FALSE(Exists(doc / "ran.ind")) << "LaTeX ran a program";
}

TEST(Inkcast, MissingLatexFileFails) {
  TempDir dir;
  ChildResult r = Inkcast({"-d", "300", dir / "pyr-0009"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot find " + (dir / "pyr-0009.tex")), std::string::npos) << r.err;
}

}  // namespace
