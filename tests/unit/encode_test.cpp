// The code-page tables against the system's iconv, the bytes that are written
// differently on purpose, and the UTF-8 reader.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/escape.h"
#include "base/globals.h"
#include "text/encode.h"
#include "text/encode_tables.h"

namespace {

// One character through iconv: bytes in charset `from`, the Unicode code point out.
std::optional<char32_t> ToUnicode(const char* from, unsigned char byte) {
  // iconv_open takes the target charset first. The byte order is spelled out because plain UTF-32
  // may put a byte order mark in front, and the length check below would then fail.
  iconv_t cd = iconv_open("UTF-32LE", from);
  // An unknown charset name gives the same empty result as an unassigned byte, so a misspelt name
  // looks like a page without characters.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[8] = {};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // Exactly four bytes written means exactly one code point. The buffer has room for two, so a
  // byte that expands to a pair is turned down here and not cut short.
  if (r == static_cast<size_t>(-1) || il != 0 || sizeof out - ol != 4) return std::nullopt;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// A code point into the one-byte charset `to`, if it has it.
std::optional<unsigned char> FromUnicode(const char* to, char32_t u) {
  // The reverse direction, with the code point laid out low byte first to match the named byte
  // order: U+20AC goes in as AC 20 00 00. No transliteration is requested, so a character missing
  // from the charset gives no value instead of a lookalike.
  iconv_t cd = iconv_open(to, "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  unsigned char in[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                         static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
  char out[8] = {};
  char* ip = reinterpret_cast<char*>(in);
  char* op = out;
  size_t il = 4, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || sizeof out - ol != 1) return std::nullopt;
  return static_cast<unsigned char>(out[0]);
}

// The tables hold their entries as text, so the two digits must be upper case to compare equal.
// The buffer fits values up to 0xFF with the closing null.
std::string Hex(int v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v);
  return b;
}

// The result points into the table itself and needs no release. An unknown name gives null, which
// the callers assert against before they read an entry.
const LatinCodePage* FindLatin(const std::string& name) {
  for (const LatinCodePage* cp : kLatinCodePages)
    if (name == cp->name) return cp;
  return nullptr;
}

const CyrillicCodePage* FindCyrillic(const std::string& name) {
  for (const CyrillicCodePage& cp : kCyrillicCodePages)
    if (name == cp.name) return &cp;
  return nullptr;
}

// Few bytes have such a row, so they are kept as a list and searched. Null means that the byte has
// none, which is itself an expected result below.
const EightBitExtraRow* FindExtra(const LatinCodePage& cp, int byte) {
  for (std::size_t k = 0; k < cp.extra_count; k++)
    if (cp.extra[k].byte == byte) return &cp.extra[k];
  return nullptr;
}

// The character set each table was made from, as glibc names it.
const std::map<std::string, const char*> kIconvName = {
    {"applemac", "MACINTOSH"},  {"cp437", "IBM437"},        {"cp437de", "IBM437"},     {"cp850", "IBM850"},
    {"cp852", "IBM852"},        {"cp865", "IBM865"},        {"decmulti", "DEC-MCS"},   {"cp1250", "CP1250"},
    {"cp1252", "CP1252"},       {"latin1", "ISO-8859-1"},   {"latin2", "ISO-8859-2"},  {"latin3", "ISO-8859-3"},
    {"latin4", "ISO-8859-4"},   {"latin5", "ISO-8859-9"},   {"latin9", "ISO-8859-15"}, {"cp1251", "CP1251"},
    {"cp855", "IBM855"},        {"cp866", "IBM866"},        {"koi8r", "KOI8-R"},       {"koi8u", "KOI8-U"},
    {"maccyr", "MAC-CYRILLIC"}, {"macukr", "MACUKRAINIAN"},
};

// Bytes whose ANSI entry differs from the code page's own character on purpose:
// the entry they have instead ("00": none).
const std::map<std::pair<std::string, int>, std::string> kAnsiRows = {
    {{"applemac", 0xDB}, "A4"}, {{"cp437", 0xE1}, "00"},   {{"cp865", 0xE1}, "00"},   {{"cp437de", 0xE1}, "DF"},
    {{"cp437", 0xE6}, "00"},    {{"cp437de", 0xE6}, "00"}, {{"cp865", 0xE6}, "00"},   {{"cp850", 0xE6}, "00"},
    {{"cp437", 0xF8}, "00"},    {{"cp437de", 0xF8}, "00"}, {{"cp865", 0xF8}, "00"},   {{"cp437", 0xF9}, "B7"},
    {{"cp437de", 0xF9}, "B7"},  {{"cp865", 0xF9}, "B7"},   {{"cp437", 0xFA}, "00"},   {{"cp437de", 0xFA}, "00"},
    {{"cp865", 0xFA}, "00"},    {{"cp437", 0x9F}, "00"},   {{"cp437de", 0x9F}, "00"}, {{"cp865", 0x9F}, "00"},
    {{"cp850", 0x9F}, "00"},    {{"cp850", 0xEE}, "97"},   {{"cp850", 0xF7}, "00"},   {{"cp850", 0xFA}, "00"},
    {{"cp852", 0xAA}, "00"},    {{"cp852", 0xF2}, "B8"},   {{"cp852", 0xF7}, "00"},   {{"cp1250", 0xAC}, "00"},
};

// The Symbol-font entries, byte to Adobe Symbol code.
const std::map<std::string, std::map<int, int>> kSymbolRows = {
    {"applemac",
     {{0xAD, 0xB9},
      {0xB0, 0xA5},
      {0xB2, 0xA3},
      {0xB3, 0xB3},
      {0xB6, 0xB6},
      {0xB7, 0xE5},
      {0xB8, 0xD5},
      {0xB9, 0x70},
      {0xBA, 0xF2},
      {0xBD, 0x57},
      {0xC3, 0xD6},
      {0xC5, 0xBB},
      {0xC6, 0x44},
      {0xD7, 0xE0},
      {0xDA, 0xA4}}},
    {"cp437",
     {{0xE0, 0x61}, {0xE1, 0x62}, {0xE2, 0x47}, {0xE3, 0x70}, {0xE4, 0x53}, {0xE5, 0x73}, {0xE6, 0x6D}, {0xE7, 0x74},
      {0xE8, 0x46}, {0xE9, 0x51}, {0xEA, 0x57}, {0xEB, 0x64}, {0xEC, 0xA5}, {0xED, 0xC6}, {0xEE, 0x65}, {0xEF, 0xC7},
      {0xF0, 0xBA}, {0xF2, 0xB3}, {0xF3, 0xA3}, {0xF4, 0xF3}, {0xF5, 0xF5}, {0xF7, 0xBB}, {0xFB, 0xD6}}},
    {"cp850", {{0xE6, 0x6D}, {0xF2, 0xDB}}},
    {"next", {{0xA4, 0xA4}}},
};

// The listed exceptions take precedence; any other byte goes through Unicode to Windows-1252. In
// cp437, byte 0x82 is U+00E9, so its entry must be E9. Where either step finds no character, the
// expected entry stays 00.
TEST(CodePageTables, LatinAnsiEntriesFollowIconv) {
  for (const LatinCodePage* page : kLatinCodePages) {
    const LatinCodePage& cp = *page;
    auto it = kIconvName.find(cp.name);
    if (it == kIconvName.end()) continue;  // no glibc converter: checked on its own below
    for (int b = 0x80; b <= 0xFF; b++) {
      SCOPED_TRACE(std::string(cp.name) + " byte " + Hex(b));
      std::string expected = "00";
      auto row = kAnsiRows.find({cp.name, b});
      if (row != kAnsiRows.end()) {
        expected = row->second;
      } else if (auto u = ToUnicode(it->second, static_cast<unsigned char>(b))) {
        auto a = FromUnicode("CP1252", *u);
        // Windows-1252 is taken without the euro sign and Z/z with caron.
        if (a && *a >= 0x80 && *a != 0x80 && *a != 0x8E && *a != 0x9E) expected = Hex(*a);
      }
      // The tables cover the upper half only, so entry 0 belongs to byte 0x80.
      EXPECT_EQ(cp.ansi[b - 0x80], expected);
    }
  }
}

// Bytes without a listed row must hold 00, so a stray Symbol entry fails as surely as a wrong one.
TEST(CodePageTables, SymbolEntriesAreExactlyTheListedOnes) {
  for (const LatinCodePage* page : kLatinCodePages) {
    const LatinCodePage& cp = *page;
    std::string name = cp.name;
    // Both cp865 and cp437de share the Symbol rows of cp437. The one difference is byte 0xE1 of
    // cp437de, which is the sharp s in the ANSI table and therefore has no Symbol entry.
    auto rows = kSymbolRows.find(name == "cp865" ? "cp437" : name == "cp437de" ? "cp437" : name);
    for (int b = 0x80; b <= 0xFF; b++) {
      SCOPED_TRACE(name + " byte " + Hex(b));
      std::string expected = "00";
      if (rows != kSymbolRows.end() && rows->second.count(b) && !(name == "cp437de" && b == 0xE1))
        expected = Hex(rows->second.at(b));
      EXPECT_EQ(cp.sym[b - 0x80], expected);
    }
  }
}

TEST(CodePageTables, NextstepSampleFollowsItsPublishedDefinition) {
  // glibc has no NeXTSTEP converter; these bytes and characters are from the
  // character set's published table.
  const LatinCodePage* next = FindLatin("next");
  ASSERT_NE(next, nullptr);
  const std::vector<std::pair<int, char32_t>> sample = {
      {0x80, 0x00A0}, {0x81, 0x00C0}, {0x9C, 0x00DE}, {0x9E, 0x00D7}, {0xA9, 0x2019}, {0xB1, 0x2013},
      {0xD5, 0x00E0}, {0xE1, 0x00C6}, {0xE9, 0x00D8}, {0xEA, 0x0152}, {0xFB, 0x00DF}, {0xFD, 0x00FF},
  };
  // The sample gives code points, while the table holds Windows-1252 bytes, hence the conversion:
  // byte 0xEA is U+0152, which becomes 8C.
  for (auto [b, u] : sample) {
    auto a = FromUnicode("CP1252", u);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(next->ansi[b - 0x80], Hex(*a)) << "byte " << Hex(b);
  }
  EXPECT_STREQ(next->ansi[0xE8 - 0x80], "00");  // L with stroke
  EXPECT_STREQ(next->ansi[0xFE - 0x80], "00");  // unassigned
}

TEST(CodePageTables, CyrillicEntriesFollowIconv) {
  for (const CyrillicCodePage& cp : kCyrillicCodePages) {
    // The lookup throws for a name that is not in the map, so a new Cyrillic page needs its row
    // there. The Latin test skips such a page instead.
    const char* charset = kIconvName.at(cp.name);
    for (int b = 0x80; b <= 0xFF; b++) {
      SCOPED_TRACE(std::string(cp.name) + " byte " + Hex(b));
      auto u = ToUnicode(charset, static_cast<unsigned char>(b));
      // Mac OS Cyrillic has had the euro sign at 0xFF since the euro came;
      // glibc still has the currency sign there.
      if (std::string(cp.name) == "maccyr" && b == 0xFF) u = 0x20AC;
      if (u && *u == 0x2219)  // the bullet operator becomes the bullet
        u = 0x2022;
      std::string expected = "00";
      // A character that Windows-1251 lacks leaves 00. In cp866, byte 0xE0 is U+0440 and gives F0,
      // while the box line at 0xB3 gives 00.
      if (u)
        if (auto c = FromUnicode("CP1251", *u)) expected = Hex(*c);
      EXPECT_EQ(cp.cp1251[b - 0x80], expected);
    }
  }
}

// The meaning of text depends on kind: the letter under an accent, a space for an accent standing
// alone, or, for Text, the literal RTF to write. The breve from the MT Extra font has an empty
// text.
struct ExtraCase {
  const char* encoding;
  int byte;
  EightBitExtra kind;
  const char* text;
};

TEST(CodePageTables, DrawnCharacters) {
  const ExtraCase cases[] = {
      {"latin2", 0xE6, EightBitExtra::Acute, "c"},
      {"latin2", 0xAA, EightBitExtra::Cedilla, "S"},
      {"latin2", 0xC3, EightBitExtra::Breve, "A"},
      {"latin2", 0xD9, EightBitExtra::Ring, "U"},
      {"latin4", 0xC0, EightBitExtra::Macron, "A"},
      {"latin4", 0xB5, EightBitExtra::Tilde, "i"},
      {"latin3", 0xC5, EightBitExtra::Dot, "C"},
      {"latin5", 0xDD, EightBitExtra::Dot, "I"},
      {"applemac", 0xFA, EightBitExtra::Dot, " "},
      {"cp852", 0xFA, EightBitExtra::Dot, " "},
      {"cp1250", 0xFF, EightBitExtra::Dot, " "},
      {"latin2", 0xFF, EightBitExtra::Dot, " "},
      {"latin3", 0xFF, EightBitExtra::Dot, " "},
      {"latin4", 0xFF, EightBitExtra::Dot, " "},
      {"next", 0xC7, EightBitExtra::Dot, " "},
      {"cp850", 0xFA, EightBitExtra::Dot, " "},
      {"applemac", 0xFB, EightBitExtra::Ring, " "},
      {"next", 0xCA, EightBitExtra::Ring, " "},
      {"applemac", 0xF9, EightBitExtra::MtExtraBreve, ""},
      {"cp852", 0xF4, EightBitExtra::MtExtraBreve, ""},
      {"cp1250", 0xA2, EightBitExtra::MtExtraBreve, ""},
      {"latin2", 0xA2, EightBitExtra::MtExtraBreve, ""},
      {"latin3", 0xA2, EightBitExtra::MtExtraBreve, ""},
      {"next", 0xC6, EightBitExtra::MtExtraBreve, ""},
      {"applemac", 0xF5, EightBitExtra::Text, "i"},
      {"cp850", 0xD5, EightBitExtra::Text, "i"},
      {"latin3", 0xB9, EightBitExtra::Text, "i"},
      {"latin5", 0xFD, EightBitExtra::Text, "i"},
      {"next", 0xF5, EightBitExtra::Text, "i"},
      {"applemac", 0xDE, EightBitExtra::Text, "fi"},
      {"applemac", 0xDF, EightBitExtra::Text, "fl"},
      {"next", 0xAE, EightBitExtra::Text, "fi"},
      {"next", 0xAF, EightBitExtra::Text, "fl"},
      {"cp437", 0xFC, EightBitExtra::Text, "{\\up6 n}"},
  };
  for (const ExtraCase& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " byte " + Hex(c.byte));
    const LatinCodePage* cp = FindLatin(c.encoding);
    ASSERT_NE(cp, nullptr);
    // Both tables must be empty at these bytes, so that the extra row is the only entry for the
    // character.
    EXPECT_STREQ(cp->ansi[c.byte - 0x80], "00");
    EXPECT_STREQ(cp->sym[c.byte - 0x80], "00");
    const EightBitExtraRow* x = FindExtra(*cp, c.byte);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->kind, c.kind);
    EXPECT_STREQ(x->text, c.text);
  }
}

