// Outside programs started without a shell and with a time limit, and the
// temporary files that carry pictures to and from them.

#include "graphics/outside.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "base/output.h"
#include "base/signals.h"
#include "base/util.h"
#include "graphics/pictures.h"

// Runs other programs under a time limit and looks after the temporary files exchanged with them.
// RunOutsideProgram spawns the program in its own process group, polls it through WaitUntil, and
// on failure adds the tail of its error output, fetched by LastLines, to the warning. The files
// follow an ownership rule: MakeTempFile creates one and leaves it on disk, and a TempFile that is
// given the path deletes it at the end of its life. The environment declared here is handed on to
// the program unchanged.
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
  // Each step moves start back to the previous line feed. With fewer than 20 lines the search runs
  // out at npos and the whole text is kept.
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

namespace {

// One started program of a group of runs.
struct Running {
  size_t job = 0;
  pid_t pid = 0;
  TempFile said;
  std::chrono::steady_clock::time_point deadline;
  bool stopping = false;  // SIGTERM sent; SIGKILL at the deadline
};

// Starts a job; false (with the run filled in and the warning printed) when it cannot.
bool StartJob(const OutsideJob& job, Running* r, OutsideRun* run) {
  std::vector<char*> args;
  for (const std::string& a : job.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Standard output is not ours to use: the RTF may be going there.
  if (job.output.empty())
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 1, job.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // What the program says goes into a file and is shown with our warning when it
  // fails, instead of running into our own messages.
  if (std::optional<std::string> path = MakeTempFile("pyr_", ".err")) {
    r->said = TempFile(*path);
    posix_spawn_file_actions_addopen(&actions, 2, r->said.path().c_str(), O_WRONLY | O_TRUNC, 0);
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
    diagnostics(1, "Cannot run %s for <%s>: %s", job.argv[0].c_str(), job.what.c_str(), strerror(err));
    return false;
  }
  run->started = true;
  r->pid = pid;
  r->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(job.limit_seconds);
  diagnostics(4, "Started %s (process %d) for <%s>", job.argv[0].c_str(), static_cast<int>(pid), job.what.c_str());
  return true;
}

// What an ended program's run was; status is waitpid's.
void Finished(Running* r, int status, OutsideRun* run) {
  if (run->timed_out) {
    // Whatever the program left running in its group goes too.
    kill(-r->pid, SIGKILL);
    return;
  }
  run->said = r->said.path().empty() ? "" : LastLines(r->said.path());
  if (status != -1 && WIFEXITED(status))
    run->status = WEXITSTATUS(status);
  else
    run->signal = status != -1 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The warnings of a run, said once it is its turn.
void Report(const OutsideJob& job, const OutsideRun& run) {
  if (!run.started) return;
  const char* program = job.argv[0].c_str();
  if (run.timed_out) {
    diagnostics(1, "%s took longer than %d seconds on <%s> and was stopped", program, job.limit_seconds,
                job.what.c_str());
  } else if (run.status >= 0) {
    if (run.status != 0 && run.status == job.explained_status)
      diagnostics(4, "%s ended with status %d on <%s>", program, run.status, job.what.c_str());
    else if (run.status != 0)
      diagnostics(1, "%s failed on <%s> (exit status %d)%s", program, job.what.c_str(), run.status, run.said.c_str());
    else if (!run.said.empty())
      diagnostics(4, "%s said:%s", program, run.said.c_str());
  } else {
    diagnostics(1, "%s failed on <%s> (ended by signal %d)%s", program, job.what.c_str(), run.signal, run.said.c_str());
  }
}

}  // namespace

int OutsideJobs() {
  if (std::optional<int> n = SecondsSetting("PAPYRINE_JOBS", 1024)) return *n;
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores >= 1 ? static_cast<int>(std::min(cores, 1024L)) : 1;
}

std::vector<OutsideRun> RunOutsidePrograms(const std::vector<OutsideJob>& jobs, int parallel,
                                           const std::function<void(size_t, const OutsideRun&)>& done,
                                           const std::function<void(size_t)>& before) {
  std::vector<OutsideRun> runs(jobs.size());
  std::vector<bool> ended(jobs.size(), false);
  std::vector<Running> running;
  if (parallel < 1) parallel = 1;
  size_t next = 0, reported = 0;
  auto pause = std::chrono::milliseconds(1);
  while (reported < jobs.size()) {
    bool changed = false;
    while (next < jobs.size() && static_cast<int>(running.size()) < parallel) {
      Running r;
      r.job = next;
      if (jobs[next].argv.empty() || !StartJob(jobs[next], &r, &runs[next]))
        ended[next] = true;
      else
        running.push_back(std::move(r));
      next++;
      changed = true;
    }
    auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < running.size();) {
      Running& r = running[i];
      int status = 0;
      if (Reaped(r.pid, WNOHANG, &status)) {
        Finished(&r, status, &runs[r.job]);
        ended[r.job] = true;
        running.erase(running.begin() + static_cast<long>(i));
        changed = true;
        continue;
      }
      if (now >= r.deadline) {
        runs[r.job].timed_out = true;
        if (!r.stopping) {
          kill(-r.pid, SIGTERM);
          r.stopping = true;
          r.deadline = now + std::chrono::seconds(2);
        } else {
          kill(-r.pid, SIGKILL);
          while (!Reaped(r.pid, 0, &status)) {
          }
          Finished(&r, status, &runs[r.job]);
          ended[r.job] = true;
          running.erase(running.begin() + static_cast<long>(i));
          changed = true;
          continue;
        }
      }
      i++;
    }
    // Said in the order of the jobs, whatever order they end in, so that the
    // messages (and the warnings -W copies into the RTF) do not depend on timing.
    while (reported < jobs.size() && ended[reported]) {
      if (before) before(reported);
      Report(jobs[reported], runs[reported]);
      if (done) done(reported, runs[reported]);
      reported++;
      changed = true;
    }
    if (reported == jobs.size()) break;
    if (changed) {
      pause = std::chrono::milliseconds(1);
      continue;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  return runs;
}

namespace {

// Whether a step left the file it was to make, and usable.
bool StepMade(const PictureStep& step) {
  if (!step.png) {
    struct stat st;
    return stat(step.target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  }
  std::optional<std::string> bytes = ReadPictureFile(step.target);
  PictureInfo info;
  return bytes && !bytes->empty() && ReadPngInfo(*bytes, step.target, &info);
}

}  // namespace

std::vector<int> RunPictureSteps(const std::vector<const std::vector<PictureStep>*>& conversions, int parallel,
                                 const std::function<void(size_t)>& ended, const std::function<void(size_t)>& about) {
  std::vector<int> made(conversions.size(), 0);
  std::vector<bool> settled(conversions.size(), false);
  for (size_t round = 0;; round++) {
    std::vector<OutsideJob> jobs;
    std::vector<size_t> whose;
    for (size_t c = 0; c < conversions.size(); c++) {
      if (settled[c]) continue;
      if (round >= conversions[c]->size()) {
        settled[c] = true;
        if (ended) ended(c);
        continue;
      }
      jobs.push_back((*conversions[c])[round].job);
      whose.push_back(c);
    }
    if (jobs.empty()) break;
    auto before = [&](size_t j) {
      if (about) about(whose[j]);
    };
    RunOutsidePrograms(
        jobs, parallel,
        [&](size_t j, const OutsideRun& run) {
          size_t c = whose[j];
          const PictureStep& step = (*conversions[c])[round];
          if (run.ok() && StepMade(step)) {
            made[c]++;
            return;
          }
          settled[c] = true;
          if (step.needed) {
            made[c] = -1;
            // A program that did not start or ran out of time has said so already.
            if (run.started && !run.timed_out && !step.failed_warning.empty())
              diagnostics(1, "%s", step.failed_warning.c_str());
          }
          if (ended) ended(c);
        },
        before);
  }
  return made;
}

OutsideRun RunOutsideProgram(const std::vector<std::string>& argv, int limit_seconds, const std::string& what,
                             int explained_status) {
  if (argv.empty()) return OutsideRun();
  return RunOutsidePrograms({OutsideJob{argv, limit_seconds, what, explained_status, ""}}, 1)[0];
}

std::string OwnProgram(const std::string& name) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    // readlink adds no terminating null, so the length it returns sets the end of the string.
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
    // An empty entry in PATH stands for the current directory.
    std::string full = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat st;
    // Directories can carry execute permission too, so the entry must also be a regular file.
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
  // An empty path means that nothing is owned, as after a move.
  if (!path_.empty()) my_unlink(path_);
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) my_unlink(path_);
    path_ = std::move(other.path_);
    // A moved-from string may keep its text; clearing it leaves one object to delete the file.
    other.path_.clear();
  }
  return *this;
}

std::optional<std::string> strdup_new_extension(const std::string& name, const std::string& old_ext,
                                                const std::string& new_ext) {
  // The name is cut at the first place where old_ext occurs and whatever follows is dropped:
  // "fig.eps" with ".eps" and ".png" gives "fig.png".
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

std::string GsOutputFile(const std::string& path, const std::string& page_format) {
  std::string out;
  for (char c : path) {
    out.push_back(c);
    if (c == '%') out.push_back('%');
  }
  return FileArgument(out + page_format, "-sOutputFile=");
}
