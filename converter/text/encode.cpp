#include "text/encode.h"

#include <cstdint>
#include <cstring>

#include "base/escape.h"
#include "base/globals.h"
#include "base/output.h"
#include "input/parser.h"
#include "text/chars.h"
#include "text/encode_tables.h"
#include "text/fonts.h"

namespace {

// The UTF-8 sequence under way and the input line last warned about, so that
// a line full of bad bytes gives one warning.
Utf8Decoder utf8_state;
int utf8_warned_line = -1;

// The plain letter that a reader without Unicode shows in place of a drawn
// character: the base letter of an accented one, else a question mark.
char FallbackOf(const EightBitExtraRow* x) {
  if (x == nullptr) return '?';
  std::string text = x->text;
  bool letter = text.size() == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
  return letter ? text[0] : '?';
}

const EightBitExtraRow* FindExtraRow(const LatinCodePage& cp, int byte) {
  for (std::size_t k = 0; k < cp.extra_count; k++)
    if (cp.extra[k].byte == byte) return &cp.extra[k];
  return nullptr;
}

// A byte that names no character of its code page (or a control character) is
// reported once per line, so that nothing is dropped unseen.
int undefined_warned_line = -1;

void WarnUndefinedByte(int byte) {
  int line = CurrentLineNumber();
  if (line == undefined_warned_line) return;
  undefined_warned_line = line;
  diagnostics(1, "Byte 0x%02X is no character of input encoding %s - ignored", byte, g_encoding.c_str());
}

// Windows-1252 where it has the character; the Symbol font where the converter
// writes one of its glyphs, with the character as Unicode beside it for readers
// that do not read that font; else the character as Unicode.
void LatinEnc(const LatinCodePage& cp, int index) {
  if (index < 0 || index > 127) return;
  if (cp.ansi[index][0] != '0') {
    fprintRTF("\\'%s", cp.ansi[index]);
    return;
  }
  char32_t u = cp.unicode[index];
  if (cp.sym[index][0] != '0') {
    fprintRTF("{\\f%d%s\\'%s}", RtfFontNumber("Symbol"), UnicodeEscape(u).c_str(), cp.sym[index]);
    return;
  }
  if (u < 0xA0) {
    WarnUndefinedByte(index + 128);
    return;
  }
  fprintRTF("%s", UnicodeCharRtf(u, FallbackOf(FindExtraRow(cp, index + 128))).c_str());
}

// The Cyrillic font where Windows-1251 has the character, else Unicode.
void CyrillicEnc(const CyrillicCodePage& cp, int index) {
  if (index < 0 || index > 127) return;
  if (std::strcmp(cp.cp1251[index], "00") != 0) {
    CmdCyrillicStrChar(cp.cp1251[index]);
    return;
  }
  char32_t u = cp.unicode[index];
  if (u < 0xA0) {
    WarnUndefinedByte(index + 128);
    return;
  }
  fprintRTF("%s", UnicodeCharRtf(u).c_str());
}

void WriteUnicode(const std::u32string& chars) {
  for (char32_t u : chars) fprintRTF("%s", UnicodeCharRtf(u).c_str());
}

void WarnBadUtf8(int bad, unsigned char first) {
  if (bad == 0) return;
  int line = CurrentLineNumber();
  if (line == utf8_warned_line) return;
  utf8_warned_line = line;
  diagnostics(1, "Malformed UTF-8 input (byte 0x%02X) written as U+FFFD", first);
}

const CyrillicCodePage& Cyrillic(const char* name) {
  for (const CyrillicCodePage& cp : kCyrillicCodePages)
    if (std::strcmp(cp.name, name) == 0) return cp;
  return kCyrillicCodePages[0];
}

struct Converter {
  const char* name;
  void (*func)(int);
};

// Tried in this order, by exact name.
const Converter converters[] = {
    {"applemac", applemac_enc}, {"cp437", cp437_enc},   {"cp437de", cp437de_enc},   {"cp850", cp850_enc},
    {"cp852", cp852_enc},       {"cp865", cp865_enc},   {"decmulti", decmulti_enc}, {"cp1250", cp1250_enc},
    {"cp1252", cp1252_enc},     {"latin1", latin1_enc}, {"latin2", latin2_enc},     {"latin3", latin3_enc},
    {"latin4", latin4_enc},     {"latin5", latin5_enc}, {"latin9", latin9_enc},     {"next", next_enc},
    {"cp1251", cp1251_enc},     {"cp855", cp855_enc},   {"cp866", cp866_enc},       {"koi8-r", koi8r_enc},
    {"koi8-u", koi8u_enc},      {"maccyr", maccyr_enc}, {"macukr", macukr_enc},     {"utf8", utf8_enc},
};

}  // namespace

void WriteEightBitChar(char cThis) {
  int byte = static_cast<unsigned char>(cThis);
  int index = byte - 128;
  diagnostics(5, "WriteEightBitChar char=%d index=%d encoding=%s", static_cast<int>(static_cast<signed char>(cThis)),
              index, g_encoding.c_str());
  if (index < 0) return;
  if (g_encoding == "raw") {
    fprintRTF("\\'%2X", byte);
    return;
  }
  for (const Converter& c : converters) {
    if (g_encoding == c.name) {
      c.func(index);
      return;
    }
  }
}

