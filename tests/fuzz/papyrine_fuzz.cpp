// libFuzzer target: every input is a whole document, converted by the real driver
// with formulas in both text forms;
// the RTF must come out complete and balanced (see fuzz_run.h).
// Seeds: tests/fuzz/corpus/doc; dictionary: tests/fuzz/papyrine.dict.
// Built a second time as papyrine_verbose_fuzz, at the default verbosity and with the
// warnings copied into the RTF, so that every message is formatted and written there
// too (run it with -close_fd_mask=2: the messages themselves are not wanted).

#include <cstddef>
#include <cstdint>

#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::Write(scratch.dir() + "/doc.tex", reinterpret_cast<const char*>(data), size);
  // Every formula both as RTF fields and as Office Math, so that both readers of
  // formulas see the input (bitmaps would need TeX).
#ifdef FUZZ_VERBOSE
  fuzz::ConvertAndCheck(scratch.dir(), {"-M99", "-d1", "-W"});
#else
  fuzz::ConvertAndCheck(scratch.dir(), {"-M99"});
#endif
  return 0;
}
