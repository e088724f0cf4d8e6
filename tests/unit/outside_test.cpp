// Outside programs: no shell, names passed whole, a time limit that ends the
// whole process group, and temporary files that are unique and removed.

#include "graphics/outside.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "graphics/latexbitmap.h"
#include "run.h"
#include "test_env.h"

namespace {

// Passes each awkward name as one element of the argument list, so success means that touch made a
// file with exactly that name.
TEST(Outside, ArgumentsReachTheProgramUnchanged) {
  RtfCapture env;
  std::string dir = MakeTempDir("papyrine-args-");
  // A shell would expand, split or run any of these.
  const std::string names[] = {"a b.txt", "it's \"q\".txt", "$(touch pwned).txt", "`id`;x|y&.txt", "-n.txt"};
  for (const std::string& n : names) {
    OutsideRun run = RunOutsideProgram({"touch", "--", dir + "/" + n}, 10, n);
    EXPECT_TRUE(run.ok()) << n;
    EXPECT_TRUE(FileExists(dir + "/" + n)) << n;
  }
  // Had a shell run the command substitution, its file would land in the working directory, so
  // that place is checked as well as the temporary one.
  EXPECT_FALSE(FileExists("pwned"));
  EXPECT_FALSE(FileExists(dir + "/pwned"));
  RemoveTree(dir);
}

TEST(Outside, FailuresAndMissingProgramsAreWarnedAbout) {
  RtfCapture env;
  struct Case {
    std::vector<std::string> argv;
    bool started;
    // The exit status, or -1 both for a program that never started and for one ended by a signal;
    // started tells the two apart.
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"no-such-program-here", "x"}, false, -1, "Cannot run no-such-program-here for <fig.eps>"},
      {{"false"}, true, 1, "false failed on <fig.eps> (exit status 1)"},
      {{"sh", "-c", "kill -9 $$"}, true, -1, "failed on <fig.eps> (ended by signal 9)"},
      {{"true"}, true, 0, ""},
      // What a failing program says comes with the warning, indented; a program
      // that succeeds is not heard.
      {{"sh", "-c", "echo first >&2; echo 'the reason' >&2; exit 3"},
       true,
       3,
       "sh failed on <fig.eps> (exit status 3)\n    first\n    the reason"},
      {{"sh", "-c", "echo chatter >&2"}, true, 0, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    OutsideRun run = RunOutsideProgram(c.argv, 10, "fig.eps");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(run.started, c.started) << c.argv[0];
    EXPECT_EQ(run.status, c.status) << c.argv[0];
    EXPECT_EQ(run.ok(), c.status == 0) << c.argv[0];
    // A failure need only contain its message, but a success must leave standard error wholly
    // empty, which is how the "chatter" case shows that output is dropped.
    if (*c.message)
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    else
      EXPECT_EQ(err, "");
  }
}

TEST(Outside, TimeLimitEndsTheProgramAndItsChildren) {
  RtfCapture env;
  std::string dir = MakeTempDir("papyrine-limit-");
  // Reaches the shell as $0, since the first argument after the script of sh -c takes that place.
  std::string marker = dir + "/late";
  auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStderr();
  // The child of the shell would create the marker if it outlived the limit.
  OutsideRun run = RunOutsideProgram({"sh", "-c", "(sleep 3; touch \"$0\") & sleep 30", marker}, 1, "loop.tex");
  std::string err = testing::internal::GetCapturedStderr();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(run.started);
  EXPECT_TRUE(run.timed_out);
  EXPECT_FALSE(run.ok());
  // Well above the limit of 1 second and well below the 30 seconds the shell sleeps, so a slow
  // machine passes but a call that waited for the shell does not.
  EXPECT_LT(seconds, 10);
  EXPECT_NE(err.find("sh took longer than 1 seconds on <loop.tex> and was stopped"), std::string::npos) << err;
  // The child would write 3 seconds after its start. Without this wait the next check could pass
  // while the child was still asleep.
  sleep(4);
  EXPECT_FALSE(FileExists(marker)) << "a child of the program outlived the time limit";
  RemoveTree(dir);
}

