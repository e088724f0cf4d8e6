// libFuzzer entry point: every input is converted as a whole document by the real
// driver. A fatal error ends the run through the exit hook, which jumps back here.
// Seeds: tests/fixtures and the examples. Run with -detect_leaks=0, since a run
// left by a fatal error does not unwind.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "driver/globals.h"
#include "driver/main.h"
#include "driver/output.h"

namespace {

jmp_buf escape;
[[noreturn]] void Escape(int) { longjmp(escape, 1); }

std::string Dir() {
  static std::string dir = [] {
    char t[] = "/tmp/papyrine-fuzz-XXXXXX";
    return std::string(mkdtemp(t));
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    if (!freopen("/dev/null", "w", stdout)) return false;
    return true;
  }();
  (void)once;
  std::string tex = Dir() + "/doc.tex";
  FILE* f = fopen(tex.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  ResetAllModules();
  g_fatal_exit_hook = Escape;
  std::string prog = "papyrine", p = "-P", cfg = CFG_DIR, quiet = "-d0";
  char* argv[] = {prog.data(), p.data(), cfg.data(), quiet.data(), tex.data(), nullptr};
  if (setjmp(escape) == 0) papyrine_main(5, argv);
  if (fRtf && fRtf != stdout && fRtf != stderr) fclose(fRtf);
  fRtf = nullptr;
  return 0;
}
