#pragma once
// What the converter fuzz targets share: one conversion by the real driver in a
// private directory for each input, and the check a user would make of its output.
// A fatal error leaves the run through an exception private to the harness, so the
// stack unwinds (no leak, no jump over destructors); the next run starts from
// ResetAllModules().
// A conversion that writes an RTF the checker refuses aborts, which libFuzzer
// reports as a crash together with the input.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/output.h"
#include "driver/main.h"
#include "rtfcheck.h"

namespace fuzz {

struct FatalExit {
  int status;
};

[[noreturn]] inline void LeaveRun(int status) { throw FatalExit{status}; }

// A directory of its own for each input (in $TMPDIR, else /tmp), removed with
// everything in it when the input is done, so that a long run leaves nothing behind.
class Scratch {
 public:
  Scratch() {
    const char* tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/papyrine-fuzz-XXXXXX";
    if (!mkdtemp(t.data())) abort();
    dir_ = t;
  }
  ~Scratch() { Remove(dir_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& dir() const { return dir_; }

  static void Remove(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

 private:
  std::string dir_;
};

inline void Write(const std::string& path, const char* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);
}

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Converts doc.tex in dir (the caller wrote it and any .aux or .bbl beside it), with
// the given options besides, and aborts when the RTF is not a complete, balanced
// document. The verbosity is -d0 unless the options give one.
inline void ConvertAndCheck(const std::string& dir, std::vector<std::string> options = {}) {
  static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  std::string tex = dir + "/doc.tex", rtf = dir + "/doc.rtf";
  unlink(rtf.c_str());
  std::string prog = "papyrine", p = "-P", cfg = CFG_DIR, level = "-d0";
  // The verbosity comes first, so that it holds for what the other options say.
  for (const std::string& o : options)
    if (o.compare(0, 2, "-d") == 0) level = o;
  std::vector<char*> argv = {prog.data(), p.data(), cfg.data(), level.data()};
  for (std::string& o : options)
    if (o.compare(0, 2, "-d") != 0) argv.push_back(o.data());
  argv.push_back(tex.data());
  argv.push_back(nullptr);
  ResetAllModules();
  g_fatal_exit_hook = LeaveRun;
  try {
    papyrine_main(static_cast<int>(argv.size()) - 1, argv.data());
  } catch (const FatalExit&) {
  }
  g_fatal_exit_hook = nullptr;
  if (fRtf && fRtf != stdout && fRtf != stderr) fclose(fRtf);
  fRtf = nullptr;
  struct stat st;
  // The run stops before the output exists only when the input cannot be read.
  if (stat(rtf.c_str(), &st) != 0) return;
  std::string problem = CheckRtf(Read(rtf), 0);
  if (!problem.empty()) {
    fprintf(stderr, "papyrine fuzz: malformed RTF: %s\n", problem.c_str());
    Scratch::Remove(dir);
    abort();
  }
}

}  // namespace fuzz
