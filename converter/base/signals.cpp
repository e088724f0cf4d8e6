// The handler of the signals that end a run. It only reads the lists (which change
// with the signals held back) and makes calls that are safe in a signal handler:
// kill, waitpid, nanosleep, unlink, sigaction, sigprocmask and raise, and for a folder
// open, getdents64, unlinkat, close and rmdir.

#include "base/signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

std::vector<std::string> temp_files;
std::vector<std::string> temp_folders;
std::string rtf_temp;
std::vector<pid_t> groups;

sigset_t HandledSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

// A folder of temporary files with what is in it (files only), with the calls that
// are safe in a signal handler.
void EmptyAndRemove(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    alignas(8) static char buf[8192];
    for (;;) {
      long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
        unsigned short length;
        memcpy(&length, buf + at + 16, sizeof length);
        const char* name = buf + at + 19;
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) unlinkat(fd, name, 0);
        if (length == 0) break;
        at += length;
      }
    }
    close(fd);
  }
  rmdir(path);
}

// Whether the group's leader has ended (or is not ours to wait for).
bool LeaderEnded(pid_t leader) {
  int status = 0;
  pid_t r = waitpid(leader, &status, WNOHANG);
  return r == leader || (r < 0 && errno != EINTR);
}

void EndRun(int sig) {
  for (pid_t group : groups) kill(-group, SIGTERM);
  // A moment for each program to end its own children and remove its files, as
  // inkcast does on SIGTERM; whatever is left of the group is then killed.
  for (pid_t group : groups) {
    for (int i = 0; i < 300 && !LeaderEnded(group); i++) {
      struct timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    kill(-group, SIGKILL);
  }
  for (const std::string& path : temp_files) unlink(path.c_str());
  if (!rtf_temp.empty()) unlink(rtf_temp.c_str());
  for (const std::string& path : temp_folders) EmptyAndRemove(path.c_str());

  // Die of the signal itself, so that the caller sees what ended the run.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);
}

}  // namespace

void InstallSignalCleanup() {
  struct sigaction sa = {};
  sa.sa_handler = EndRun;
  sa.sa_mask = HandledSet();
  for (int sig : kSignals) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

SignalsHeld::SignalsHeld() {
  sigset_t set = HandledSet();
  sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

void RemoveOnSignal(const std::string& path) {
  SignalsHeld held;
  if (std::find(temp_files.begin(), temp_files.end(), path) == temp_files.end()) temp_files.push_back(path);
}

void ForgetOnSignal(const std::string& path) {
  SignalsHeld held;
  temp_files.erase(std::remove(temp_files.begin(), temp_files.end(), path), temp_files.end());
}

void RemoveFolderOnSignal(const std::string& path) {
  SignalsHeld held;
  temp_folders.push_back(path);
}

void ForgetFolderOnSignal(const std::string& path) {
  SignalsHeld held;
  temp_folders.erase(std::remove(temp_folders.begin(), temp_folders.end(), path), temp_folders.end());
}

void SetRtfTempForSignal(const std::string& path) {
  SignalsHeld held;
  rtf_temp = path;
}

void EndGroupOnSignal(pid_t group) {
  SignalsHeld held;
  groups.push_back(group);
}

void ForgetGroupOnSignal(pid_t group) {
  SignalsHeld held;
  groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
}
