/*
 * Scans RTF text once from left to right, tracking brace depth and the shape of each backslash
 * sequence, and stops at the brace that closes the outermost group. What follows that brace is
 * checked separately: one optional newline, then closing braces counted against the caller's
 * limit. The first problem found ends the check and is returned as text, so later ones go
 * unreported.
 */
#include "rtfcheck.h"

#include <cctype>
#include <string>

namespace {

std::string Where(const std::string& rtf, size_t i) {
  size_t from = i > 30 ? i - 30 : 0;
  std::string around = rtf.substr(from, 60);
  for (char& c : around)
    if (c == '\n') c = ' ';
  return " at byte " + std::to_string(i) + " near <" + around + ">";
}

bool IsLowerAlpha(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::string CheckRtf(const std::string& rtf, int safety_braces) {
  // This also guarantees that the scan below starts on '{', so depth is at least 1 before a '}'
  // can lower it.
  if (rtf.compare(0, 6, "{\\rtf1") != 0) return "does not begin with {\\rtf1";
  long depth = 0;
  size_t i = 0;
  size_t n = rtf.size();
  for (; i < n; i++) {
    char c = rtf[i];
    if (c == '\0') return "NUL byte" + Where(rtf, i);
    if (c == '{') {
      depth++;
    } else if (c == '}') {
      if (--depth == 0) {
        i++;
        break;
      }
    } else if (c == '\\') {
      if (i + 1 >= n) return "backslash at the end" + Where(rtf, i);
      char d = rtf[i + 1];
      if (IsLowerAlpha(d)) {
        size_t j = i + 1;
        while (j < n && IsLowerAlpha(rtf[j])) j++;
        if (j - (i + 1) > 32) return "control word longer than 32 letters" + Where(rtf, i);
        if (j < n && rtf[j] == '-') j++;
        size_t digits = j;
        while (j < n && isdigit(static_cast<unsigned char>(rtf[j]))) j++;
        if (j - digits > 10) return "control word parameter too long" + Where(rtf, i);
        // With no digits after the minus, j still stands just behind it, as in \li- followed by a
        // space.
        if (rtf[j - 1] == '-') return "control word with a lone minus" + Where(rtf, i);
        // Leaves i on the word's last character, because the loop's own i++ moves past it.
        i = j - 1;
      } else if (d == '\'') {
        if (i + 3 >= n || !isxdigit(static_cast<unsigned char>(rtf[i + 2])) ||
            !isxdigit(static_cast<unsigned char>(rtf[i + 3])))
          return "\\' not followed by two hex digits" + Where(rtf, i);
        i += 3;
      } else if (d == '\\' || d == '{' || d == '}' || d == '~' || d == '-' || d == '_' || d == ':' || d == '*' ||
                 d == '|' || d == '\n' || d == '\r') {
        i += 1;
      } else {
        return std::string("unknown control symbol \\") + d + Where(rtf, i);
      }
    }
  }
  if (depth > 0) return "unclosed group: " + std::to_string(depth) + " still open at the end";
  // Here i is one past the final brace, so it is at most n and substr cannot throw.
  std::string rest = rtf.substr(i);
  size_t k = 0;
  if (k < rest.size() && rest[k] == '\n') k++;
  size_t braces = 0;
  while (k < rest.size() && rest[k] == '}') {
    k++;
    braces++;
  }
  if (k < rest.size()) return "text after the document's final brace" + Where(rtf, i + k);
  // Safety braces may close groups the document left open, so fewer can remain.
  if (safety_braces >= 0 && braces > static_cast<size_t>(safety_braces))
    return "expected at most " + std::to_string(safety_braces) + " safety braces, found " + std::to_string(braces);
  return "";
}
