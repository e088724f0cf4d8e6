/*
 * Runs a program as a child process and collects how it ended and what it wrote, with small file
 * and path helpers beside it. RunProgram keeps the child's input, output and errors in files in a
 * fresh temporary directory, so a child that writes a lot can't block on a full pipe while the
 * parent polls for its end. The environment and argument arrays are built before fork, which
 * leaves the child little to do before exec. The directory is removed once its files have been
 * read back.
 */
#include "run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string MakeTempDir(const std::string& prefix) {
  std::string base = std::filesystem::temp_directory_path().string() + "/" + prefix + "XXXXXX";
  // mkdtemp replaces the six X's in place, so it gets a writable, null-terminated copy.
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return "";
  return std::string(buf.data());
}

void RemoveTree(const std::string& dir) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

std::string FindProgram(const std::string& name) {
  const char* path = getenv("PATH");
  if (!path) return "";
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    // An empty PATH piece means the current directory: "/bin::/usr/bin" tries "./name" second.
    std::string p = (dir.empty() ? "." : dir) + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

bool ToolsRequired() {
  const char* v = getenv("PAPYRINE_REQUIRE_TOOLS");
  return v && std::string(v) == "1";
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::string& stdin_data, double timeout_seconds,
                     const std::string& cwd, const std::vector<std::string>& extra_env) {
  RunResult r;
  std::string dir = MakeTempDir("papyrine-run-");
  std::string in_path = dir + "/stdin", out_path = dir + "/stdout", err_path = dir + "/stderr";
  WriteFile(in_path, stdin_data);

  std::vector<std::string> env_store;
  // An entry of extra_env replaces ours of the same name (a program reads the first).
  auto replaced = [&](const std::string& entry) {
    // The name keeps its '=', so "PATH=" matches another PATH entry but not "PATHEXT=".
    std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& e : extra_env)
      if (e.compare(0, name.size(), name) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; e++)
    if (!replaced(*e)) env_store.emplace_back(*e);
  for (const std::string& e : extra_env) env_store.push_back(e);
  // No test keeps bitmaps in the user's cache: a test that wants a cache names its own.
  bool cache_named = false;
  for (const std::string& e : env_store) cache_named = cache_named || e.starts_with("PAPYRINE_CACHE=");
  if (!cache_named) env_store.emplace_back("PAPYRINE_CACHE=off");
  // The pointers are taken after the last push_back, which could otherwise move the strings.
  std::vector<char*> envp;
  for (std::string& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // A process group of its own lets the timeout kill the child's descendants in that group too.
    setpgid(0, 0);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (argp[0] && strchr(argp[0], '/'))
      execve(argp[0], argp.data(), envp.data());
    else
      execvpe(argp[0], argp.data(), envp.data());
    // Reached when exec fails; _exit leaves alone the stdio buffers copied from the parent.
    _exit(127);
  }
  auto start = std::chrono::steady_clock::now();
  int wstatus = 0;
  for (;;) {
    pid_t w = waitpid(pid, &wstatus, WNOHANG);
    if (w == pid) break;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (elapsed > timeout_seconds) {
      r.timed_out = true;
      kill(-pid, SIGKILL);
      // Covers a child that has not yet reached setpgid, when no group has its number.
      kill(pid, SIGKILL);
      // Reaps the child; one ended by SIGKILL is then reported with that signal as well as
      // timed_out.
      waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wstatus)) {
    r.exited = true;
    r.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    r.signal = WTERMSIG(wstatus);
  }
  r.out = ReadFile(out_path);
  r.err = ReadFile(err_path);
  RemoveTree(dir);
  return r;
}
