// Commands that direct.cfg maps to a fixed piece of RTF. A value is written as
// it stands except for font references: *Name* becomes the number of the font
// whose RTF name is Name, and ** a single star.

#include "engine/direct.h"

#include <cstdlib>

#include "base/globals.h"
#include "base/output.h"
#include "config/cfg.h"
#include "engine/convert.h"
#include "text/fonts.h"

namespace {
constexpr size_t kMaxName = 100;
}

int WriteFontName(const std::string& value, size_t* pos, std::string& out) {
  size_t i = *pos;
  if (i < value.size() && value[i] == '*') {
    out.push_back('*');
    return 1;
  }
  size_t end = value.find('*', i);
  if (end == std::string::npos || end - i > kMaxName) {
    // There is no sensible RTF for a broken value, so the run stops here, with the
    // RTF written so far closed like that of any other fatal error.
    std::fprintf(stderr, "\n%s: ERROR: Invalid fontname in direct command", progname.c_str());
    EndRun(1);
  }
  out += FormatString("%u", static_cast<unsigned>(RtfFontNumber(value.substr(i, end - i))));
  *pos = end;
  return 1;
}

std::string ExpandDirectValue(const std::string& value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (size_t i = 0; i < value.size(); i++) {
    if (value[i] != '*') {
      out.push_back(value[i]);
      continue;
    }
    ++i;
    WriteFontName(value, &i, out);
  }
  return out;
}

int TryDirectConvert(const std::string& name, FILE*) {
  if (name.size() >= kMaxName) {
    diagnostics(1, "Command %s is too long (failed in TryDirectConvert)", name.c_str());
    return 0;
  }
  std::string key = "\\" + name;
  std::optional<std::string> value = SearchRtfCmd(key, CONFIG_DIRECT);
  if (!value) return 0;
  diagnostics(4, "Directly converting %s to %s", key.c_str(), value->c_str());
  // These commands are characters: like a letter, they begin a paragraph.
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  // Written in one piece, so that the font tracker sees each control word
  // whole (the \f of a font reference above all).
  std::string rtf = ExpandDirectValue(*value);
  WriteRtfText(rtf.data(), rtf.size());
  return 1;
}
