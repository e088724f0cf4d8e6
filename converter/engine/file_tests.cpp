#include "engine/file_tests.h"

#include <optional>
#include <string>

#include "base/diagnostics.h"
#include "base/util.h"
#include "defs/packages.h"
#include "engine/convert.h"
#include "input/parser.h"

namespace {
// How many \InputIfFileExists are reading their files now.
int input_depth = 0;
}  // namespace

void ResetFileTests() { input_depth = 0; }

// A file is taken to exist when it lies beside the document or in a folder that
// TEXINPUTS names, under its own name or with ".tex" added, as \input finds it. The
// installation's own tree is not searched, so a test for a system package takes its
// "no" branch; the documents that use these tests mostly ask for their own files.
void CmdIfFileExists(int code) {
  std::string file = getBraceParam();
  std::string yes = getBraceParam();
  std::string no = getBraceParam();
  std::optional<std::string> path = FindLocalFile(file, "");
  if (!path) path = FindLocalFile(file, ".tex");
  diagnostics(4, "CmdIfFileExists <%s> %s", file.c_str(), path ? path->c_str() : "not found");
  if (!path) {
    ConvertString(no);
    return;
  }
  if (code != FILE_TEST_INPUT_IF_EXISTS) {
    ConvertString(yes);
    return;
  }
  // A file that reads itself again stops here, as TeX would run out of input levels.
  constexpr int kMostNested = 16;
  if (input_depth >= kMostNested) {
    diagnostics(1, "\\InputIfFileExists{%s} nested more than %d deep - not read", file.c_str(), kMostNested);
    ConvertString(yes);
    return;
  }
  std::optional<std::string> text = ReadSideFile(*path, true);
  // One text, so that blanks between the branch and the file collapse as TeX's do.
  input_depth++;
  ConvertString(yes + text.value_or(""));
  input_depth--;
}
