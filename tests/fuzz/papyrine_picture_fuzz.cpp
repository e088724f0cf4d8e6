// libFuzzer target for picture embedding: the input is a file name extension, a line
// feed and the bytes of the picture, which a document includes three times, at its
// own size, at a width and turned, and scaled within a bounding box. The readers of
// PNG, JPEG, EMF, WMF, PICT and EPS headers see every byte; formats that need an
// outside program find none (PATH is emptied), so each input costs no process.
// The RTF must come out complete and balanced (see fuzz_run.h).
// Seeds: tests/fuzz/corpus/picture.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool no_programs = setenv("PATH", "/nonexistent", 1) == 0;
  (void)no_programs;
  std::string ext;
  size_t at = 0;
  for (; at < size && data[at] != '\n' && ext.size() < 8; at++)
    if (isalnum(data[at])) ext.push_back(static_cast<char>(data[at]));
  if (at < size && data[at] == '\n') at++;
  if (ext.empty()) ext = "png";
  fuzz::Scratch scratch;
  std::string name = "pic." + ext;
  fuzz::Write(scratch.dir() + "/" + name, reinterpret_cast<const char*>(data) + at, size - at);
  std::string doc = "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n\\includegraphics{" + name +
                    "}\n\\includegraphics[width=3cm,angle=90]{" + name +
                    "}\n\\includegraphics[scale=0.5,bb=0 0 20 10]{" + name + "}\n\\end{document}\n";
  fuzz::Write(scratch.dir() + "/doc.tex", doc.data(), doc.size());
  fuzz::ConvertAndCheck(scratch.dir(), {"-T", scratch.dir()});
  return 0;
}
