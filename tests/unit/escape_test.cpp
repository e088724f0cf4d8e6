// The one escaper of RTF text: each mode's rule for each kind of character, once.

#include "base/escape.h"

#include <gtest/gtest.h>

#include <string>

#include "base/globals.h"
#include "test_env.h"

namespace {

using M = RtfMode;

// AppendRtfText adds to what its target already holds, so each call starts from an empty string
// and returns just what this one text produced. This overload takes code points, the next one
// bytes.
std::string Escaped(std::u32string_view text, RtfMode mode) {
  std::string out;
  AppendRtfText(&out, text, mode);
  return out;
}

std::string EscapedBytes(std::string_view text, RtfMode mode) {
  std::string out;
  AppendRtfText(&out, text, mode);
  return out;
}

// The expected strings are paired with the modes by index alone, so the column order of rtf must
// match the modes array in the test below.
struct Case {
  const char* what;
  std::u32string text;
  // Text, Formula, FieldInstruction, BookmarkName, Url, MathRun
  const char* rtf[6];
};

TEST(RtfEscaper, EachModeHasOneRulePerCharacter) {
  // The FieldInstruction column depends on this global: with ',' in force, f(a,b;c) gets its comma
  // escaped and its semicolon left alone.
  g_field_separator = ',';
  const Case cases[] = {
      {"plain ASCII", U"ab c1", {"ab c1", "ab c1", "ab c1", "ab c1", "ab c1", "ab c1"}},
      {"group characters and backslash",
       U"\\{x}",
       {"\\\\\\{x\\}", "\\\\\\{x\\}", "\\\\\\{x\\}", "\\\\\\{x\\}", "\\\\\\{x\\}", "\\\\\\{x\\}"}},
      {"parentheses and separators",
       U"f(a,b;c)",
       {"f(a,b;c)", "f(a,b;c)", "f\\\\(a\\\\,b;c\\\\)", "f(a,b;c)", "f(a,b;c)", "f(a,b;c)"}},
      {"tab", U"a\tb", {"a\tb", "a\\tab b", "a\\tab b", "ab", "ab", "a b"}},
      {"line feed", U"a\nb", {"a\n\\par b", "a\\line b", "a\\line b", "ab", "ab", "a b"}},
      {"carriage return", U"a\rb", {"ab", "ab", "ab", "ab", "ab", "ab"}},
      {"other control characters",
       U"a\x01\x1F\x7F"
       U"b",
       {"ab", "ab", "ab", "ab", "ab", "ab"}},
      {"NUL", std::u32string(U"a\0b", 3), {"ab", "ab", "ab", "ab", "ab", "ab"}},
      {"Latin-1 letter",
       U"\u00E9",
       {"\\'E9", "\\u233\\'3f", "\\u233\\'3f", "\\u233\\'3f", "\\u233\\'3f", "\\u233\\'3f"}},
      {"Windows-1252 beyond Latin-1",
       U"\u20AC",
       {"\\'80", "\\u8364\\'3f", "\\u8364\\'3f", "\\u8364\\'3f", "\\u8364\\'3f", "\\u8364\\'3f"}},
      {"C1 control, which Windows-1252 lacks",
       U"\u0085",
       {"\\u133\\'3f", "\\u133\\'3f", "\\u133\\'3f", "\\u133\\'3f", "\\u133\\'3f", "\\u133\\'3f"}},
      {"above U+7FFF, a negative number",
       U"\u8A9E",
       {"\\u-30050\\'3f", "\\u-30050\\'3f", "\\u-30050\\'3f", "\\u-30050\\'3f", "\\u-30050\\'3f", "\\u-30050\\'3f"}},
      {"beyond U+FFFF, a surrogate pair",
       U"\U0001F600",
       {"\\u-10179\\'3f\\u-8704\\'3f", "\\u-10179\\'3f\\u-8704\\'3f", "\\u-10179\\'3f\\u-8704\\'3f",
        "\\u-10179\\'3f\\u-8704\\'3f", "\\u-10179\\'3f\\u-8704\\'3f", "\\u-10179\\'3f\\u-8704\\'3f"}},
      {"lone surrogates",
       std::u32string{0xD800, 0xDFFF},
       {"\\u-3\\'3f\\u-3\\'3f", "\\u-3\\'3f\\u-3\\'3f", "\\u-3\\'3f\\u-3\\'3f", "\\u-3\\'3f\\u-3\\'3f",
        "\\u-3\\'3f\\u-3\\'3f", "\\u-3\\'3f\\u-3\\'3f"}},
      {"beyond U+10FFFF",
       std::u32string{0x110000, 0x7FFFFFFF},
       {"\\u-3\\'3f\\u-3\\'3f", "\\u-3\\'3f\\u-3\\'3f", "\\u-3\\'3f\\u-3\\'3f", "\\u-3\\'3f\\u-3\\'3f",
        "\\u-3\\'3f\\u-3\\'3f", "\\u-3\\'3f\\u-3\\'3f"}},
  };
  const RtfMode modes[] = {M::Text, M::Formula, M::FieldInstruction, M::BookmarkName, M::Url, M::MathRun};
  for (const Case& c : cases) {
    for (int m = 0; m < 6; m++) EXPECT_EQ(Escaped(c.text, modes[m]), c.rtf[m]) << c.what << ", mode " << m;
  }
}

TEST(RtfEscaper, TheSeparatorInUseIsEscapedInAnInstruction) {
  g_field_separator = ';';
  EXPECT_EQ(Escaped(U"f(a,b;c)", M::FieldInstruction), "f\\\\(a,b\\\\;c\\\\)");
  // The separator is a global that outlives the test. Ending on ',' matters to the fallback test
  // below, which expects a bare ';' in FieldInstruction mode without setting the separator itself.
  g_field_separator = ',';
  EXPECT_EQ(Escaped(U"f(a,b;c)", M::FieldInstruction), "f\\\\(a\\\\,b;c\\\\)");
}

TEST(RtfEscaper, BytesFollowTheSameRulesAndKeepEightBitBytes) {
  g_field_separator = ',';
  // The text is a std::string so that the row with an embedded NUL keeps its full length of three;
  // no expected output holds a NUL, so a plain pointer does for rtf.
  struct ByteCase {
    std::string text;
    RtfMode mode;
    const char* rtf;
  };
  const ByteCase cases[] = {
      {"a{b}\\c", M::Text, "a\\{b\\}\\\\c"},
      {"line\nend\r", M::Text, "line\n\\par end"},
      {"tab\there\x01", M::Text, "tab\there"},
      {"caf\xC3\xA9", M::Text, "caf\xC3\xA9"},  // the bytes as they stand
      {"sec_1\n", M::BookmarkName, "sec_1"},
      {"http://a.org/{x}\t\n", M::Url, "http://a.org/\\{x\\}"},
      {"f(x)", M::FieldInstruction, "f\\\\(x\\\\)"},
      {std::string("a\0b", 3), M::Text, "ab"},
      {"", M::Text, ""},
  };
  for (const ByteCase& c : cases) EXPECT_EQ(EscapedBytes(c.text, c.mode), c.rtf) << c.text;
}

TEST(RtfEscaper, AFallbackStandsAfterTheUnicodeEscape) {
  std::string out;
  AppendRtfChar(&out, 0x0107, M::Text, 'c');  // c with acute: not in Windows-1252
  EXPECT_EQ(out, "\\u263\\'63");
  out.clear();
  AppendRtfChar(&out, 0x00E9, M::Text, 'e');  // Windows-1252 has it: no fallback needed
  EXPECT_EQ(out, "\\'E9");
  // UnicodeEscape leaves off the last fallback: the first half of the pair carries its \'3f, but
  // the result ends at -8704, so the caller has to add the byte that follows.
  EXPECT_EQ(UnicodeEscape(0x1F600), "\\u-10179\\'3f\\u-8704");
  EXPECT_EQ(UnicodeEscape(0xDC00), "\\u-3");
}

// The fallback is one \'hh byte in every mode: a digit written bare would join the
// number of \uN, a blank would be taken for its delimiter, and after a bare "?" some
// readers drop the next character.
TEST(RtfEscaper, TheFallbackIsOneHexByteInEveryMode) {
  const M modes[] = {M::Formula, M::FieldInstruction, M::BookmarkName, M::Url, M::MathRun};
  for (M mode : modes) {
    std::string out;
    AppendRtfChar(&out, 0x2081, mode, '1');  // subscript one
    AppendRtfChar(&out, 0x2002, mode, ' ');  // en space
    // With no fallback given, '?' is written, hence \'3f; the digit and the blank above come out
    // as \'31 and \'20.
    AppendRtfChar(&out, 0x03B3, mode);
    AppendRtfText(&out, std::u32string_view(U";"), mode);
    EXPECT_EQ(out, "\\u8321\\'31\\u8194\\'20\\u947\\'3f;") << static_cast<int>(mode);
  }
  std::string text;
  AppendRtfText(&text, std::u32string_view(U"\u03B1\u03B2\u03B3;"), M::Text);
  EXPECT_EQ(text, "\\u945\\'3f\\u946\\'3f\\u947\\'3f;");
}

TEST(RtfEscaper, TheStreamWritersUseTheTextRule) {
  // Collects what the writers below send to the output stream, so it has to exist before the first
  // of them runs.
  RtfCapture cap;
  putRtfChar('\\');
  putRtfChar('\n');
  putRtfChar('\x02');
  WriteRtfEscaped("{x}", M::Text);
  WriteRtfEscaped("a\nb", M::BookmarkName);
  // The pieces in order: the backslash doubled, the line feed kept and followed by \par, 0x02
  // dropped, the braces escaped, and a and b joined because BookmarkName drops the line feed.
  EXPECT_EQ(cap.Text(), "\\\\\n\\par \\{x\\}ab");
}

}  // namespace
