// The counter store: number styles, the resets a step makes, and the printed forms.

#include "defs/counters.h"

#include <gtest/gtest.h>

#include <string>

#include "defs/definitions.h"

namespace {

// The counter and definition stores outlive a test, so both are emptied on each side of it. The
// definitions matter because a printed form can come from a macro such as \thetable.
class Counters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing comes before registering, or the standard counters would be wiped again.
    ResetCounters();
    ResetDefinitions();
    RegisterDefaultCounters();
  }
  void TearDown() override {
    ResetCounters();
    ResetDefinitions();
  }
};

// Out of range values print nothing: 0 has no Roman numeral and 27 has no letter. Footnote signs
// repeat instead, so 9 prints the sign of 3 twice.
TEST_F(Counters, NumberStylesAsLaTeXPrintsThem) {
  struct Case {
    int value;
    CounterStyle style;
    const char* printed;
  } cases[] = {
      {1994, CounterStyle::Roman, "mcmxciv"},
      {4, CounterStyle::RomanCapital, "IV"},
      {49, CounterStyle::Roman, "xlix"},
      {0, CounterStyle::Roman, ""},
      {26, CounterStyle::Alph, "z"},
      {27, CounterStyle::AlphCapital, ""},
      {3, CounterStyle::Fnsymbol, "\xe2\x80\xa1"},
      {9, CounterStyle::Fnsymbol, "\xe2\x80\xa1\xe2\x80\xa1"},
      {-3, CounterStyle::Arabic, "-3"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatCounterValue(c.value, c.style), c.printed) << c.value;
}

// The page counter is in no chain below chapter and keeps its 12.
TEST_F(Counters, AStepResetsTheCountersWithinItDownTheChain) {
  SetClassCounters("book", true);
  setCounter("section", 4);
  setCounter("subsection", 2);
  setCounter("subsubsection", 7);
  setCounter("equation", 9);
  setCounter("page", 12);
  stepCounter("chapter");
  EXPECT_EQ(getCounter("section"), 0);
  EXPECT_EQ(getCounter("subsubsection"), 0);
  EXPECT_EQ(getCounter("equation"), 0);
  EXPECT_EQ(getCounter("page"), 12);
}

// Stepping the chapter sets figure back to 0, so the next step prints 1.1.
TEST_F(Counters, ChapterPrefixOnlyOnceAChapterHasBegun) {
  SetClassCounters("report", true);
  stepCounter("figure");
  EXPECT_EQ(TheCounter("figure"), "1");
  stepCounter("chapter");
  stepCounter("figure");
  EXPECT_EQ(TheCounter("figure"), "1.1");
}

TEST_F(Counters, ResetsCanBeAddedAndTakenAway) {
  newCounter("step", std::string("section"));
  stepCounter("step");
  stepCounter("step");
  stepCounter("section");
  EXPECT_EQ(getCounter("step"), 0);
  removeFromReset("step", "section");
  stepCounter("step");
  stepCounter("section");
  EXPECT_EQ(getCounter("step"), 1);
}

// A match by suffix would mix up note and footnote, and one by prefix sec and section.
TEST_F(Counters, ExactNamesKeepCountersApart) {
  newCounter("note", std::nullopt);
  newCounter("sec", std::nullopt);
  setCounter("note", 5);
  setCounter("footnote", 2);
  stepCounter("sec");
  EXPECT_EQ(getCounter("note"), 5);
  EXPECT_EQ(getCounter("footnote"), 2);
  EXPECT_EQ(getCounter("section"), 0);
}

// With section 3 and table 2 the redefined format gives 3-B. Braces and the font command vanish
// from the text, and the tie becomes a space.
TEST_F(Counters, TheDocumentsOwnFormatIsFollowed) {
  setCounter("section", 3);
  setCounter("table", 2);
  newDefinition("thetable", "\\thesection-\\Alph{table}", 0);
  EXPECT_EQ(TheCounter("table"), "3-B");
  EXPECT_EQ(CounterText("{\\bfseries\\roman{section}}~\\the\\c@table"), "iii 2");
}

// Only an end and a bounded length are required, not a particular depth.
TEST_F(Counters, AFormatCallingItselfStops) {
  newDefinition("thesection", "x\\thesection", 0);
  std::string printed = TheCounter("section");
  EXPECT_FALSE(printed.empty());
  EXPECT_LT(printed.size(), 100u);
}

}  // namespace
