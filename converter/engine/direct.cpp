#include "engine/direct.h"

#include "config/cfg.h"
#include "driver/globals.h"
#include "driver/main.h"
#include "text/fonts.h"

namespace {
constexpr size_t kMaxName = 100;
}

std::string ExpandDirectValue(const std::string& value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (size_t i = 0; i < value.size(); i++) {
    if (value[i] != '*') {
      out.push_back(value[i]);
      continue;
    }
    // "**" is a literal star; "*Name*" is the number of the font with that RTF name.
    if (i + 1 < value.size() && value[i + 1] == '*') {
      out.push_back('*');
      i++;
      continue;
    }
    size_t end = value.find('*', i + 1);
    if (end == std::string::npos || end - i - 1 > kMaxName) {
      fprintf(stderr, "\n%s: ERROR: Invalid fontname in direct command", progname.c_str());
      CloseRtfAndExit(1);
    }
    out += FormatString("%u", static_cast<unsigned>(RtfFontNumber(value.substr(i + 1, end - i - 1))));
    i = end;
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
  std::string rtf = ExpandDirectValue(*value);
  WriteRtfText(rtf.data(), rtf.size());
  return 1;
}
