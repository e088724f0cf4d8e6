/*
 * Drives the TeX reader from the outside: a test pushes a string or a file as a source, then takes
 * characters, arguments, dimensions or sections from it and compares them. Sources form a stack
 * that the reading functions share, so a later push is read before what is left of an earlier one.
 * Many tests read one more character after the call, which shows exactly how much input it
 * consumed. Limits and unclosed input end the process with status 1, so those cases run their
 * whole setup inside EXPECT_EXIT.
 */
#include "input/parser.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/scan.h"

#include "run.h"
#include "test_env.h"

namespace {

// Reads every character of a source with the comment-removing reader.
std::string ReadAll() {
  std::string out;
  // A zero ends the loop only when StillSource() is false as well. A zero that comes while a
  // source is left is kept in the result, where the comparison would show it.
  for (char c; (c = getTexChar()) != 0 || StillSource();) out.push_back(c);
  return out;
}

std::string WriteTemp(const std::string& name, const std::string& content) {
  // Static, so the directory is made on the first call and shared by the tests of this process.
  // Two calls with the same name write to the same path, hence the distinct file names.
  static std::string dir = MakeTempDir("papyrine-unit-");
  WriteFile(dir + "/" + name, content);
  return dir + "/" + name;
}

TEST(Reader, LineEndsOfFilesAreNormalised) {
  RtfCapture env;
  std::string lf = WriteTemp("lf.tex", "a\nb\n\tc");
  std::string crlf = WriteTemp("crlf.tex", "a\r\nb\rc");
  ASSERT_EQ(PushSource(lf, std::nullopt), 0);
  // The tab after the second newline comes back as a space.
  EXPECT_EQ(ReadAll(), "a\nb\n c");
  PopSource();
  ASSERT_EQ(PushSource(crlf, std::nullopt), 0);
  // Both "\r\n" and a lone "\r" become one newline.
  EXPECT_EQ(ReadAll(), "a\nb\nc");
}

TEST(Reader, Comments) {
  // An escaped percent sign is text, but two backslashes pair up, so the % after them does start a
  // comment. A comment takes its newline along, which is why "a%one\n%two\nb" joins to "ab", while
  // the space before a % stays.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"50\\% done", "50\\% done"},
      {"a % note\nb", "a b"},
      {"\\\\%x\ny", "\\\\y"},
      {"a%one\n%two\nb", "ab"},
  };
  for (auto& c : cases) {
    RtfCapture env;
    PushSource(std::nullopt, std::string_view(c.in));
    EXPECT_EQ(ReadAll(), c.out) << c.in;
  }
}

TEST(Reader, GetSameCharCountsTheRun) {
  RtfCapture env;
  PushSource(std::nullopt, std::string_view("---x"));
  EXPECT_EQ(getTexChar(), '-');
  // The first dash is already read, so of three dashes two are counted; the 'x' that ends the run
  // must stay in the input.
  EXPECT_EQ(getSameChar('-'), 2);
  EXPECT_EQ(getTexChar(), 'x');
}

TEST(Reader, IncludedFileJoinsItsParentAndDocumentEndRepeatsZero) {
  RtfCapture env;
  std::string parent = WriteTemp("parent.tex", "AB");
  std::string child = WriteTemp("child.tex", "xy");
  ASSERT_EQ(PushSource(parent, std::nullopt), 0);
  EXPECT_EQ(getTexChar(), 'A');
  ASSERT_EQ(PushSource(child, std::nullopt), 0);
  EXPECT_EQ(getTexChar(), 'x');
  EXPECT_EQ(getTexChar(), 'y');
  // The end of the child file is not reported as a zero: reading goes straight on with what is
  // left of the parent.
  EXPECT_EQ(getTexChar(), 'B');
  EXPECT_EQ(getTexChar(), 0);
  EXPECT_EQ(getTexChar(), 0);
}

TEST(Reader, TwoCharactersPushedBackIntoAFile) {
  RtfCapture env;
  std::string f = WriteTemp("push.tex", "abc");
  ASSERT_EQ(PushSource(f, std::nullopt), 0);
  char a = getTexChar(), b = getTexChar();
  // The character read last goes back first, since the one pushed back last is the next to be
  // read.
  ungetTexChar(b);
  ungetTexChar(a);
  EXPECT_EQ(getTexChar(), 'a');
  EXPECT_EQ(getTexChar(), 'b');
  EXPECT_EQ(getTexChar(), 'c');
}

