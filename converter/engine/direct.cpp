// Commands that direct.cfg maps to a fixed piece of RTF. A value is written as
// it stands except for font references: *Name* becomes the number of the font
// whose RTF name is Name, and ** a single star.

#include "engine/direct.h"

#include <optional>
#include <unordered_map>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/util.h"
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

namespace {

// What each command name writes (nullopt: direct.cfg has no entry for it), worked out
// once per configuration: the same symbols come back in every formula.
std::unordered_map<std::string, std::optional<std::string>, CommandNameHash, std::equal_to<>> expanded;
unsigned expanded_generation = 0;

const std::optional<std::string>& DirectRtf(const std::string& name) {
  if (expanded_generation != CfgGeneration()) {
    expanded.clear();
    expanded_generation = CfgGeneration();
  }
  auto it = expanded.find(name);
  if (it != expanded.end()) return it->second;
  std::optional<std::string> rtf;
  if (std::optional<std::string> value = SearchRtfCmd("\\" + name, CONFIG_DIRECT)) {
    diagnostics(4, "Directly converting \\%s to %s", name.c_str(), value->c_str());
    rtf = ExpandDirectValue(*value);
  }
  return expanded.emplace(name, std::move(rtf)).first->second;
}

}  // namespace

int TryDirectConvert(const std::string& name, FILE*) {
  if (name.size() >= kMaxName) {
    diagnostics(1, "Command %s is too long (failed in TryDirectConvert)", name.c_str());
    return 0;
  }
  const std::optional<std::string>& rtf = DirectRtf(name);
  if (!rtf) return 0;
  // These commands are characters: like a letter, they begin a paragraph.
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  // Written in one piece, so that the font tracker sees each control word
  // whole (the \f of a font reference above all).
  WriteRtfText(rtf->data(), rtf->size());
  return 1;
}