TEST(Outside, TimeLimitSetting) {
  struct Case {
    const char* value;
    int seconds;
  };
  // Unset, zero, negative, non-numeric and very large values all give 60. Trailing text spoils the
  // whole value: "7s" is 60, not 7.
  const Case cases[] = {{nullptr, 60}, {"5", 5}, {"0", 60}, {"-3", 60}, {"abc", 60}, {"7s", 60}, {"999999", 60}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("PAPYRINE_TIME_LIMIT", c.value, 1);
    else
      unsetenv("PAPYRINE_TIME_LIMIT");
    EXPECT_EQ(OutsideTimeLimit(), c.seconds) << (c.value ? c.value : "unset");
  }
  // The environment belongs to the whole process, so a value left here would reach later tests.
  unsetenv("PAPYRINE_TIME_LIMIT");
}

TEST(Outside, TemporaryFilesAreUniqueAndRemoved) {
  RtfCapture env;
  std::string dir = MakeTempDir("papyrine-tmp-");
  g_tmp_path = dir;
  std::string first, second;
  {
    std::optional<std::string> a = MakeTempFile("pyr-", ".tex");
    std::optional<std::string> b = MakeTempFile("pyr-", ".tex");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    for (const std::string* p : {&*a, &*b}) {
      EXPECT_EQ(p->rfind(dir + "/pyr-", 0), 0u) << *p;
      EXPECT_EQ(p->substr(p->size() - 4), ".tex");
      EXPECT_TRUE(FileExists(*p));
    }
    // The TempFile objects remove the files when this block ends; the paths are copied out first
    // so that their absence can be checked afterwards.
    TempFile ta(*a), tb(*b);
    first = ta.path();
    second = tb.path();
  }
  EXPECT_FALSE(FileExists(first));
  EXPECT_FALSE(FileExists(second));
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  g_tmp_path = dir + "/no/such/dir";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(MakeTempFile("pyr_", ".png").has_value());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot create a temporary file"), std::string::npos);
  RemoveTree(dir);
}

TEST(Outside, NameHelpers) {
  RtfCapture env;
  EXPECT_EQ(strdup_new_extension("figs/plot.tiff", ".tiff", ".png").value_or(""), "figs/plot.png");
  // The name is cut where ".GIF" stands and all after it goes, the second extension included.
  EXPECT_EQ(strdup_new_extension("a.GIF.gif", ".GIF", ".png").value_or(""), "a.png");
  EXPECT_FALSE(strdup_new_extension("plot", ".gif", ".png").has_value());
  g_tmp_path = "/t";
  EXPECT_EQ(strdup_tmp_path(std::string("x.png")).value_or(""), "/t/x.png");
  EXPECT_FALSE(strdup_tmp_path(std::nullopt).has_value());
}