TEST(CodePageTables, BytesThatWriteNothing) {
  const std::vector<std::pair<const char*, int>> nothing = {
      {"latin2", 0xE8},                                                              // c with caron
      {"cp1252", 0x80},   {"cp1252", 0x8E},   {"cp1252", 0x9E},   {"cp1252", 0x81},  // euro, Z/z caron, unassigned
      {"latin9", 0xA4},   {"latin9", 0xB4},   {"latin9", 0xB8},                      // the same in ISO 8859-15
      {"applemac", 0xF0}, {"applemac", 0xFD}, {"applemac", 0xFE}, {"applemac", 0xFF}, {"cp865", 0xFC},
      {"cp437", 0xF8},    {"cp437", 0xFA},    {"cp850", 0xF7},    {"cp852", 0xAA},    {"cp852", 0xF7},
      {"cp1250", 0xAC},   {"cp437", 0x9F},    {"cp437", 0xB3},
  };
  for (auto [enc, b] : nothing) {
    SCOPED_TRACE(std::string(enc) + " byte " + Hex(b));
    const LatinCodePage* cp = FindLatin(enc);
    ASSERT_NE(cp, nullptr);
    EXPECT_STREQ(cp->ansi[b - 0x80], "00");
    EXPECT_STREQ(cp->sym[b - 0x80], "00");
    EXPECT_EQ(FindExtra(*cp, b), nullptr);
  }
  const CyrillicCodePage* cp866 = FindCyrillic("cp866");
  ASSERT_NE(cp866, nullptr);
  EXPECT_STREQ(cp866->cp1251[0xB3 - 0x80], "00");
  EXPECT_STREQ(cp866->cp1251[0xE0 - 0x80], "F0");
}

