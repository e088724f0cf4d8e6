#include "base/escape.h"

#include <charconv>

#include "base/globals.h"

namespace {

// Windows-1252, the code page the RTF header declares: the characters of its bytes
// 0x80 to 0x9F (0 where unassigned); from 0xA0 on its bytes are Latin-1's.
constexpr char32_t kAnsiHigh[32] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0000, 0x017D, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

constexpr int kModes = static_cast<int>(RtfMode::MathRun) + 1;

// The ASCII bytes each mode must look at; the others are copied in runs.
struct AttentionMap {
  bool map[kModes][128] = {};
  constexpr AttentionMap() {
    for (auto& m : map) {
      for (int c = 0; c < 0x20; c++) m[c] = true;
      m[0x7F] = true;
      m['\\'] = m['{'] = m['}'] = true;
    }
    map[static_cast<int>(RtfMode::Text)]['\t'] = false;
    for (char c : {'(', ')', ',', ';'}) map[static_cast<int>(RtfMode::FieldInstruction)][static_cast<int>(c)] = true;
  }
};
constexpr AttentionMap kAttention;

void AppendHexByte(std::string* out, unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  char s[4] = {'\\', '\'', digits[(v >> 4) & 15], digits[v & 15]};
  out->append(s, 4);
}

// The byte a reader without Unicode shows after \uN, as \'hh in lower case: one byte,
// as \uc1 counts it, that no reader takes for part of the number before it or for the
// blank that ends it (after a bare "?" some readers drop the next character too).
void AppendFallback(std::string* out, char fallback) {
  static const char digits[] = "0123456789abcdef";
  unsigned v = static_cast<unsigned char>(fallback);
  char s[4] = {'\\', '\'', digits[(v >> 4) & 15], digits[v & 15]};
  out->append(s, 4);
}

// "\uN" with N the signed 16-bit number RTF takes.
void AppendUnit(std::string* out, unsigned unit) {
  char s[8] = {'\\', 'u'};
  int n = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
  char* end = std::to_chars(s + 2, s + sizeof s, n).ptr;
  out->append(s, static_cast<size_t>(end - s));
}

void AppendUnicodeEscape(std::string* out, char32_t u) {
  if (u <= 0xFFFF) {
    AppendUnit(out, u);
    return;
  }
  unsigned v = u - 0x10000;
  AppendUnit(out, 0xD800 + (v >> 10));
  AppendFallback(out, '?');
  AppendUnit(out, 0xDC00 + (v & 0x3FF));
}

// Windows-1252's byte for u, or 0.
unsigned AnsiByte(char32_t u) {
  if (u >= 0xA0 && u <= 0xFF) return u;
  for (unsigned i = 0; i < 32; i++)
    if (kAnsiHigh[i] != 0 && kAnsiHigh[i] == u) return 0x80 + i;
  return 0;
}

// A character that needs attention (an ASCII byte of the mode's map, or a code point
// beyond ASCII), by the rule of its mode.
void Escape(std::string* out, char32_t c, RtfMode mode, char fallback) {
  switch (c) {
    case '\\':
    case '{':
    case '}':
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
      return;
    case '(':
    case ')':
    case ',':
    case ';':
      // The instruction's own syntax; a separator that is not the one in use is text.
      if (mode == RtfMode::FieldInstruction &&
          (c == '(' || c == ')' || c == static_cast<unsigned char>(g_field_separator)))
        out->append("\\\\");
      out->push_back(static_cast<char>(c));
      return;
    case '\t':
      switch (mode) {
        case RtfMode::Text: out->push_back('\t'); return;
        case RtfMode::Formula:
        case RtfMode::FieldInstruction: out->append("\\tab "); return;
        case RtfMode::MathRun: out->push_back(' '); return;  // a run has no tabs: the place stays a space
        case RtfMode::BookmarkName:
        case RtfMode::Url: return;  // a name is one word
      }
      return;
    case '\n':
      switch (mode) {
        case RtfMode::Text: out->append("\n\\par "); return;
        case RtfMode::Formula:
        case RtfMode::FieldInstruction: out->append("\\line "); return;
        case RtfMode::MathRun: out->push_back(' '); return;
        case RtfMode::BookmarkName:
        case RtfMode::Url: return;
      }
      return;
    default: break;
  }
  if (c < 0x20 || c == 0x7F) return;  // control characters
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
    return;
  }
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (mode == RtfMode::Text) {
    if (unsigned b = AnsiByte(c)) {
      AppendHexByte(out, b);
      return;
    }
  }
  AppendUnicodeEscape(out, c);
  AppendFallback(out, fallback);
}

}  // namespace

void AppendRtfText(std::string* out, std::u32string_view text, RtfMode mode) {
  const bool* attention = kAttention.map[static_cast<int>(mode)];
  out->reserve(out->size() + text.size());
  for (char32_t c : text) {
    if (c < 0x80 && !attention[c])
      out->push_back(static_cast<char>(c));
    else
      Escape(out, c, mode, '?');
  }
}

void AppendRtfText(std::string* out, std::string_view text, RtfMode mode) {
  const bool* attention = kAttention.map[static_cast<int>(mode)];
  size_t run = 0;
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || !attention[c]) continue;
    out->append(text.data() + run, i - run);
    Escape(out, c, mode, '?');
    run = i + 1;
  }
  out->append(text.data() + run, text.size() - run);
}

void AppendRtfChar(std::string* out, char32_t c, RtfMode mode, char fallback) {
  if (c < 0x80 && !kAttention.map[static_cast<int>(mode)][c])
    out->push_back(static_cast<char>(c));
  else
    Escape(out, c, mode, fallback);
}

std::string UnicodeCharRtf(char32_t u, char fallback) {
  std::string s;
  AppendRtfChar(&s, u, RtfMode::Text, fallback);
  return s;
}

std::string UnicodeEscape(char32_t u) {
  std::string s;
  if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
  AppendUnicodeEscape(&s, u);
  return s;
}