// Every name a program gets is absolute or starts with "./", after the prefix the
// program reads first; what a name looks like to a program plays no part.
TEST(Outside, FileArgumentsAreAbsoluteOrAfterDotSlash) {
  const struct {
    const char* path;
    const char* prefix;
    const char* argument;
  } cases[] = {
      {"%pipe%touch PWNED.eps", "", "./%pipe%touch PWNED.eps"},
      {"-rf.gif", "gif:", "gif:./-rf.gif"},
      {"|touch x.tiff", "tiff:", "tiff:./|touch x.tiff"},
      {"http://example.org/a.svg", "", "./http://example.org/a.svg"},
      {"../figs/a.pdf", "", "./../figs/a.pdf"},
      {"tmp/pyr_ab12.png", "-sOutputFile=", "-sOutputFile=./tmp/pyr_ab12.png"},
      {"./a.eps", "", "./a.eps"},
      {"/tmp/pyr_ab12.png", "png:", "png:/tmp/pyr_ab12.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileArgument(c.path, c.prefix), c.argument) << c.path;
}

// An exit status the caller explains itself gives no warning of ours; what the
// program said stays with the run for the caller's own message.
TEST(Outside, AnExplainedStatusIsLeftToTheCaller) {
  RtfCapture env;
  testing::internal::CaptureStderr();
  OutsideRun run = RunOutsideProgram({"sh", "-c", "echo 'the reason' >&2; exit 3"}, 10, "pyr-1.tex", 3);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(run.status, 3);
  EXPECT_FALSE(run.ok());
  EXPECT_EQ(run.said, "\n    the reason");
  EXPECT_EQ(err, "");
  testing::internal::CaptureStderr();
  run = RunOutsideProgram({"sh", "-c", "exit 4"}, 10, "pyr-1.tex", 3);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("sh failed on <pyr-1.tex> (exit status 4)"), std::string::npos);
}

// The outside program starts with no signal held back, although we hold them back
// while we start it.
TEST(Outside, ProgramsStartWithNoSignalHeldBack) {
  RtfCapture env;
  std::string dir = MakeTempDir("papyrine-mask-");
  std::string file = dir + "/status";
  // cp copies its own status.
  OutsideRun run = RunOutsideProgram({"cp", "/proc/self/status", file}, 10, "mask");
  EXPECT_TRUE(run.ok());
  EXPECT_NE(ReadFile(file).find("\nSigBlk:\t0000000000000000\n"), std::string::npos) << ReadFile(file);
  RemoveTree(dir);
}

TEST(Outside, BitmapTimeBudgetSetting) {
  struct Case {
    const char* budget;
    const char* limit;
    int seconds;
  };
  const Case cases[] = {{nullptr, nullptr, 300}, {"7", nullptr, 7},    {nullptr, "4", 20}, {"0", "4", 20},
                        {"abc", nullptr, 300},   {"-5", nullptr, 300}, {"9s", "2", 10}};
  for (const Case& c : cases) {
    for (auto [name, value] : {std::pair{"PAPYRINE_BITMAP_BUDGET", c.budget}, {"PAPYRINE_TIME_LIMIT", c.limit}}) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    EXPECT_EQ(BitmapTimeBudget(), c.seconds) << (c.budget ? c.budget : "unset") << " " << (c.limit ? c.limit : "unset");
  }
  unsetenv("PAPYRINE_BITMAP_BUDGET");
  unsetenv("PAPYRINE_TIME_LIMIT");
}

}  // namespace

// Programs of a group run at once, and their warnings come in the order of the
// jobs whatever order they end in: the first job waits for a file that only the
// second makes, so it can end only because the second ran beside it.
TEST(Outside, ProgramsRunTogetherAndAreReportedInTheirOrder) {
  RtfCapture env;
  std::string dir = MakeTempDir("papyrine-jobs-");
  std::string flag = dir + "/flag";
  std::vector<OutsideJob> jobs = {
      {{"sh", "-c", "while [ ! -f \"$0\" ]; do sleep 0.02; done; echo first >&2; exit 3", flag}, 20, "one", -1, ""},
      {{"sh", "-c", "touch \"$0\"; echo second >&2; exit 4", flag}, 20, "two", -1, ""},
      {{"sh", "-c", "echo out"}, 20, "three", -1, dir + "/out.txt"},
  };
  std::vector<size_t> done;
  testing::internal::CaptureStderr();
  std::vector<OutsideRun> runs = RunOutsidePrograms(jobs, 2, [&](size_t i, const OutsideRun&) { done.push_back(i); });
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].status, 3);
  EXPECT_FALSE(runs[0].timed_out);
  EXPECT_EQ(runs[1].status, 4);
  EXPECT_TRUE(runs[2].ok());
  EXPECT_EQ(ReadFile(dir + "/out.txt"), "out\n");
  EXPECT_EQ(done, (std::vector<size_t>{0, 1, 2}));
  size_t one = err.find("sh failed on <one> (exit status 3)\n    first");
  size_t two = err.find("sh failed on <two> (exit status 4)\n    second");
  ASSERT_NE(one, std::string::npos) << err;
  ASSERT_NE(two, std::string::npos) << err;
  EXPECT_LT(one, two);
  RemoveTree(dir);
}

TEST(Outside, JobsSetting) {
  struct Case {
    const char* value;
    bool machine;  // the machine's cores
    int jobs;
  } cases[] = {{"3", false, 3}, {"1", false, 1},   {"0", true, 0},
               {"-2", true, 0}, {"many", true, 0}, {nullptr, true, 0}};
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  for (const Case& c : cases) {
    if (c.value)
      setenv("PAPYRINE_JOBS", c.value, 1);
    else
      unsetenv("PAPYRINE_JOBS");
    EXPECT_EQ(OutsideJobs(), c.machine ? static_cast<int>(cores) : c.jobs) << (c.value ? c.value : "unset");
  }
  unsetenv("PAPYRINE_JOBS");
}