// ---------------------------------------------------------------------------
// UTF-8.

std::string Utf8Of(char32_t u) {
  // Each continuation byte carries six bits and the lead byte the rest: U+00E9 becomes C3 A9, from
  // 3 and 0x29. Surrogates are not refused here, so callers must leave them out.
  std::string s;
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | u >> 6);
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += static_cast<char>(0xE0 | u >> 12);
    s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | u >> 18);
    s += static_cast<char>(0x80 | (u >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
  return s;
}

// Decodes a whole text; returns the code points and sets bad to the bad bytes.
std::u32string Decode(const std::string& bytes, int& bad) {
  // Feed returns how many bytes it found bad, which can be more than one when a new byte breaks
  // off a sequence.
  Utf8Decoder d;
  std::u32string out;
  bad = 0;
  for (char c : bytes) bad += d.Feed(static_cast<unsigned char>(c), out);
  // A sequence cut off by the end of the text is still held in the decoder. Without the flush its
  // bytes would be missing from both the output and the count.
  bad += d.Flush(out);
  return out;
}

TEST(Utf8Decoder, EveryScalarValueRoundTrips) {
  // Every value below U+3000 is taken, which covers the changes of length at 0x80 and 0x800. Above
  // that, steps of 97 keep the run short; as 97 is odd, the last six bits still pass through all
  // their values.
  for (char32_t u = 1; u <= 0x10FFFF; u += (u < 0x3000 ? 1 : 97)) {
    // Surrogates are no scalar values, and a strict decoder rejects their encoded form, so they
    // belong among the bad cases below.
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    int bad = 0;
    std::u32string got = Decode(Utf8Of(u), bad);
    ASSERT_EQ(bad, 0) << std::hex << static_cast<unsigned>(u);
    ASSERT_EQ(got, std::u32string(1, u)) << std::hex << static_cast<unsigned>(u);
  }
}

// The field bad counts bytes. It equals the number of U+FFFD in chars, as each bad byte is
// replaced separately.
struct BadCase {
  const char* name;
  std::string bytes;
  std::u32string chars;
  int bad;
};

TEST(Utf8Decoder, EachBadByteBecomesOneReplacement) {
  const char32_t R = 0xFFFD;
  // Some literals are split because a hex escape runs on through every hex digit: "\x80b" would be
  // read as one number. When a new lead byte cuts a sequence, only the old bytes are bad: after
  // E2, the pair C3 A9 still decodes to U+00E9.
  const BadCase cases[] = {
      {"lone continuation",
       "a\x80"
       "b",
       {U'a', R, U'b'},
       1},
      {"overlong two-byte", "\xC0\xAF", {R, R}, 2},
      {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}, 3},
      {"surrogate", "\xED\xA0\x80", {R, R, R}, 3},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, 4},
      {"never used byte",
       "\xFF"
       "x",
       {R, U'x'},
       1},
      {"cut by ASCII",
       "\xE2\x82"
       "A",
       {R, R, U'A'},
       2},
      {"cut by a new lead byte", "\xE2\xC3\xA9", {R, 0xE9}, 1},
      {"cut at the end", "\xF0\x9F\x98", {R, R, R}, 3},
      {"latin1 text", "caf\xE9 ok", {U'c', U'a', U'f', R, U' ', U'o', U'k'}, 1},
  };
  for (const BadCase& c : cases) {
    int bad = 0;
    EXPECT_EQ(Decode(c.bytes, bad), c.chars) << c.name;
    EXPECT_EQ(bad, c.bad) << c.name;
  }
}

