// What a document cannot make the outside programs do, and what a signal or a
// preamble TeX cannot get through does to a run with bitmaps:
// - a picture's name is never read by Ghostscript, ImageMagick or rsvg-convert as
//   an option, a device ("%pipe%..."), a pipe or a URI: recording stand-ins show
//   every name absolute or after "./", and the real programs read the real file;
// - SIGINT, SIGTERM and SIGHUP while LaTeX renders a formula end inkcast, timeout and
//   LaTeX and leave the temporary folders empty;
// - a preamble LaTeX cannot get through costs one run for the whole document, and
//   failing formulas together stop at the document's time budget.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(FIXTURES_DIR) + "/graphics/";

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) n++;
  return n;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool HaveTex() { return !FindProgram("latex").empty() && !FindProgram("dvips").empty() && !FindProgram("gs").empty(); }

// One run of a stand-in: the program's name and its arguments.
struct Recorded {
  std::string tool;
  std::vector<std::string> args;
};

// Stand-ins for gs, convert and rsvg-convert that record their arguments, one file
// a run. gs and rsvg-convert leave a real PNG where they were told to write, so
// that the steps after them (ImageMagick on the temporary PNG) run too.
std::string MakeStandIns(const std::string& dir, const std::string& log) {
  std::string bin = dir + "/bin";
  fs::create_directories(bin);
  fs::create_directories(log);
  std::string script =
      "#!/bin/sh\n"
      "me=${0##*/}\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"" +
      log +
      "/$me.$$\"\n"
      "out=\n"
      "prev=\n"
      "for a in \"$@\"; do\n"
      "  case $me:$prev:$a in\n"
      "    gs:*:-sOutputFile=*) out=${a#-sOutputFile=} ;;\n"
      "    rsvg-convert:-o:*) out=$a ;;\n"
      "  esac\n"
      "  prev=$a\n"
      "done\n"
      "[ -z \"$out\" ] || cp \"" +
      kFixtures +
      "plain.png\" \"$out\"\n"
      "[ \"$me\" != convert ]\n";
  for (const char* tool : {"gs", "convert", "rsvg-convert"}) {
    std::string path = bin + "/" + tool;
    WriteFile(path, script);
    chmod(path.c_str(), 0755);
  }
  return bin;
}

std::vector<Recorded> ReadRecorded(const std::string& log) {
  std::vector<Recorded> runs;
  for (const std::string& name : Names(log)) {
    Recorded r;
    r.tool = name.substr(0, name.rfind('.'));
    std::istringstream lines(ReadFile(log + "/" + name));
    for (std::string line; std::getline(lines, line);) r.args.push_back(line);
    runs.push_back(r);
  }
  return runs;
}

// The file name an argument carries, without the prefix a program reads before it.
std::string NamePart(const std::string& tool, const std::string& arg) {
  if (arg.rfind("-sOutputFile=", 0) == 0) return arg.substr(13);
  static const std::regex format("^[a-z0-9]+:");
  if (tool == "convert") return std::regex_replace(arg, format, "", std::regex_constants::format_first_only);
  return arg;
}

