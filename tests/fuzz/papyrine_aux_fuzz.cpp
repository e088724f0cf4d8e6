// libFuzzer target for the readers of LaTeX's side files: the input is a document,
// its .aux and its .bbl, separated by the byte 0x1E; a part the input does not reach
// is an absent file. The RTF must come out complete and balanced (see fuzz_run.h).
// Seeds: tests/fuzz/corpus/aux; dictionary: tests/fuzz/papyrine.dict.

#include <cstddef>
#include <cstdint>

#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string parts[3];
  int last = 0;
  for (size_t k = 0; k < size; k++) {
    if (data[k] == 0x1e && last < 2)
      last++;
    else
      parts[last].push_back(static_cast<char>(data[k]));
  }
  const char* names[] = {"/doc.tex", "/doc.aux", "/doc.bbl"};
  fuzz::Scratch scratch;
  // A part the input does not reach is an absent file.
  for (int i = 0; i <= last; i++) fuzz::Write(scratch.dir() + names[i], parts[i].data(), parts[i].size());
  fuzz::ConvertAndCheck(scratch.dir());
  return 0;
}
