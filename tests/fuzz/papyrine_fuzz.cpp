// libFuzzer target: every input is a whole document, converted by the real driver
// with formulas in both text forms;
// the RTF must come out complete and balanced (see fuzz_run.h).
// Seeds: tests/fuzz/corpus/doc; dictionary: tests/fuzz/papyrine.dict.

#include <cstddef>
#include <cstdint>

#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dir = fuzz::Dir();
  fuzz::Write(dir + "/doc.tex", reinterpret_cast<const char*>(data), size);
  unlink((dir + "/doc.aux").c_str());
  unlink((dir + "/doc.bbl").c_str());
  // Every formula both as RTF fields and as Office Math, so that both readers of
  // formulas see the input (bitmaps would need TeX).
  fuzz::ConvertAndCheck({"-M99"});
  return 0;
}