TEST(OutsideNames, EveryNameReachesTheProgramsAbsoluteOrAfterDotSlash) {
  std::string dir = MakeTempDir("papyrine-names-");
  std::string log = dir + "/log";
  std::string bin = MakeStandIns(dir, log);
  std::string doc = dir + "/doc";
  // Names that Ghostscript reads as a device, ImageMagick as a pipe or an option,
  // and the SVG converter as a URI, each a real file.
  WriteFile(doc + "/%pipe%touch PWNED.eps", ReadFile(kFixtures + "box.eps"));
  WriteFile(doc + "/https://example.org/plot.pdf", ReadFile(kFixtures + "plot.pdf"));
  WriteFile(doc + "/http://example.org/shape.svg", ReadFile(kFixtures + "shape.svg"));
  WriteFile(doc + "/-rf.gif", ReadFile(kFixtures + "plain.gif"));
  WriteFile(doc + "/|touch PWNED.tiff", ReadFile(kFixtures + "plain.tiff"));
  WriteFile(doc + "/|touch PWNED.png", ReadFile(kFixtures + "plain.png"));
  WriteFile(doc + "/doc.tex",
            "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n"
            "\\includegraphics{%pipe%touch PWNED.eps}\n"
            "\\includegraphics{https://example.org/plot.pdf}\n"
            "\\includegraphics{http://example.org/shape.svg}\n"
            "\\includegraphics{-rf.gif}\n"
            "\\includegraphics{|touch PWNED.tiff}\n"
            "\\includegraphics[angle=90]{|touch PWNED.png}\n"
            "\\end{document}\n");
  fs::create_directories(doc + "/tmp");
  // A relative temporary folder: the names made in it must be safe too.
  RunResult r = RunProgram({PAPYRINE_BIN, "-T", "tmp", "doc.tex"}, "", 120, doc, {"PATH=" + bin + ":/usr/bin:/bin"});
  ASSERT_TRUE(r.exited && !r.timed_out) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;

  std::vector<Recorded> runs = ReadRecorded(log);
  std::map<std::string, int> per_tool;
  std::set<std::string> names;
  for (const Recorded& run : runs) {
    per_tool[run.tool]++;
    for (const std::string& arg : run.args) {
      std::string name = NamePart(run.tool, arg);
      bool file = name.find("PWNED") != std::string::npos || name.find("example.org") != std::string::npos ||
                  name.find("rf.gif") != std::string::npos || name.find("pyr_") != std::string::npos;
      if (!file) continue;
      names.insert(run.tool + " " + arg);
      EXPECT_TRUE(name.rfind("./", 0) == 0 || name.rfind("/", 0) == 0) << run.tool << " got <" << arg << ">";
      if (name.find("pyr_") != std::string::npos) {
        EXPECT_EQ(name.rfind("./tmp/pyr_", 0), 0u) << arg;
      }
    }
  }
  EXPECT_EQ(per_tool["gs"], 2);            // the EPS and the PDF
  EXPECT_EQ(per_tool["rsvg-convert"], 1);  // the SVG
  EXPECT_EQ(per_tool["convert"], 4);       // the GIF, the TIFF, the turned PNG, the EPS's PICT
  for (const char* expected : {"gs ./%pipe%touch PWNED.eps", "gs ./https://example.org/plot.pdf",
                               "rsvg-convert ./http://example.org/shape.svg", "convert gif:./-rf.gif[0]",
                               "convert tiff:./|touch PWNED.tiff[0]", "convert png:./|touch PWNED.png"})
    EXPECT_EQ(names.count(expected), 1u) << expected;
  EXPECT_FALSE(FileExists(doc + "/PWNED.eps"));
  EXPECT_TRUE(Names(doc + "/tmp").empty());
  if (!HasFailure()) RemoveTree(dir);
}

