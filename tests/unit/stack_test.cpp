#include "input/stack.h"

#include <gtest/gtest.h>

#include "test_env.h"

namespace {

TEST(BraceStack, StartsWithOnePair) {
  RtfCapture env;
  EXPECT_EQ(StackPairs(), 1);
  EXPECT_EQ(BraceLevel, 1);
  // Repeated pairs of one level and depth merge: the start pair and one copy remain.
  PushLevels();
  PushLevels();
  CleanStack();
  EXPECT_EQ(StackPairs(), 2);
}

TEST(BraceStack, ClosingBraceEndsLevelsStartedInsideIt) {
  RtfCapture env;
  // A level-2 conversion reads a command whose handler starts level 3 on the argument.
  RecursionLevel = 2;
  PushLevels();
  RecursionLevel = 3;
  PushLevels();
  PushBrace();
  EXPECT_EQ(BraceLevel, 2);
  CleanStack();
  EXPECT_EQ(RecursionLevel - PopBrace(), 1);
  // A group converted by level 2 itself ends nothing.
  RecursionLevel = 2;
  PushBrace();
  EXPECT_EQ(RecursionLevel - PopBrace(), 0);
}

TEST(BraceStackDeath, TooDeepAndTooShallow) {
  EXPECT_EXIT(
      {
        RtfCapture env;
        for (int i = 0; i < 249; i++) PushBrace();
      },
      testing::ExitedWithCode(1), "Nesting too deep.  papyrine bug, if file TeXs properly");
  // A brace that closes nothing is dropped with a warning, and the run goes on.
  EXPECT_EXIT(
      {
        RtfCapture env;
        bool closed_nothing = RecursionLevel - PopBrace() == 0 && BraceLevel == 1 && StackPairs() == 1;
        exit(closed_nothing ? 0 : 2);
      },
      testing::ExitedWithCode(0), "Unmatched '}' on line [0-9]+ dropped");
}

TEST(BraceStack, TwoHundredFortyEightGroupsFit) {
  RtfCapture env;
  for (int i = 0; i < 248; i++) PushBrace();
  EXPECT_EQ(StackPairs(), 249);
}

}  // namespace

namespace {

TEST(BraceStack, FinishedConversionsLeaveNoPairsBehind) {
  RtfCapture env;
  // Strings converted one after another (as section heads and bodies are) must not
  // pile up pairs of levels that have ended.
  for (int i = 0; i < 2000; i++) {
    ConvertString("a {b} \\{ c");
    ConvertString("{x}");
  }
  EXPECT_LE(StackPairs(), 3);
  EXPECT_EQ(BraceLevel, 1);
}

}  // namespace