// Plain ASCII and empty text answer false, since they hold no sign of UTF-8. One malformed byte is
// enough to refuse the whole text, even after a good sequence.
TEST(Utf8Detection, WellFormedWithAMultiByteCharacterOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"plain ASCII text\n", false},
      {"caf\xC3\xA9\n", true},
      {"\xEF\xBB\xBFonly a byte order mark", true},
      {"\xD0\x96 and \xF0\x9F\x98\x80", true},
      {"caf\xE9\n", false},           // latin1
      {"\xC3\xA9 then \xE9", false},  // one good, one bad
      {"cut at the end \xC3", false},
      {"\xC0\x80", false},  // overlong NUL
      {"\xE2\x82"
       "A",
       false},
      {"", false},
  };
  for (const auto& [text, utf8] : cases) EXPECT_EQ(DetectUtf8(text), utf8) << text;
}

TEST(Utf8Output, Windows1252WhenItHasTheCharacter) {
  for (char32_t u = 0x80; u < 0x3000; u++) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    std::string got = UnicodeCharRtf(u);
    auto a = FromUnicode("CP1252", u);
    if (a && *a >= 0x80) {
      ASSERT_EQ(got, "\\'" + Hex(*a)) << std::hex << static_cast<unsigned>(u);
    } else {
      int n = u > 0x7FFF ? static_cast<int>(u) - 0x10000 : static_cast<int>(u);
      ASSERT_EQ(got, "\\u" + std::to_string(n) + "\\'3f") << std::hex << static_cast<unsigned>(u);
    }
  }
}