// The real Ghostscript and rsvg-convert, given the names of real files that look
// like devices and a URI: no command runs, and the names Ghostscript would take for
// its own devices and the URI are read as the files they are.
TEST(OutsideNames, RealProgramsRunNoCommandAndReadTheFiles) {
  SKIP_OR_FAIL_WITHOUT(!FindProgram("gs").empty(), "Ghostscript");
  bool svg = !FindProgram("rsvg-convert").empty();
  std::string dir = MakeTempDir("papyrine-names-");
  WriteFile(dir + "/%pipe%touch PWNED.eps", ReadFile(kFixtures + "box.eps"));
  WriteFile(dir + "/%pipe%touch PWNED.pdf", ReadFile(kFixtures + "plot.pdf"));
  WriteFile(dir + "/%rom%box.eps", ReadFile(kFixtures + "box.eps"));
  WriteFile(dir + "/%rom%plot.pdf", ReadFile(kFixtures + "plot.pdf"));
  // Nothing listens on port 1: read as a URI, the picture could not be fetched.
  WriteFile(dir + "/http://127.0.0.1:1/shape.svg", ReadFile(kFixtures + "shape.svg"));
  WriteFile(dir + "/doc.tex", std::string("\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n"
                                          "Pipe-eps \\includegraphics{%pipe%touch PWNED.eps}\n"
                                          "Pipe-pdf \\includegraphics{%pipe%touch PWNED.pdf}\n"
                                          "Rom-eps \\includegraphics{%rom%box.eps}\n"
                                          "Rom-pdf \\includegraphics{%rom%plot.pdf}\n") +
                                  (svg ? "Uri-svg \\includegraphics{http://127.0.0.1:1/shape.svg}\n" : "") +
                                  "\\end{document}\n");
  RunResult r = RunProgram({PAPYRINE_BIN, "doc.tex"}, "", 120, dir);
  ASSERT_TRUE(r.exited && !r.timed_out) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(FileExists(dir + "/PWNED.eps")) << "Ghostscript ran a command named in a file name";
  EXPECT_FALSE(FileExists(dir + "/PWNED.pdf")) << "Ghostscript ran a command named in a file name";
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  // Ghostscript refuses a name that holds its pipe device even after "./"; the other
  // pictures follow their letters.
  std::vector<std::string> order = {"Pipe-eps ", "Pipe-pdf ", "Rom-eps ", "\\pict", "Rom-pdf ", "\\pict"};
  if (svg) order.insert(order.end(), {"Uri-svg ", "\\pict"});
  EXPECT_TRUE(InOrder(rtf, order)) << r.err;
  EXPECT_EQ(rtf.substr(0, rtf.find("Rom-eps ")).find("\\pict"), std::string::npos);
  EXPECT_EQ(Count(r.err, "not included"), 2u) << r.err;
  if (!HasFailure()) RemoveTree(dir);
}

// The processes of /proc: parent and process group of each.
struct Proc {
  pid_t ppid = 0;
  pid_t pgrp = 0;
  std::string comm;
  char state = '?';
};

std::map<pid_t, Proc> Processes() {
  std::map<pid_t, Proc> all;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while it is read: its entry is then simply short.
    FILE* f = fopen((e.path() / "stat").c_str(), "r");
    if (!f) continue;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    std::string stat(buf, n);
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Proc p;
    p.comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    rest >> p.state >> p.ppid >> p.pgrp;
    all[static_cast<pid_t>(std::stoi(name))] = p;
  }
  return all;
}

std::map<pid_t, Proc> Descendants(pid_t root) {
  std::map<pid_t, Proc> all = Processes(), found;
  std::vector<pid_t> todo = {root};
  while (!todo.empty()) {
    pid_t parent = todo.back();
    todo.pop_back();
    for (const auto& [pid, p] : all)
      if (p.ppid == parent && !found.count(pid)) {
        found[pid] = p;
        todo.push_back(pid);
      }
  }
  return found;
}

bool Alive(pid_t pid) {
  std::map<pid_t, Proc> all = Processes();
  auto it = all.find(pid);
  return it != all.end() && it->second.state != 'Z';
}

