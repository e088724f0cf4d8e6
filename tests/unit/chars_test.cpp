// Accent handlers and character commands in-process, where the set-up of a whole
// document would hide what is tested: the nesting inside an open EQ field, the
// argument forms, and the limits of the character codes.

#include "text/chars.h"

#include <gtest/gtest.h>

#include "base/output.h"
#include "driver/main.h"
#include "engine/commands.h"
#include "test_env.h"
#include "text/encode.h"

namespace {

// The RTF written so far; the writer keeps a buffer of its own in front of the stream.
std::string Written(RtfCapture& env) {
  FlushRtfOutput();
  return env.Text();
}

// Runs handler on the input text inside a paragraph and returns the RTF it wrote.
std::string Handle(void (*handler)(int), int code, const std::string& input) {
  RtfCapture env;
  ResetEncode();
  g_verbosity_level = 0;  // the warnings are tested end to end
  g_TeX_mode = MODE_HORIZONTAL;
  ResetEnvironments();
  PushEnvironment(DOCUMENT_MODE);
  PushSource(std::nullopt, input);
  handler(code);
  std::string rtf = Written(env);
  ResetEnvironments();
  return rtf;
}

TEST(Accents, InsideAnOpenFieldOnlyTheTermIsWritten) {
  struct {
    void (*handler)(int);
    const char* input;
    const char* rtf;
  } cases[] = {
      {CmdRApostrophChar, "{x}", "\\\\O(x,\\\\S(\\'b4))"},
      {CmdUnderbarChar, "{x}", "\\\\O(x,_)"},
      {CmdCedillaChar, "{x}", "\\\\O(x,\\dn5\\'b8)"},
      {CmdHacekChar, "{x}", "\\\\O(x,\\\\S({\\up8\\f3\\'da}))"},
  };
  for (const auto& c : cases) {
    RtfCapture env;
    g_TeX_mode = MODE_HORIZONTAL;
    PushSource(std::nullopt, std::string(c.input));
    g_processing_fields = 1;
    c.handler(0);
    EXPECT_EQ(Written(env), c.rtf) << c.input;
  }
}

TEST(Accents, ArgumentForms) {
  // A single letter, a group decided by its first letter, a command, a bare
  // \i, and a character that no precomposed letter takes.
  EXPECT_EQ(Handle(CmdUmlauteChar, 0, "o"), "\\'f6");
  EXPECT_EQ(Handle(CmdUmlauteChar, 0, "{ob}"), "\\'f6");
  EXPECT_EQ(Handle(CmdUmlauteChar, 0, "\\i"), "\\'ef");
  EXPECT_EQ(Handle(CmdUmlauteChar, 0, "{\\i}"), "\\'ef");
  EXPECT_EQ(Handle(CmdHatChar, 0, "\\i"), "\\'ee");
  EXPECT_EQ(Handle(CmdOaccentChar, 0, "\\i"), "\\'ee");
  EXPECT_EQ(Handle(CmdTildeChar, 0, "\\i"), "\\u297\\'69");  // i with tilde, the dot replaced
  EXPECT_EQ(Handle(CmdTildeChar, 0, "1"), "{\\field{\\*\\fldinst EQ \\\\O(1,\\\\S({\\f3\\'25}))}{\\fldrslt }}");
  EXPECT_EQ(Handle(CmdRApostrophChar, 0, "\\oe"), "{\\field{\\*\\fldinst EQ \\\\O(,\\\\S(\\'b4))}{\\fldrslt }}");
  EXPECT_EQ(Handle(CmdRApostrophChar, 0, "\\it"),
            "{\\field{\\*\\fldinst EQ \\\\O(\\scaps0\\b0\\i ,\\\\S(\\'b4))}{\\fldrslt }}");
  EXPECT_EQ(Handle(CmdOaccentChar, 0, "\\it"), "");
}

TEST(Accents, TextInVerticalModeStartsAParagraphFirst) {
  for (void (*handler)(int) : {CmdUmlauteChar, CmdMacronChar, CmdDotlessChar, CmdCyrillicChar, CmdLogo}) {
    RtfCapture env;
    PushSource(std::nullopt, std::string("o"));
    handler(handler == CmdCyrillicChar ? 192 : 1);
    std::string rtf = Written(env);
    EXPECT_EQ(rtf.rfind("\\qj\\li0 \\fi300 ", 0), 0u) << rtf;
    EXPECT_EQ(GetTexMode(), MODE_HORIZONTAL);
  }
}

TEST(Accents, VectorHeightFollowsTheFirstLetter) {
  for (char c = 'a'; c <= 'z'; c++) {
    bool low = std::string("acegijmnopqrsuvwxyz").find(c) != std::string::npos;
    std::string rtf = Handle(CmdVecChar, 0, std::string(1, c));
    EXPECT_NE(rtf.find(low ? "\\up7\\f3" : "\\up15\\f3"), std::string::npos) << c << ": " << rtf;
  }
}

TEST(CyrillicLetters, CodesAndStrings) {
  EXPECT_EQ(Handle(CmdCyrillicChar, 192, ""), "{\\f3\\'C0}");
  EXPECT_EQ(Handle(CmdCyrillicChar, 255, ""), "{\\f3\\'FF}");
  EXPECT_EQ(Handle(CmdCyrillicChar, 0, ""), "");
  EXPECT_EQ(Handle(CmdCyrillicChar, 256, ""), "");
  RtfCapture env;
  g_TeX_mode = MODE_HORIZONTAL;
  CmdCyrillicStrChar("E0");
  CmdCyrillicStrChar("E");
  CmdCyrillicStrChar("E0F");
  EXPECT_EQ(Written(env), "{\\f3\\'E0}");
}

TEST(CharCommand, OctalForms) {
  EXPECT_EQ(Handle(CmdChar, 0, "'101"), "A");
  EXPECT_EQ(Handle(CmdChar, 0, "  '101"), "A");
  EXPECT_EQ(Handle(CmdChar, 0, "'020"), "i");
  EXPECT_EQ(Handle(CmdChar, 0, "'351"), "\\'e9");  // above 177: the byte itself
  EXPECT_EQ(Handle(CmdChar, 0, "'501"), "A");      // only the low 8 bits count
  EXPECT_EQ(Handle(CmdChar, 0, "'400"), "{\\f3 G}");
  EXPECT_EQ(Handle(CmdChar, 0, "65"), "");
  EXPECT_EQ(Handle(CmdChar, 0, "\"41"), "");
}

TEST(CharCommand, NonOctalFormLeavesTheInput) {
  RtfCapture env;
  PushSource(std::nullopt, std::string("65x"));
  CmdChar(0);
  EXPECT_EQ(Written(env), "");
  EXPECT_EQ(getTexChar(), '6');
}

TEST(CharCommand, ABraceEndsTheNumberAndStays) {
  RtfCapture env;
  g_TeX_mode = MODE_HORIZONTAL;
  PushSource(std::nullopt, std::string("'41}"));
  CmdChar(0);
  EXPECT_EQ(Written(env), "!");
  EXPECT_EQ(getTexChar(), '}');
}

}  // namespace