// RTF takes N as a signed 16-bit number, so values from 0x8000 up have 65536 subtracted: 0x8A9E is
// 35486 and becomes -30050. Characters beyond U+FFFF are written as two surrogates, each with its
// own fallback.
TEST(Utf8Output, SignedNumbersAndSurrogatePairs) {
  EXPECT_EQ(UnicodeCharRtf(0x416), "\\u1046\\'3f");     // Cyrillic Zhe
  EXPECT_EQ(UnicodeCharRtf(0x3B1), "\\u945\\'3f");      // Greek alpha
  EXPECT_EQ(UnicodeCharRtf(0x8A9E), "\\u-30050\\'3f");  // a CJK ideograph above U+7FFF
  EXPECT_EQ(UnicodeCharRtf(0x7FFF), "\\u32767\\'3f");   // the last positive number
  EXPECT_EQ(UnicodeCharRtf(0x8000), "\\u-32768\\'3f");  // the first negative one
  EXPECT_EQ(UnicodeCharRtf(0xFFFD), "\\u-3\\'3f");
  EXPECT_EQ(UnicodeCharRtf(0x1F600), "\\u-10179\\'3f\\u-8704\\'3f");  // D83D DE00
  EXPECT_EQ(UnicodeCharRtf(0x10FFFF), "\\u-9217\\'3f\\u-8193\\'3f");  // DBFF DFFF
  EXPECT_EQ(UnicodeCharRtf(0x20AC), "\\'80");
  EXPECT_EQ(UnicodeCharRtf(0x017D), "\\'8E");
}