TEST(Reader, LineNumbersFollowConversionNotScanning) {
  RtfCapture env;
  PushSource(std::nullopt, std::string_view("a\nb\nc\n"));
  EXPECT_EQ(CurrentLineNumber(), 1);
  getTexChar();
  getTexChar();
  EXPECT_EQ(CurrentLineNumber(), 2);
  // Pushing a newline back must undo its count, or reading it again would count the line twice.
  ungetTexChar('\n');
  EXPECT_EQ(CurrentLineNumber(), 1);
  getTexChar();
  // With tracking off, the 'b' and the newline read below leave the number at 2. The pop at the
  // end pairs with this push.
  PushTrackLineNumber(false);
  getTexChar();
  getTexChar();
  EXPECT_EQ(CurrentLineNumber(), 2);
  PopTrackLineNumber();
}

TEST(Reader, MissingFileIsReported) {
  RtfCapture env;
  testing::internal::CaptureStderr();
  EXPECT_EQ(PushSource(std::string("/nonexistent/dir/file.tex"), std::nullopt), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot open </nonexistent/dir/file.tex>"), std::string::npos);
}

TEST(ReaderDeath, TooManySources) {
  EXPECT_EXIT(
      {
        RtfCapture env;
        for (int i = 0; i < 101; i++) PushSource(std::nullopt, std::string_view("x"));
      },
      testing::ExitedWithCode(1), "More than 100 PushSource\\(\\) calls");
}

TEST(ReaderDeath, TrackStackLimits) {
  EXPECT_EXIT(
      {
        RtfCapture env;
        for (int i = 0; i < 10; i++) PushTrackLineNumber(false);
      },
      testing::ExitedWithCode(1), "scan ahead stack too large! Sorry.");
  // Two pops stand against no push in this test; the expectation holds whichever of them ends the
  // process.
  EXPECT_EXIT(
      {
        RtfCapture env;
        PopTrackLineNumber();
        PopTrackLineNumber();
      },
      testing::ExitedWithCode(1), "scan ahead stack too small! Sorry.");
}

TEST(Arguments, BraceParam) {
  // Braces nest, and "\}" does not close, but after a pair of backslashes the brace does. Without
  // braces the argument is one character or one whole command, so "\alpha\beta" gives "\alpha".
  // One newline and spaces before the brace are skipped; a comment inside the braces is kept as it
  // stands.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"{a{b}c}", "a{b}c"},         {"{a\\}b}", "a\\}b"},   {"{a\\\\}", "a\\\\"}, {"x", "x"},
      {"\\alpha\\beta", "\\alpha"}, {"\n  {next}", "next"}, {"{%c\n}", "%c\n"},
  };
  for (auto& c : cases) {
    RtfCapture env;
    PushSource(std::nullopt, std::string_view(c.in));
    EXPECT_EQ(getBraceParam(), c.out) << c.in;
  }
}

TEST(Arguments, BraceParamStopsAtBlankLine) {
  RtfCapture env;
  PushSource(std::nullopt, std::string_view("\n\n{x}"));
  // An argument is looked for across one newline but not across a blank line, so the result is a
  // newline and not the x in braces.
  EXPECT_EQ(getBraceParam(), "\n");
}

TEST(Arguments, BracketParamLeavesInputWhenAbsent) {
  RtfCapture env;
  PushSource(std::nullopt, std::string_view("{x}"));
  EXPECT_FALSE(getBracketParam().has_value());
  EXPECT_EQ(getTexChar(), '{');
  // This goes on top of the unread "x}". Unlike the brace reader, the bracket reader passes over a
  // blank line, and inner brackets nest.
  PushSource(std::nullopt, std::string_view("\n\n [o[p]q]r"));
  EXPECT_EQ(getBracketParam().value_or("none"), "o[p]q");
  EXPECT_EQ(getTexChar(), 'r');
}