// Starts papyrine in a process group of its own, as a shell starts a job, with the
// handled signals at their defaults whatever ours are.
pid_t StartPapyrine(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& env,
                    const std::string& err_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<std::string> envs;
  for (char** e = environ; *e; e++) envs.push_back(*e);
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<char*> args, envp;
  std::vector<std::string> words = argv;
  for (std::string& a : words) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string old = fs::current_path().string();
  fs::current_path(cwd);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
  fs::current_path(old);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

class OutsideSignals : public ::testing::TestWithParam<int> {};

// A signal to papyrine's process group, as a terminal sends Ctrl-C or a hang-up, or
// as a job control sends SIGTERM: inkcast, timeout and LaTeX run in groups of their
// own, and papyrine must end them and remove its temporary files before it dies
// of the signal.
TEST_P(OutsideSignals, ASignalWhileLatexRendersEndsEveryProgramAndLeavesNothing) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  const int sig = GetParam();
  std::string dir = MakeTempDir("papyrine-signal-");
  std::string doc = dir + "/doc", tmp = dir + "/tmp", work = dir + "/work";
  for (const std::string& d : {doc, tmp, work}) fs::create_directories(d);
  WriteFile(doc + "/doc.tex",
            "\\documentclass{article}\n\\begin{document}\nA $x \\loop\\iftrue\\repeat$ b.\n\\end{document}\n");
  // The limit lies far beyond the hang guards below: only the signal can end LaTeX.
  pid_t pid = StartPapyrine({PAPYRINE_BIN, "-M12", "-T", tmp, "doc.tex"}, doc,
                            {"PAPYRINE_TIME_LIMIT=600", "TMPDIR=" + work}, dir + "/err");
  ASSERT_GT(pid, 0);

  std::map<pid_t, Proc> started;
  auto latex_pid = [&]() -> pid_t {
    started = Descendants(pid);
    for (const auto& [p, proc] : started)
      if (proc.comm == "latex" || proc.comm == "pdftex") return p;
    return 0;
  };
  // A LaTeX that is still there a moment after it was seen is the one typesetting
  // the loop, not a short run that asks it its version.
  auto latex_runs = [&] {
    pid_t seen = latex_pid();
    if (seen == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return latex_pid() == seen;
  };
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool running = false;
  while (!(running = latex_runs()) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!running) {
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    FAIL() << "LaTeX never started: " << ReadFile(dir + "/err");
  }
  std::set<pid_t> groups;
  for (const auto& [p, proc] : started)
    if (proc.pgrp != pid) groups.insert(proc.pgrp);
  EXPECT_FALSE(groups.empty()) << "the outside programs share papyrine's group";

  ASSERT_EQ(kill(-pid, sig), 0);
  int status = 0;
  pid_t done = 0;
  give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done != pid) {
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "papyrine did not end on signal " << sig;
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;

  // Whatever papyrine started is gone; an orphan would run until the 600 s limit.
  give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto any_left = [&] {
    for (const auto& [p, proc] : started)
      if (Alive(p)) return true;
    for (pid_t g : groups)
      if (kill(-g, 0) == 0) return true;
    return false;
  };
  while (any_left() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const auto& [p, proc] : started) {
    EXPECT_FALSE(Alive(p)) << proc.comm << " (process " << p << ") outlived papyrine";
    if (Alive(p)) kill(p, SIGKILL);
  }
  for (pid_t g : groups) {
    EXPECT_TRUE(kill(-g, 0) == -1 && errno == ESRCH) << "process group " << g << " still has members";
    kill(-g, SIGKILL);
  }
  EXPECT_EQ(Names(tmp), std::vector<std::string>{}) << "left in the -T folder";
  EXPECT_EQ(Names(work), std::vector<std::string>{}) << "left in inkcast's TMPDIR";
  EXPECT_EQ(Names(doc), std::vector<std::string>{"doc.tex"}) << "the RTF under its temporary name stayed";
  if (!HasFailure()) RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, OutsideSignals, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const ::testing::TestParamInfo<int>& info) {
      return std::string(info.param == SIGINT ? "SIGINT" : info.param == SIGTERM ? "SIGTERM" : "SIGHUP");
    });

constexpr const char* kCouldNotRender = "could not be rendered as a picture; it is written as text";

