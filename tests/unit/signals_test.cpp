// A signal that ends the run ends the outside programs (with their own children)
// and removes the temporary files first, then the program dies of that signal.
// Each case runs in a child process of the test, which the signal ends.

#include "base/signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "graphics/outside.h"
#include "run.h"
#include "test_env.h"

namespace {

// Processes of the group that still run; one that has ended but waits for its new
// parent to collect it does not count.
int LiveMembers(pid_t group) {
  int live = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    FILE* f = fopen((e.path() / "stat").c_str(), "r");
    if (!f) continue;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    std::string stat(buf, n);
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group && state != 'Z')
      live++;
  }
  return live;
}

// Waits for pid (a hang guard, not a measurement); true when it ended.
bool WaitFor(pid_t pid, int* status) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

TEST(SignalCleanup, EndsTheOutsideProgramsAndRemovesTheTemporaryFiles) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    std::string dir = MakeTempDir("papyrine-signal-");
    std::string tmp = dir + "/tmp";
    std::filesystem::create_directories(tmp);
    std::string pids = dir + "/pids";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(sig, SIG_DFL);
      RtfCapture env;
      InstallSignalCleanup();
      g_tmp_path = tmp;
      bool made = MakeTempFile("pyr-", ".tex").has_value();
      TempFile png(tmp + "/pyr-1.png");
      WriteFile(png.path(), "x");
      std::string rtf = tmp + "/.doc.rtf.abc123";
      WriteFile(rtf, "{\\rtf1");
      SetRtfTempForSignal(rtf);
      // The program's own child (in its group) would outlive it if only the
      // program were ended.
      RunOutsideProgram({"sh", "-c", "sleep 600 & echo $! $$ >\"$0.new\" && mv \"$0.new\" \"$0\"; wait", pids}, 600,
                        "loop.tex");
      _exit(made ? 90 : 91);
    }
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!FileExists(pids) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int sleeper = 0, group = 0;
    FILE* f = fopen(pids.c_str(), "r");
    ASSERT_TRUE(f != nullptr) << "the outside program never started";
    EXPECT_EQ(fscanf(f, "%d %d", &sleeper, &group), 2);
    fclose(f);
    ASSERT_GT(group, 0);
    EXPECT_NE(getpgid(sleeper), getpgid(child)) << "the outside program shares our group";

    ASSERT_EQ(kill(child, sig), 0);
    int status = 0;
    ASSERT_TRUE(WaitFor(child, &status)) << "signal " << sig << " did not end the run";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ", status " << status;
    // The handler waited for the program and killed what was left of its group,
    // which may take the system a moment to carry out.
    for (int i = 0; i < 500 && LiveMembers(group) > 0; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(LiveMembers(group), 0) << "a process of the outside program's group outlived the run (signal " << sig
                                     << ")";
    kill(-group, SIGKILL);
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "signal " << sig;
    RemoveTree(dir);
  }
}

// A job started with the signal ignored (nohup, a background job of a script)
// keeps it ignored.
TEST(SignalCleanup, AnIgnoredSignalStaysIgnored) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGHUP, SIG_IGN);
    InstallSignalCleanup();
    raise(SIGHUP);
    _exit(7);
  }
  int status = 0;
  ASSERT_TRUE(WaitFor(child, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

}  // namespace