void applemac_enc(int index) { LatinEnc(applemac_codepage, index); }
void cp437_enc(int index) { LatinEnc(cp437_codepage, index); }
void cp437de_enc(int index) { LatinEnc(cp437de_codepage, index); }
void cp850_enc(int index) { LatinEnc(cp850_codepage, index); }
void cp852_enc(int index) { LatinEnc(cp852_codepage, index); }
void cp865_enc(int index) { LatinEnc(cp865_codepage, index); }
void decmulti_enc(int index) { LatinEnc(decmulti_codepage, index); }
void cp1250_enc(int index) { LatinEnc(cp1250_codepage, index); }
void cp1252_enc(int index) { LatinEnc(cp1252_codepage, index); }
void latin1_enc(int index) { LatinEnc(latin1_codepage, index); }
void latin2_enc(int index) { LatinEnc(latin2_codepage, index); }
void latin3_enc(int index) { LatinEnc(latin3_codepage, index); }
void latin4_enc(int index) { LatinEnc(latin4_codepage, index); }
void latin5_enc(int index) { LatinEnc(latin5_codepage, index); }
void latin9_enc(int index) { LatinEnc(latin9_codepage, index); }
void next_enc(int index) { LatinEnc(next_codepage, index); }

void cp1251_enc(int index) { CyrillicEnc(Cyrillic("cp1251"), index); }
void cp855_enc(int index) { CyrillicEnc(Cyrillic("cp855"), index); }
void cp866_enc(int index) { CyrillicEnc(Cyrillic("cp866"), index); }
void koi8r_enc(int index) { CyrillicEnc(Cyrillic("koi8r"), index); }
void koi8u_enc(int index) { CyrillicEnc(Cyrillic("koi8u"), index); }
void maccyr_enc(int index) { CyrillicEnc(Cyrillic("maccyr"), index); }
void macukr_enc(int index) { CyrillicEnc(Cyrillic("macukr"), index); }

void utf8_enc(int index) {
  if (index < 0 || index > 127) return;
  std::u32string chars;
  unsigned char first = utf8_state.Pending() ? utf8_state.FirstPending() : static_cast<unsigned char>(index + 128);
  int bad = utf8_state.Feed(static_cast<unsigned char>(index + 128), chars);
  WriteUnicode(chars);
  WarnBadUtf8(bad, first);
}

// ---------------------------------------------------------------------------
// UTF-8.

bool SelectUtf8Encoding(const std::string& option) {
  if (option != "utf8" && option != "utf8x") return false;
  g_encoding = "utf8";
  return true;
}

bool DetectUtf8(const std::string& text) {
  Utf8Decoder d;
  std::u32string out;
  bool multibyte = false;
  const size_t n = text.size();
  for (size_t i = 0; i < n; i++) {
    // Plain ASCII is skipped eight bytes at a time.
    if (!d.Pending()) {
      while (i + 8 <= n) {
        uint64_t word;
        memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
      }
      if (i >= n) break;
    }
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (d.Pending()) return false;
      continue;
    }
    out.clear();
    if (d.Feed(b, out) > 0) return false;
    if (!out.empty()) multibyte = true;
  }
  return multibyte && !d.Pending();
}

void FlushEightBitChar() {
  if (!utf8_state.Pending()) return;
  unsigned char first = utf8_state.FirstPending();
  std::u32string chars;
  // The state is clear before anything is written, since writing comes back here.
  int bad = utf8_state.Flush(chars);
  WriteUnicode(chars);
  WarnBadUtf8(bad, first);
}

int Utf8Decoder::Feed(unsigned char b, std::u32string& out) {
  int bad = 0;
  if (have_ > 0) {
    if (b >= lo_ && b <= hi_) {
      code_ = (code_ << 6) | (b & 0x3F);
      have_++;
      lo_ = 0x80;
      hi_ = 0xBF;
      if (--need_ == 0) {
        out.push_back(code_);
        have_ = 0;
      }
      return 0;
    }
    // The sequence is broken; b itself may still start a good one.
    bad = Flush(out);
  }
  if (b < 0x80) {
    out.push_back(b);
    return bad;
  }
  first_ = b;
  lo_ = 0x80;
  hi_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need_ = 1;
    code_ = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need_ = 2;
    code_ = b & 0x0F;
    if (b == 0xE0) lo_ = 0xA0;  // no overlong forms
    if (b == 0xED) hi_ = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need_ = 3;
    code_ = b & 0x07;
    if (b == 0xF0) lo_ = 0x90;
    if (b == 0xF4) hi_ = 0x8F;  // nothing beyond U+10FFFF
  } else {
    out.push_back(0xFFFD);
    return bad + 1;
  }
  have_ = 1;
  return bad;
}

int Utf8Decoder::Flush(std::u32string& out) {
  int bad = have_;
  for (int i = 0; i < have_; i++) out.push_back(0xFFFD);
  have_ = 0;
  need_ = 0;
  return bad;
}

void ResetEncode() {
  utf8_state = Utf8Decoder();
  utf8_warned_line = -1;
  undefined_warned_line = -1;
}
