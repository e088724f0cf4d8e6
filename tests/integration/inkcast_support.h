// Helpers for the rastel and inkcast suites: child processes, temporary
// directories, files, and PNG decoding.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace inktest {

struct ChildResult {
  int status = -1;    // exit status, or -1 when the child did not exit normally
  bool hung = false;  // killed by the watchdog
  std::string out;    // standard output
  std::string err;    // standard error
};

struct ChildOptions {
  // With a value, standard input carries these bytes and then ends. Without,
  // it is a pipe that stays open and silent: a child that reads it hangs, and
  // the watchdog turns that into a failure instead of a stuck suite.
  std::optional<std::string> input;
  std::vector<std::pair<std::string, std::string>> env;  // added or replaced
  std::string cwd;                                       // empty: ours
  bool stdout_read_only = false;                         // every write to standard output fails
  int watchdog_seconds = 300;
};

// Starts argv[0] (searched on PATH) in a process group of its own and waits.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// Starts a child like RunChild but returns at once; the caller ends it.
pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::optional<std::string> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

struct DecodedPng {
  int width = 0;
  int height = 0;
  bool color = false;
  std::vector<unsigned char> pixels;  // 1 or 3 bytes per pixel, top row first
  int channels() const { return color ? 3 : 1; }
  unsigned char Gray(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes with libpng; nullopt when the bytes are not a PNG.
std::optional<DecodedPng> DecodePng(const std::string& bytes);

// Whether a program of this name is on PATH.
bool OnPath(const std::string& program);

}  // namespace inktest