TEST(Arguments, SimpleCommand) {
  RtfCapture env;
  PushSource(std::nullopt, std::string_view("\\foo1 \\% x"));
  EXPECT_EQ(getSimpleCommand().value_or("none"), "\\foo");
  EXPECT_EQ(getTexChar(), '1');
  // Takes the space after the '1', so that the next call starts at the backslash.
  getTexChar();
  // A command name is made of letters only, so a backslash before % comes back alone.
  EXPECT_EQ(getSimpleCommand().value_or("none"), "\\");
  EXPECT_FALSE(getSimpleCommand().has_value());
}

TEST(Arguments, TexUntilFindsTheRealMarker) {
  RtfCapture env;
  // The first \end{verbatin} agrees with the marker for 12 characters and must then be given back
  // as text. The real marker is consumed but not returned.
  PushSource(std::nullopt, std::string_view("a\\end{verbatin}b\\end{verbatim}rest"));
  EXPECT_EQ(getTexUntil("\\end{verbatim}", true), "a\\end{verbatin}b");
  EXPECT_EQ(getTexChar(), 'r');
}

TEST(Arguments, TexUntilReadsAnyLengthAndStopsAtEnd) {
  RtfCapture env;
  std::string big(100000, 'x');
  PushSource(std::nullopt, std::string_view(big + "END"));
  EXPECT_EQ(getTexUntil("END", false).size(), big.size());
  PushSource(std::nullopt, std::string_view("short, no marker"));
  // Without a marker, 16 characters come back as they are; the 9000 characters in the next test
  // end the process instead.
  EXPECT_EQ(getTexUntil("END", false), "short, no marker");
}

TEST(ArgumentsDeath, MissingMarkerInLongText) {
  EXPECT_EXIT(
      {
        RtfCapture env;
        std::string big(9000, 'x');
        PushSource(std::nullopt, std::string_view(big));
        getTexUntil("\\end{verbatim}", false);
      },
      testing::ExitedWithCode(1), "Could not find <\\\\end\\{verbatim\\}> in 9000 characters");
}

TEST(ArgumentsDeath, UnclosedArgument) {
  EXPECT_EXIT(
      {
        RtfCapture env;
        PushSource(std::nullopt, std::string_view("{never closed"));
        getBraceParam();
      },
      testing::ExitedWithCode(1), "Misplaced '\\}'");
}

TEST(Arguments, LongArgumentsAreKeptWhole) {
  RtfCapture env;
  std::string body(20000, 'a');
  std::string text = "{" + body + "}";
  PushSource(std::nullopt, std::string_view(text));
  EXPECT_EQ(getBraceParam(), body);
}

TEST(Dimension, Units) {
  // TeX's conversions, rounded once to the nearest twip: a big point is 20 twips, 72.27 pt
  // an inch; a factor of a length is not cut short (0.7 in single precision is below 0.7).
  struct {
    const char* in;
    int twips;
  } cases[] = {
      {"1in", 1440},
      {"2.5cm", 1417},
      {"10pt", 199},
      {"-3,5pt", -70},
      {"1pc", 239},
      {"72bp", 1440},
      {"10mm", 567},
      {"1dd", 21},
      {"1cc", 256},
      {"65536sp", 20},
      {"2em", 400},
      {"2ex", 172},
      {"to5pt", 100},
      {"spread3pt", 60},
      {"to 5pt", 0},
      {"0.5\\textwidth", 3450},
      {"+ 4 PT", 80},
      {"1bp", 20},
      {"72.27pt", 1440},
      {"2.54cm", 1440},
      {"25.4mm", 1440},
      {"1ex", 86},
      {"0.7\\textwidth", 4830},
      {"20000pt", 326456},
      {"-20000pt", -326456},
      {"1.5", 2},
  };
  for (auto& c : cases) {
    RtfCapture env;
    PushSource(std::nullopt, std::string_view(c.in));
    EXPECT_EQ(getDimension(), c.twips) << c.in;
  }
}

