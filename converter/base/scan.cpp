#include "base/scan.h"

namespace {

bool AfterLeftOrRight(std::string_view text, size_t at) {
  return (at >= 5 && text.substr(at - 5, 5) == "\\left") || (at >= 6 && text.substr(at - 6, 6) == "\\right");
}

}  // namespace

size_t GroupCloseFrom(std::string_view text, size_t from, const GroupScan& how) {
  size_t depth = 1;
  for (size_t i = from; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\') {
      if (how.stop_at_percent && i + 1 < text.size() && text[i + 1] == '%') return std::string_view::npos;
      i++;
      continue;
    }
    if (c == '%' && how.stop_at_percent) return std::string_view::npos;
    // The closing delimiter first, so that a group whose two delimiters are one
    // character ends at the next one.
    if (c == how.close) {
      if (how.left_right_delimiters && AfterLeftOrRight(text, i)) continue;
      if (--depth == 0) return i;
    } else if (c == how.open) {
      if (how.left_right_delimiters && AfterLeftOrRight(text, i)) continue;
      depth++;
    }
  }
  return std::string_view::npos;
}

size_t OptionalCloseFrom(std::string_view text, size_t from, bool stop_at_percent) {
  size_t braces = 0;
  for (size_t i = from; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\') {
      if (stop_at_percent && i + 1 < text.size() && text[i + 1] == '%') return std::string_view::npos;
      i++;
    } else if (c == '%' && stop_at_percent) {
      return std::string_view::npos;
    } else if (c == '{') {
      braces++;
    } else if (c == '}') {
      // A stray closing brace closes nothing.
      if (braces > 0) braces--;
    } else if (c == ']' && braces == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}
