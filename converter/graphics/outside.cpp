// Outside programs started without a shell and with a time limit, and the
// temporary files that carry pictures to and from them.

#include "graphics/outside.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "base/output.h"
#include "base/signals.h"
#include "base/util.h"

extern char** environ;

namespace {

// Waits for pid, the leader of its own process group; true when it ended.
bool Reaped(pid_t pid, int options, int* status) {
  // Waited for and struck off the signal handler's list at once: the handler never
  // signals a group whose number the system may already have given again.
  SignalsHeld held;
  pid_t r = waitpid(pid, status, options);
  if (r == pid || (r < 0 && errno != EINTR)) {
    if (r < 0) *status = -1;
    ForgetGroupOnSignal(pid);
    return true;
  }
  return false;
}

// Waits for pid until the deadline; true when it ended (status filled in).
bool WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int* status) {
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    if (Reaped(pid, WNOHANG, status)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(50)) pause *= 2;
  }
}

// The last lines a program wrote (at most 20, each indented), after a line feed;
// empty when it wrote nothing.
std::string LastLines(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    text.append(buf, n);
    // Only the end matters; a chatty program cannot fill our memory.
    if (text.size() > 2 * sizeof buf) text.erase(0, text.size() - sizeof buf);
  }
  fclose(f);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  if (text.empty()) return "";
  size_t start = text.size();
  for (int lines = 0; lines < 20 && start != std::string::npos && start > 0; lines++)
    start = text.rfind('\n', start - 1);
  text = start == std::string::npos ? text : text.substr(start + 1);
  std::string out;
  for (const std::string& line : SplitAt(text, '\n')) out += "\n    " + line;
  return out;
}

}  // namespace

std::optional<int> SecondsSetting(const char* variable, long most) {
  const char* v = getenv(variable);
  if (!v) return std::nullopt;
  char* end = nullptr;
  long n = strtol(v, &end, 10);
  if (end == v || *end != '\0' || n <= 0 || n > most) return std::nullopt;
  return static_cast<int>(n);
}

int OutsideTimeLimit() { return SecondsSetting("PAPYRINE_TIME_LIMIT", 86400).value_or(60); }

std::string FileArgument(const std::string& path, const std::string& prefix) {
  if (path.starts_with('/') || path.starts_with("./")) return prefix + path;
  return prefix + "./" + path;
}

OutsideRun RunOutsideProgram(const std::vector<std::string>& argv, int limit_seconds, const std::string& what,
                             int explained_status) {
  OutsideRun run;
  if (argv.empty()) return run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Standard output is not ours to use: the RTF may be going there.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // What the program says goes into a file and is shown with our warning when it
  // fails, instead of running into our own messages.
  TempFile said;
  if (std::optional<std::string> path = MakeTempFile("pyr_", ".err")) {
    said = TempFile(*path);
    posix_spawn_file_actions_addopen(&actions, 2, said.path().c_str(), O_WRONLY | O_TRUNC, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own, so that a time-out ends the program's children too,
  // and the signals we hold back while starting it are not held back in it.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);

  FlushRtfOutput();
  fflush(stderr);
  pid_t pid = 0;
  int err = 0;
  {
    // A signal that ends our run ends the program too, even one that comes the
    // moment it starts.
    SignalsHeld held;
    err = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    if (err == 0) EndGroupOnSignal(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    diagnostics(1, "Cannot run %s for <%s>: %s", argv[0].c_str(), what.c_str(), strerror(err));
    return run;
  }
  run.started = true;
  diagnostics(4, "Started %s (process %d) for <%s>", argv[0].c_str(), static_cast<int>(pid), what.c_str());

  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  if (!WaitUntil(pid, deadline, &status)) {
    run.timed_out = true;
    kill(-pid, SIGTERM);
    if (!WaitUntil(pid, std::chrono::steady_clock::now() + std::chrono::seconds(2), &status)) {
      kill(-pid, SIGKILL);
      while (!Reaped(pid, 0, &status)) {
      }
    }
    // Whatever the program left running in its group goes too.
    kill(-pid, SIGKILL);
    diagnostics(1, "%s took longer than %d seconds on <%s> and was stopped", argv[0].c_str(), limit_seconds,
                what.c_str());
    return run;
  }
  std::string output = said.path().empty() ? "" : LastLines(said.path());
  run.said = output;
  if (status != -1 && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
    if (run.status != 0 && run.status == explained_status)
      diagnostics(4, "%s ended with status %d on <%s>", argv[0].c_str(), run.status, what.c_str());
    else if (run.status != 0)
      diagnostics(1, "%s failed on <%s> (exit status %d)%s", argv[0].c_str(), what.c_str(), run.status, output.c_str());
    else if (!output.empty())
      diagnostics(4, "%s said:%s", argv[0].c_str(), output.c_str());
  } else {
    diagnostics(1, "%s failed on <%s> (ended by signal %d)%s", argv[0].c_str(), what.c_str(),
                status != -1 && WIFSIGNALED(status) ? WTERMSIG(status) : 0, output.c_str());
  }
  return run;
}

std::string OwnProgram(const std::string& name) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string dir(self, static_cast<size_t>(n));
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos) {
      std::string beside = dir.substr(0, slash + 1) + name;
      if (access(beside.c_str(), X_OK) == 0) return beside;
    }
  }
  return name;
}

bool ProgramOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = getenv("PATH");
  if (!path) return false;
  for (const std::string& dir : SplitAt(path, ':')) {
    std::string full = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::optional<std::string> MakeTempFile(const std::string& prefix, const std::string& suffix) {
  std::string path = getTmpPath() + prefix + "XXXXXX" + suffix;
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  int fd = -1, err = 0;
  {
    SignalsHeld held;
    fd = mkstemps(buf.data(), static_cast<int>(suffix.size()));
    err = errno;
    if (fd >= 0) RemoveOnSignal(buf.data());
  }
  if (fd < 0) {
    diagnostics(1, "Cannot create a temporary file <%s>: %s", path.c_str(), strerror(err));
    return std::nullopt;
  }
  close(fd);
  return std::string(buf.data());
}

TempFile::TempFile(std::string path) : path_(std::move(path)) {
  if (!path_.empty()) RemoveOnSignal(path_);
}

TempFile::~TempFile() {
  if (!path_.empty()) my_unlink(path_);
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) my_unlink(path_);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

std::optional<std::string> strdup_new_extension(const std::string& name, const std::string& old_ext,
                                                const std::string& new_ext) {
  size_t at = name.find(old_ext);
  if (at == std::string::npos) return std::nullopt;
  return name.substr(0, at) + new_ext;
}

std::optional<std::string> strdup_tmp_path(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  return getTmpPath() + *name;
}

void my_unlink(const std::string& path) {
  diagnostics(4, "Removing <%s>", path.c_str());
  unlink(path.c_str());
  ForgetOnSignal(path);
}
