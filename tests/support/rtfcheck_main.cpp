// rtfcheck: the RTF well-formedness checker as a command, for scripts such as the
// acceptance suite. Prints one line per file; exit status 1 when any file is bad.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "rtfcheck.h"

int main(int argc, char** argv) {
  int safety = 0;
  int first = 1;
  if (argc > 2 && strncmp(argv[1], "-Z", 2) == 0) {
    const char* n = argv[1][2] ? argv[1] + 2 : argv[2];
    char* end = nullptr;
    long v = strtol(n, &end, 10);
    if (*end != '\0' || v < -1 || v > 9) {
      fprintf(stderr, "rtfcheck: -Z wants a number from -1 to 9\n");
      return 2;
    }
    safety = static_cast<int>(v);
    first = argv[1][2] ? 2 : 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: rtfcheck [-Z n] file.rtf...\n");
    return 2;
  }
  int bad = 0;
  for (int i = first; i < argc; i++) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      printf("%s: cannot be read\n", argv[i]);
      bad = 1;
      continue;
    }
    std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string problem = CheckRtf(rtf, safety);
    if (problem.empty()) {
      printf("%s: ok\n", argv[i]);
    } else {
      printf("%s: %s\n", argv[i], problem.c_str());
      bad = 1;
    }
  }
  return bad;
}
