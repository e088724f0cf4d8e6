/*
 * Exercises the stores behind user macros, environments and theorems, together with the labels of
 * numbered lists. A definition is found by name as an index, and that index is then expanded, with
 * arguments read from whatever source is on top of the input stack. The stores are shared by the
 * process, and the indexes and counts expected below hold only when they start empty, so each test
 * that touches them first creates an RtfCapture. Prefix queries run beside the exact lookups and
 * tell whether a partly read name can still become a known one.
 */
#include "defs/definitions.h"

#include <gtest/gtest.h>

#include "defs/user_environments.h"
#include "test_env.h"
#include "text/lists.h"

namespace {

// Substitutes into text with the arguments read from input, as a use of the macro does.
std::string Expand(const std::string& text, int params, const std::string& input,
                   const std::optional<std::string>& opt = std::nullopt) {
  // Push and pop are paired here, so input that the macro leaves unread cannot reach the next
  // expansion.
  PushSource(std::nullopt, std::string_view(input));
  std::string out = expandmacro(text, params, opt);
  PopSource();
  return out;
}

TEST(Expandmacro, SubstitutesArguments) {
  struct {
    const char* text;
    int params;
    const char* input;
    const char* out;
  } cases[] = {
      {"(#1,#2)", 2, "{a}{b}", "(a,b)"},
      {"(#1,#2)", 2, "ab", "(a,b)"},
      {"(#1,#2)", 2, " {x y} \\cmd", "(x y,\\cmd)"},
      {"#2#1#2", 2, "{p}{q}", "qpq"},
      {"[##]", 1, "{z}", "[#]"},
      {"[#0]", 1, "{z}", "[]"},
      {"[# ]", 1, "{z}", "[]"},
      {"<#1#3>", 2, "{a}{b}", "<a>"},
      {"end#", 1, "{z}", "end"},
      {"no args #1", 0, "{ignored}", "no args #1"},
      {"\\csname foo\\endcsname{#1}", 1, "{x}", "\\foo{x}"},
      {"\\csname foo\\endcsname", 0, "", "\\csname foo\\endcsname"},
      {"{#1}", 1, "{\\textbf{nested {braces}}}", "{\\textbf{nested {braces}}}"},
      // A command name before an argument that begins with a letter stays apart from it.
      {"{\\ntt#1}", 1, "{amsmath}", "{\\ntt amsmath}"},
      {"\\ntt#1", 1, "{1x}", "\\ntt1x"},
      {"a\\\\#1", 1, "{b}", "a\\\\b"},
      {"\\\\\\x#1", 1, "{b}", "\\\\\\x b"},
      // ... also when the text before the argument came from arguments before it.
      {"\\x#1#1", 1, "{ab}", "\\x abab"},
      {"x#1#1\\y#1#1", 1, "{ab}", "xabab\\y abab"},
      {"\\\\#1#1", 1, "{ab}", "\\\\abab"},
      {"#2#1#1", 2, "{q}{\\c}", "\\c qq"},
      {"#2#1#2#1", 2, "{q}{\\\\\\c}", "\\\\\\c q\\\\\\c q"},
  };
  for (const auto& c : cases) {
    RtfCapture env;
    EXPECT_EQ(Expand(c.text, c.params, c.input), c.out) << c.text << " with " << c.input;
  }
}

TEST(Expandmacro, NoLengthLimit) {
  RtfCapture env;
  std::string arg(5000, 'w');
  std::string out = Expand("#1#1#1", 1, "{" + arg + "}");
  EXPECT_EQ(out.size(), 15000u);
}

// The optional argument counts as #1, so two parameters mean one bracket and one group. Empty
// brackets are an argument of their own and do not bring the default back.
TEST(Expandmacro, OptionalFirstArgument) {
  struct {
    const char* input;
    const char* out;
  } cases[] = {
      {"{x}", "dflt:x"},
      {"[o]{x}", "o:x"},
      {"[]{x}", ":x"},
      {" [o] {x}", "o:x"},
  };
  for (const auto& c : cases) {
    RtfCapture env;
    EXPECT_EQ(Expand("#1:#2", 2, c.input, std::string("dflt")), c.out) << c.input;
  }
}

// The lookup wants the whole name, the prefix test only the first n characters. An n past the end
// of the text asks for a complete name: "al" with 5 fails although alpha begins with it, while
// "alpha" with 9 succeeds.
TEST(Definitions, LookupAndPrefixTest) {
  RtfCapture env;
  newDefinition("alpha", "A", 0);
  newDefinition("alphabet", "B", 0);
  newDefinition("beta", "C", 1);
  EXPECT_EQ(existsDefinition("alpha"), 0);
  EXPECT_EQ(existsDefinition("alphabet"), 1);
  EXPECT_EQ(existsDefinition("beta"), 2);
  EXPECT_EQ(existsDefinition("alp"), -1);
  EXPECT_EQ(existsDefinition("gamma"), -1);
  struct {
    const char* text;
    size_t n;
    bool maybe;
  } cases[] = {
      {"alpha", 0, true}, {"alpha", 3, true}, {"alphab", 6, true}, {"alphax", 6, false},
      {"be", 2, true},    {"beta", 4, true},  {"betas", 5, false}, {"gamma", 1, false},
      {"al", 5, false},   {"alpha", 9, true}, {"zzz", 2, false},   {"a", 1, true},
  };
  for (const auto& c : cases) EXPECT_EQ(maybeDefinition(c.text, c.n), c.maybe) << c.text << " " << c.n;
}

// Names run from m0 to m4999, so m432 is both a name and a prefix, and m5000 is the first that
// must fail. An index outside the store yields no value instead of a wrong text.
TEST(Definitions, ManyDefinitionsAreKept) {
  RtfCapture env;
  for (int i = 0; i < 5000; i++) newDefinition("m" + std::to_string(i), "v" + std::to_string(i), 0);
  EXPECT_EQ(DefinitionCount(), 5000);
  int i = existsDefinition("m4321");
  ASSERT_GE(i, 0);
  PushSource(std::nullopt, std::string_view(""));
  EXPECT_EQ(expandDefinition(i).value_or(""), "v4321");
  PopSource();
  EXPECT_TRUE(maybeDefinition("m432", 4));
  EXPECT_FALSE(maybeDefinition("m5000", 5));
  EXPECT_FALSE(expandDefinition(5000).has_value());
  EXPECT_FALSE(expandDefinition(-1).has_value());
  // A reset forgets the prefixes of the names too.
  ResetDefinitions();
  newDefinition("z", "v", 0);
  EXPECT_FALSE(maybeDefinition("m432", 4));
  EXPECT_FALSE(maybeDefinition("m", 1));
  EXPECT_TRUE(maybeDefinition("z", 1));
}

// A second newDefinition of a name is ignored, whereas renewDefinition replaces the text in the
// same slot, so the count stays 1. The first expansion takes no parameters and leaves {a} unread
// for the second. The logo names are refused by both calls.
TEST(Definitions, RedefinitionRules) {
  RtfCapture env;
  newDefinition("x", "first", 0);
  newDefinition("x", "second", 0);
  PushSource(std::nullopt, std::string_view("{a}"));
  EXPECT_EQ(expandDefinition(existsDefinition("x")).value_or(""), "first");
  renewDefinition("x", "[#1]", 1);
  EXPECT_EQ(expandDefinition(existsDefinition("x")).value_or(""), "[a]");
  PopSource();
  EXPECT_EQ(DefinitionCount(), 1);
  newDefinition("TeX", "no", 0);
  newDefinition("LaTeX", "no", 0);
  renewDefinition("AmSLaTeX", "no", 0);
  EXPECT_EQ(existsDefinition("TeX"), -1);
  EXPECT_EQ(existsDefinition("LaTeX"), -1);
  EXPECT_EQ(existsDefinition("AmSLaTeX"), -1);
}

// Two null pointers count as unequal, so a true result also means that both strings exist.
TEST(Definitions, Strequal) {
  EXPECT_TRUE(strequal("a", "a"));
  EXPECT_FALSE(strequal("a", "b"));
  EXPECT_FALSE(strequal(nullptr, "a"));
  EXPECT_FALSE(strequal("a", nullptr));
  EXPECT_FALSE(strequal(nullptr, nullptr));
}

// The prefix test takes the text from its backslash on and accepts \begin{ and \end{ alike. In
// expandEnvironment the second argument picks the half: 1 is the opening text, which reads the
// arguments, and 2 the closing text, expanded here with no source pushed.
TEST(Environments, StoreAndPrefixTest) {
  RtfCapture env;
  newEnvironment("boxed", "[#1", "]", 1);
  newEnvironment("boxed", "other", "", 0);
  newEnvironment("note", "<", ">", 0);
  EXPECT_EQ(existsEnvironment("boxed"), 0);
  EXPECT_EQ(existsEnvironment("note"), 1);
  EXPECT_EQ(existsEnvironment("box"), -1);
  struct {
    const char* text;
    bool maybe;
  } cases[] = {
      {"\\b", true},      {"\\begin{", true}, {"\\begin{bo", true}, {"\\begin{boxed", true}, {"\\begin{boxes", false},
      {"\\end{no", true}, {"\\end{x", false}, {"\\section", false},
  };
  for (const auto& c : cases) EXPECT_EQ(maybeEnvironment(c.text, strlen(c.text)), c.maybe) << c.text;
  PushSource(std::nullopt, std::string_view("{v}"));
  EXPECT_EQ(expandEnvironment(0, 1).value_or(""), "[v");
  PopSource();
  EXPECT_EQ(expandEnvironment(0, 2).value_or(""), "]");
  EXPECT_FALSE(expandEnvironment(2, 1).has_value());
  renewEnvironment("note", "(", ")", 0);
  EXPECT_EQ(expandEnvironment(1, 1).value_or(""), "(");
}

// Every expansion steps its counter, so the order of these calls matters. The lemma shares the
// theorem's counter and comes out as 3 after two theorems. Resetting what is numbered within
// section restarts prop at 3.1, but thm goes on to 4.
TEST(Theorems, HeadingsCountersAndUnits) {
  RtfCapture env;
  newTheorem("thm", "Theorem", std::nullopt, std::nullopt);
  newTheorem("lem", "Lemma", std::string("thm"), std::nullopt);
  newTheorem("prop", "Proposition", std::nullopt, std::string("section"));
  newTheorem("note", "Note", std::nullopt, std::nullopt);
  EXPECT_EQ(expandTheorem(existsTheorem("thm"), std::string("Pythagoras")), "Theorem 1 (Pythagoras)");
  EXPECT_EQ(expandTheorem(existsTheorem("thm"), std::nullopt), "Theorem 2");
  EXPECT_EQ(expandTheorem(existsTheorem("lem"), std::nullopt), "Lemma 3");
  setCounter("section", 2);
  EXPECT_EQ(expandTheorem(existsTheorem("prop"), std::nullopt), "Proposition 2.1");
  EXPECT_EQ(expandTheorem(existsTheorem("prop"), std::nullopt), "Proposition 2.2");
  resetTheoremCounter("section");
  setCounter("section", 3);
  EXPECT_EQ(expandTheorem(existsTheorem("prop"), std::nullopt), "Proposition 3.1");
  EXPECT_EQ(expandTheorem(existsTheorem("thm"), std::nullopt), "Theorem 4");
  int footnotes = getCounter("footnote");
  EXPECT_EQ(expandTheorem(existsTheorem("note"), std::nullopt), "Note 1");
  EXPECT_EQ(getCounter("footnote"), footnotes);
  EXPECT_EQ(expandTheorem(99, std::nullopt), "");
}

TEST(Lists, RomanNumerals) {
  struct {
    int n;
    const char* roman;
  } cases[] = {{1, "i"},   {4, "iv"},    {9, "ix"},   {14, "xiv"},       {40, "xl"},          {49, "xlix"},
               {90, "xc"}, {99, "xcix"}, {400, "cd"}, {1994, "mcmxciv"}, {3999, "mmmcmxcix"}, {0, ""}};
  for (const auto& c : cases) EXPECT_EQ(roman_item(c.n), c.roman) << c.n;
}

// Letters end at 26, so item 27 at depth two shows its number. A fifth level has no label.
TEST(Lists, EnumerateLabelsByDepth) {
  struct {
    int depth, n;
    const char* label;
  } cases[] = {{1, 4, "4."}, {2, 4, "(d)"}, {3, 4, "iv."}, {4, 4, "D."}, {5, 4, ""}, {3, 12, "xii."}, {2, 27, "(27)"}};
  for (const auto& c : cases) EXPECT_EQ(EnumerateLabel(c.depth, c.n), c.label) << c.depth << " " << c.n;
}

}  // namespace
