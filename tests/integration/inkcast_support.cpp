/*
 * Runs a program as a child with chosen streams, environment and working directory, and supplies
 * the temporary directories, file access and PNG decoding that tests use to inspect the outcome.
 * Both ways of starting a child go through Spawn: RunChild sends the output to files in a TempDir,
 * polls until exit or deadline, then reads them back, while StartChild discards output and hands
 * the pid over. Failures in setting up raise std::runtime_error, whereas unreadable files and
 * undecodable images come back as nullopt.
 */
#include "inkcast_support.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace inktest {
namespace {

// Inherited entries whose name is overridden are dropped first, so the child sees one value: an
// inherited PATH plus an override {"PATH", "/x"} leaves just PATH=/x.
std::vector<std::string> BuildEnvironment(const ChildOptions& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [k, v] : options.env) replaced = replaced || k == name;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [k, v] : options.env) env.push_back(k + "=" + v);
  return env;
}

// The pointers borrow the strings' storage, so the vector must stay alive and unchanged until the
// spawn call has returned.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// stdin_write stays -1 once the input has been sent; otherwise the holder must close it.
struct Spawned {
  pid_t pid = -1;
  int stdin_write = -1;
};

Spawned Spawn(const std::vector<std::string>& argv, const ChildOptions& options, const std::string& out_path,
              const std::string& err_path) {
  int in_pipe[2];
  if (pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_addclose(&actions, in_pipe[0]);
  // If the child kept its own copy of the write end, it would never see end of file on standard
  // input.
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  if (options.stdout_read_only) {
    // The read-only open has no O_CREAT, so the file must exist beforehand.
    WriteFile(out_path, "");
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_RDONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string old_cwd;
  // The spawned child inherits the directory, so the whole test process moves there briefly and
  // returns after the spawn.
  if (!options.cwd.empty()) {
    old_cwd = std::filesystem::current_path().string();
    std::filesystem::current_path(options.cwd);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's pid its group id, which is what lets kill(-pid) reach its
  // descendants too.
  posix_spawnattr_setpgroup(&attr, 0);

  std::vector<std::string> args = argv;
  std::vector<std::string> env = BuildEnvironment(options);
  std::vector<char*> argp = Pointers(args), envp = Pointers(env);
  // Search PATH as the child will see it.
  std::string program = argv.at(0);
  // posix_spawn does no PATH search of its own; a name containing a slash is used as given.
  if (program.find('/') == std::string::npos) {
    for (const std::string& e : env)
      if (e.rfind("PATH=", 0) == 0) {
        std::stringstream dirs(e.substr(5));
        std::string dir;
        while (std::getline(dirs, dir, ':'))
          if (access((dir + "/" + program).c_str(), X_OK) == 0) {
            program = dir + "/" + program;
            break;
          }
      }
  }
  Spawned s;
  int rc = posix_spawn(&s.pid, program.c_str(), &actions, &attr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (!old_cwd.empty()) std::filesystem::current_path(old_cwd);
  close(in_pipe[0]);
  // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
  if (rc != 0) {
    close(in_pipe[1]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  s.stdin_write = in_pipe[1];
  if (options.input) {
    // Small inputs only: written before waiting, then the pipe is closed.
    signal(SIGPIPE, SIG_IGN);
    const std::string& data = *options.input;
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = write(s.stdin_write, data.data() + done, data.size() - done);
      // A child that exits without reading makes the write fail; the remaining input is dropped
      // and the run goes on.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    close(s.stdin_write);
    s.stdin_write = -1;
  }
  return s;
}

}  // namespace

// Output goes to files and not pipes, so a child that writes a lot cannot block on a full pipe
// while this loop only polls.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  TempDir io;
  Spawned s = Spawn(argv, options, io / "out", io / "err");
  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.watchdog_seconds);
  int wstatus = 0;
  for (;;) {
    pid_t done = waitpid(s.pid, &wstatus, WNOHANG);
    if (done == s.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result.hung = true;
      kill(-s.pid, SIGKILL);
      // Reaps the killed child, so no zombie remains.
      waitpid(s.pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (s.stdin_write >= 0) close(s.stdin_write);
  // A child ended by a signal or the watchdog keeps status -1.
  if (!result.hung && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.out = ReadFile(io / "out").value_or("");
  result.err = ReadFile(io / "err").value_or("");
  return result;
}

// No watchdog applies here, and the caller must reap the pid with waitpid.
pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  ChildOptions quiet = options;
  // The caller keeps no pipe end; an empty input is closed at once.
  if (!quiet.input) quiet.input = std::string();
  Spawned s = Spawn(argv, quiet, "/dev/null", "/dev/null");
  return s.pid;
}

// mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer. An empty
// TMPDIR counts as unset.
TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rastel-test.XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// An empty file gives "", distinct from nullopt for one that cannot be opened.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Directories count as well; a dangling symbolic link does not, since stat follows links.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::optional<DecodedPng> DecodePng(const std::string& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  DecodedPng d;
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  d.color = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  // Must precede PNG_IMAGE_SIZE, which depends on the format: 100 x 50 pixels take 5000 bytes in
  // grey, 15000 in RGB.
  image.format = d.color ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  d.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return d;
}

// Consults the test process's own PATH, whereas Spawn searches the child's.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace inktest