TEST(Utf8Selection, InputencOptions) {
  // The encoding is a global that other tests read, so it is put back at the end.
  std::string saved = g_encoding;
  for (const char* opt : {"utf8", "utf8x"}) {
    g_encoding = "latin1";
    EXPECT_TRUE(SelectUtf8Encoding(opt));
    EXPECT_EQ(g_encoding, "utf8");
  }
  // Starting from latin1 shows that a refused option leaves the setting alone. The spelling with a
  // hyphen is among those refused.
  g_encoding = "latin1";
  EXPECT_FALSE(SelectUtf8Encoding("utf-8"));
  EXPECT_FALSE(SelectUtf8Encoding("latin2"));
  EXPECT_EQ(g_encoding, "latin1");
  g_encoding = saved;
}

}  // namespace

// ---------------------------------------------------------------------------
// The converters through the RTF writer. Without configuration files every font
// number is that of the first font, 3.

#include "base/output.h"
#include "driver/main.h"
#include "rtfcheck.h"
#include "test_env.h"
#include "text/preamble.h"

namespace {

// The RTF written so far; the writer keeps a buffer of its own in front of the stream.
std::string Written(RtfCapture& env) {
  FlushRtfOutput();
  return env.Text();
}

// These are the names the writer is given, not the table names: koi8-r here is koi8r in the
// tables.
const char* const kEncodings[] = {
    "raw",    "applemac", "cp437",  "cp437de", "cp850",  "cp852",  "cp865",  "decmulti", "cp1250",
    "cp1252", "latin1",   "latin2", "latin3",  "latin4", "latin5", "latin9", "next",     "cp1251",
    "cp855",  "cp866",    "koi8-r", "koi8-u",  "maccyr", "macukr", "utf8",
};

std::string EightBit(const char* encoding, int byte) {
  RtfCapture env;
  ResetEncode();
  g_verbosity_level = 0;  // the malformed-UTF-8 warnings are tested end to end
  g_encoding = encoding;
  WriteEightBitChar(static_cast<char>(byte));
  // The byte 0xE9 opens a three-byte sequence in utf8, so the decoder waits for more. The flush
  // ends that wait and brings out the replacement character.
  FlushEightBitChar();
  return Written(env);
}

// The 25 encodings with 128 bytes each give 3200 fragments. RTF is a 7-bit format, so no raw high
// byte may get through. Each fragment is wrapped in an \rtf1 group because the checker is given a
// whole document.
TEST(WriteEightBitChar, EveryByteOfEveryEncodingIsValidRtfOrNothing) {
  for (const char* enc : kEncodings) {
    for (int b = 0x80; b <= 0xFF; b++) {
      std::string rtf = EightBit(enc, b);
      SCOPED_TRACE(std::string(enc) + " byte " + Hex(b) + ": " + rtf);
      for (char c : rtf) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
      ASSERT_EQ(CheckRtf("{\\rtf1 " + rtf + "}"), "");
    }
  }
}

TEST(WriteEightBitChar, FormsOfSelectedBytes) {
  struct {
    const char* encoding;
    int byte;
    const char* rtf;
  } cases[] = {
      {"latin1", 0xE9, "\\'E9"},
      {"latin1", 0xD7, "\\'D7"},
      {"cp1252", 0x80, "\\'80"},  // the euro sign, which code page 1252 has
      {"latin2", 0xE6, "\\u263\\'63"},
      {"latin2", 0xE8, "\\u269\\'3f"},
      {"latin5", 0xEA, "\\'EA"},
      {"latin5", 0xEC, "\\'EC"},
      {"latin5", 0xEF, "\\'EF"},
      {"cp850", 0xE7, "\\'FE"},
      {"cp850", 0xE8, "\\'DE"},
      {"cp852", 0xD7, "\\'CE"},
      {"cp865", 0xAF, "\\'A4"},
      {"applemac", 0xDE, "\\u-1279\\'3f"},
      {"applemac", 0xF0, "\\u-8162\\'3f"},
      {"applemac", 0xFD, "\\u733\\'3f"},
      {"cp437", 0xE3, "{\\f3\\u960\\'70}"},
      {"cp437", 0xE1, "{\\f3\\u946\\'62}"},  // beta, written for the sharp s on purpose
      {"cp437", 0xFC, "\\u8319\\'3f"},
      {"cp437", 0xF8, "\\'B0"},
      {"cp437de", 0xE1, "\\'DF"},
      {"cp866", 0xB3, "\\u9474\\'3f"},
      {"cp866", 0xE0, "{\\f3\\'F0}"},
      {"koi8-r", 0x95, "{\\f3\\'95}"},
      {"raw", 0xE9, "\\'E9"},
      {"raw", 0x80, "\\'80"},
      {"latin2", 0xA2, "\\u728\\'3f"},
      {"latin2", 0xFF, "\\u729\\'3f"},
      {"latin2", 0xB3, "\\u322\\'3f"},
      {"latin9", 0xA4, "\\'80"},
      {"latin3", 0xA5, ""},  // no character
      {"next", 0xCA, "\\u730\\'3f"},
      {"latin4", 0xC0, "\\u256\\'41"},
      {"latin4", 0xB5, "\\u297\\'69"},
      {"latin2", 0xC3, "\\u258\\'41"},
      {"latin2", 0xAA, "\\u350\\'53"},
      {"utf8", 0xE9, "\\u-3\\'3f"},
      {"unknown", 0xE9, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EightBit(c.encoding, c.byte), c.rtf) << c.encoding << " " << Hex(c.byte);
}

TEST(WriteEightBitChar, AccentedLettersNeedNoFieldSoTheFieldSeparatorDoesNotMatter) {
  RtfCapture env;
  g_encoding = "latin2";
  // An accent built as an EQ field would have to use this separator between its arguments. The
  // value is global and is restored by hand below.
  g_field_separator = ';';
  WriteEightBitChar(static_cast<char>(0xE6));
  EXPECT_EQ(Written(env), "\\u263\\'63");
  g_field_separator = ',';
}

// The decoder keeps its state from one fprintRTF call to the next, so C3 and A9 arriving apart
// still make one character. The broken pair E2 82 must come out as two replacements before the A,
// not after it.
TEST(WriteEightBitChar, Utf8SequencesSpanWrites) {
  RtfCapture env;
  ResetEncode();
  g_encoding = "utf8";
  // One byte per write, as the conversion loop writes them; a sequence cut by
  // ASCII shows its bytes before that ASCII text.
  for (const char* piece : {"\xC3", "\xA9", "-", "\xD0", "\x96", "\xE2", "\x82", "A", "\xF0\x9F\x98\x80"})
    fprintRTF("%s", piece);
  EXPECT_EQ(Written(env), "\\'E9-\\u1046\\'3f\\u-3\\'3f\\u-3\\'3fA\\u-10179\\'3f\\u-8704\\'3f");
}

TEST(Utf8Selection, InputencAcceptsUtf8AndKeepsUnknownNames) {
  RtfCapture env;
  for (const char* opt : {"utf8", "utf8x"}) {
    g_encoding = "cp1252";
    setPackageInputenc(opt);
    EXPECT_EQ(g_encoding, "utf8") << opt;
  }
  // An option that is not known keeps the encoding already chosen, while cp437de then replaces it,
  // so the setter is not stuck after the refusal.
  g_encoding = "latin2";
  setPackageInputenc("utf16");
  EXPECT_EQ(g_encoding, "latin2");
  setPackageInputenc("cp437de");
  EXPECT_EQ(g_encoding, "cp437de");
}

}  // namespace

namespace {

// The character a Unicode reader takes from one written byte: Windows-1252 for
// \'XX, Windows-1251 for \'XX inside the Cyrillic font, the number of \uN.
std::optional<char32_t> ShownCharacter(const std::string& rtf, bool cyrillic) {
  size_t u = rtf.find("\\u");
  if (u != std::string::npos && u + 2 < rtf.size() &&
      (std::isdigit(static_cast<unsigned char>(rtf[u + 2])) || rtf[u + 2] == '-')) {
    int n = std::atoi(rtf.c_str() + u + 2);
    return static_cast<char32_t>(n < 0 ? n + 0x10000 : n);
  }
  // Two hex digits must follow the mark; shorter output gives no character.
  size_t q = rtf.find("\\'");
  if (q == std::string::npos || q + 4 > rtf.size()) return std::nullopt;
  unsigned char byte = static_cast<unsigned char>(std::stoi(rtf.substr(q + 2, 2), nullptr, 16));
  // A Cyrillic letter is written in the Cyrillic font, anything else in the text's font.
  return ToUnicode(cyrillic && rtf.rfind("{\\f", 0) == 0 ? "CP1251" : "CP1252", byte);
}

}  // namespace

// Every byte that names a character in its code page (as iconv defines it) is
// given to a Unicode reader as that character; the bytes that are written as
// another character on purpose are listed in kAnsiRows and kSymbolRows.
TEST(WriteEightBitChar, EveryCharacterOfEveryCodePageReachesAUnicodeReader) {
  // Keys are table names, which the other maps use too, and values are the names the writer
  // expects. They differ only for the two KOI8 pages.
  const std::map<std::string, const char*> encodings = {
      {"applemac", "applemac"}, {"cp437", "cp437"},   {"cp437de", "cp437de"},   {"cp850", "cp850"},
      {"cp852", "cp852"},       {"cp865", "cp865"},   {"decmulti", "decmulti"}, {"cp1250", "cp1250"},
      {"cp1252", "cp1252"},     {"latin1", "latin1"}, {"latin2", "latin2"},     {"latin3", "latin3"},
      {"latin4", "latin4"},     {"latin5", "latin5"}, {"latin9", "latin9"},     {"cp1251", "cp1251"},
      {"cp855", "cp855"},       {"cp866", "cp866"},   {"koi8r", "koi8-r"},      {"koi8u", "koi8-u"},
      {"macukr", "macukr"},     {"maccyr", "maccyr"},
  };
  // Here the Symbol font shows another character than the code page names. Byte 0xE6, for example,
  // is the micro sign in cp437 but reaches the reader as Greek mu, U+03BC.
  const std::map<std::pair<std::string, int>, char32_t> deliberate_symbols = {
      {{"cp437", 0xE1}, 0x03B2}, {{"cp865", 0xE1}, 0x03B2}, {{"cp437", 0xE6}, 0x03BC}, {{"cp437de", 0xE6}, 0x03BC},
      {{"cp865", 0xE6}, 0x03BC}, {{"cp850", 0xE6}, 0x03BC}, {{"cp437", 0xED}, 0x2205}, {{"cp437de", 0xED}, 0x2205},
      {{"cp865", 0xED}, 0x2205}, {{"cp850", 0xF2}, 0x21D4},
  };
  for (const auto& [table, encoding] : encodings) {
    const char* charset = kIconvName.at(table);
    bool cyrillic = FindCyrillic(table) != nullptr;
    for (int b = 0x80; b <= 0xFF; b++) {
      std::optional<char32_t> want = ToUnicode(charset, static_cast<unsigned char>(b));
      if (table == "cp437de" && b == 0xE1) want = 0x00DF;
      if (table == "applemac" && b == 0xDB) want = 0x00A4;
      if (table == "maccyr" && b == 0xFF) want = 0x20AC;  // glibc's table predates Apple's euro sign
      auto ansi = kAnsiRows.find({table, b});
      // Rows with 00 are not skipped, because such a character must still arrive some other way:
      // cp437 byte 0xF8 has 00 and is written as \'B0. The two bytes excepted here already have
      // their expected character set above.
      if (ansi != kAnsiRows.end() && ansi->second != "00" && !(table == "cp437de" && b == 0xE1) &&
          !(table == "applemac" && b == 0xDB))
        continue;  // a Windows-1252 character chosen on purpose
      auto symbol = deliberate_symbols.find({table, b});
      if (symbol != deliberate_symbols.end()) want = symbol->second;
      std::string rtf = EightBit(encoding, b);
      SCOPED_TRACE(table + " byte " + Hex(b) + ": " + rtf);
      // Unassigned bytes and the control codes U+0080 to U+009F have nothing to show, so the
      // output must be empty and not a replacement sign.
      if (!want || *want < 0xA0) {
        EXPECT_EQ(rtf, "");
        continue;
      }
      if (*want == 0x2219 && cyrillic) want = 0x2022;  // the bullet operator is written as the bullet
      EXPECT_EQ(ShownCharacter(rtf, cyrillic), want);
    }
  }
}