// Five inline formulas and a display under a preamble LaTeX cannot get through: the
// first formula's run shows it, and the others fall back at once.
TEST(BitmapBudget, APreambleLatexCannotGetThroughCostsOneRun) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  const struct {
    const char* name;
    const char* preamble;
    size_t time_outs;
  } cases[] = {
      {"loops at the start of the document", "\\AtBeginDocument{\\loop\\iftrue\\repeat}\n", 1},
      {"loads a package that does not exist", "\\usepackage{no-such-package-anywhere}\n", 0},
  };
  for (const auto& c : cases) {
    std::string dir = MakeTempDir("papyrine-budget-");
    WriteFile(dir + "/doc.tex", std::string("\\documentclass{article}\n") + c.preamble +
                                    "\\begin{document}\n"
                                    "One $a$, two $b$, three $c$, four $d$, five $e$.\n"
                                    "\\[ f = g \\]\n"
                                    "\\end{document}\n");
    // From level 2 on every run's command line and every fallback is printed.
    RunResult r = RunProgram({PAPYRINE_BIN, "-d2", "-M12", "doc.tex"}, "", 300, dir, {"PAPYRINE_TIME_LIMIT=2"});
    ASSERT_TRUE(r.exited && !r.timed_out) << c.name;
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(Count(r.err, "cmd = <"), 1u) << c.name << r.err;
    EXPECT_EQ(Count(r.err, "took longer than"), c.time_outs) << c.name << r.err;
    EXPECT_EQ(Count(r.err, "LaTeX cannot get through the preamble of the document"), 1u) << c.name << r.err;
    EXPECT_EQ(Count(r.err, kCouldNotRender), 6u) << c.name << r.err;
    std::string rtf = ReadFile(dir + "/doc.rtf");
    EXPECT_EQ(CheckRtf(rtf), "") << c.name;
    EXPECT_EQ(rtf.find("\\pict"), std::string::npos) << c.name;
    EXPECT_TRUE(InOrder(rtf, {"{\\i a}", "{\\i e}", "{\\i f}"})) << c.name;
    EXPECT_TRUE(Names(dir) == std::vector<std::string>({"doc.rtf", "doc.tex"})) << c.name;
    if (!HasFailure()) RemoveTree(dir);
  }
}

// Formulas that loop each on their own: the time they take together is bounded by
// the budget, the rest fall back with one warning, and a good formula after them too.
TEST(BitmapBudget, FailingFormulasStopAtTheDocumentsBudget) {
  SKIP_OR_FAIL_WITHOUT(HaveTex(), "TeX");
  std::string dir = MakeTempDir("papyrine-budget-");
  std::string body;
  for (int i = 0; i < 8; i++) body += "$x_" + std::to_string(i) + " \\loop\\iftrue\\repeat$ ";
  WriteFile(dir + "/doc.tex", "\\documentclass{article}\n\\begin{document}\n" + body + "$y$\n\\end{document}\n");
  RunResult r = RunProgram({PAPYRINE_BIN, "-d2", "-M12", "doc.tex"}, "", 300, dir,
                           {"PAPYRINE_TIME_LIMIT=4", "PAPYRINE_BITMAP_BUDGET=12"});
  ASSERT_TRUE(r.exited && !r.timed_out);
  EXPECT_EQ(r.status, 0) << r.err;
  // Each failed run takes the whole limit of four seconds, so the budget allows three
  // at most. (A limit of a second is too short for LaTeX to get through the preamble
  // on a busy machine, which would make the first time-out look like the preamble's.)
  size_t runs = Count(r.err, "cmd = <");
  EXPECT_GE(runs, 1u) << r.err;
  EXPECT_LE(runs, 3u) << r.err;
  EXPECT_EQ(Count(r.err, "took longer than"), runs) << r.err;
  EXPECT_EQ(Count(r.err, "LaTeX bitmaps have failed for 12 seconds in this document"), 1u) << r.err;
  EXPECT_EQ(Count(r.err, kCouldNotRender), 9u) << r.err;
  EXPECT_EQ(Count(r.err, "LaTeX cannot get through the preamble"), 0u) << r.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(rtf.find("\\pict"), std::string::npos);
  if (!HasFailure()) RemoveTree(dir);
}

}  // namespace