TEST(Dimension, BareNumberPushesTheUnitBack) {
  RtfCapture env;
  // The letters are tried as a unit, fail, and go back in their order; the two spaces are gone.
  PushSource(std::nullopt, std::string_view("12  xy"));
  EXPECT_EQ(getDimension(), 12);
  EXPECT_EQ(getTexChar(), 'x');
  EXPECT_EQ(getTexChar(), 'y');
}

TEST(Dimension, BadNumberWarnsAndGivesZero) {
  RtfCapture env;
  PushSource(std::nullopt, std::string_view("abc"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(getDimension(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Screwy number in TeX dimension"), std::string::npos);
}

TEST(IgnoreParameter, Codes) {
  // In these cases the tens digit is the number of optional arguments and the units digit the
  // number in braces. Brackets count on either side of the brace: with 21, "[a]{c}[d]" is taken
  // whole, but "[a][b]{c}" uses up both and leaves "[d]".
  struct {
    int code;
    const char* in;
    const char* rest;
  } cases[] = {
      {21, "[a]{c}[d]rest", "rest"}, {21, "[a][b]{c}[d]rest", "[d]rest"},
      {2, "{a} {b}rest", "rest"},    {10, "[x]rest", "rest"},
      {10, "rest", "rest"},
  };
  for (auto& c : cases) {
    RtfCapture env;
    PushSource(std::nullopt, std::string_view(c.in));
    CmdIgnoreParameter(c.code);
    std::string rest;
    for (char ch; (ch = getTexChar()) != 0;) rest.push_back(ch);
    EXPECT_EQ(rest, c.rest) << c.code << " " << c.in;
  }
}

TEST(IgnoreParameter, MissingBraceWarnsAndLeavesText) {
  RtfCapture env;
  PushSource(std::nullopt, std::string_view("text"));
  testing::internal::CaptureStderr();
  CmdIgnoreParameter(1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Ignored command missing {} expected 1 - found 0"),
            std::string::npos);
  EXPECT_EQ(getTexChar(), 't');
}

// Verbatim text in an argument ends nothing, whether the argument is taken from a
// string in one piece or read from a file character by character.
TEST(Arguments, VerbatimTextInAnArgumentClosesNoGroup) {
  // \verbatim is not \verb with 'a' as its delimiter, and "\|" is a command and not a short
  // verbatim mark, so in the last two cases the first brace closes the argument.
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"{a |}| b}rest", "a |}| b"},
      {"{\\verb+}+ x}", "\\verb+}+ x"},
      {"{\\lstinline{a}b}", "\\lstinline{a}b"},
      {"{\\mintinline{c}|}| z}", "\\mintinline{c}|}| z"},
      {"{|open}\n}", "|open}\n"},  // an open verbatim text ends with its line
      {"{\\verbatim}x}", "\\verbatim"},
      {"{\\|}x}", "\\|"},
  };
  int n = 0;
  for (auto& c : cases) {
    for (bool from_file : {false, true}) {
      RtfCapture env;
      ConversionShortVerbs().Set('|', true);
      if (from_file)
        ASSERT_EQ(PushSource(WriteTemp("arg" + std::to_string(n++) + ".tex", c.in), std::nullopt), 0);
      else
        PushSource(std::nullopt, std::string_view(c.in));
      EXPECT_EQ(getBraceParam(), c.out) << c.in << (from_file ? " (file)" : "");
    }
  }
}

// The splitter reads ahead of the conversion with a set of its own: what it reads
// changes where it splits, not what the conversion takes for verbatim text yet.
TEST(Splitter, FollowsShortVerbatimWithItsOwnSet) {
  RtfCapture env;
  PushSource(std::nullopt, std::string_view("A \\MakeShortVerb{\\|} |\\section{x}| B\n\\section{y}\nC"));
  std::string body;
  std::optional<std::string> head, label;
  getSection(&body, &head, &label);
  // The \section between the bars is no place to split, and \MakeShortVerb stays in the body so
  // that the conversion still meets it.
  EXPECT_EQ(body, "A \\MakeShortVerb{\\|} |\\section{x}| B\n");
  EXPECT_EQ(head.value_or("none"), "\\section{y}");
  EXPECT_FALSE(ConversionShortVerbs().Any());
  EXPECT_FALSE(ShortVerbs().Any());
}

}  // namespace
