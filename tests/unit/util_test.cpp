#include "driver/util.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_env.h"

namespace {

TEST(Strings, LabelNamesAndBlanks) {
  EXPECT_EQ(strdup_nobadchars(std::string(" sec:intro 2")).value(), "sec_intro2");
  EXPECT_EQ(strdup_noendblanks(std::string("   ")).value(), "");
  EXPECT_EQ(strdup_noendblanks(std::string(" a b \n")).value(), "a b");
  EXPECT_EQ(strdup_noblanks(std::string(" a b\nc ")).value(), "abc");
}

TEST(Strings, ExtractLabelTag) {
  RtfCapture env;
  EXPECT_EQ(ExtractLabelTag("\\section{Intro\\label{s:1}}").value_or("none"), "s:1");
  EXPECT_EQ(ExtractLabelTag("\\label {x y}").value_or("none"), "x y");
  EXPECT_FALSE(ExtractLabelTag("\\section{Intro}").has_value());
}

TEST(Files, TemporaryDirectory) {
  RtfCapture env;
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(getTmpPath(), "/var/tmp/");
  g_tmp_path = "/opt/t";
  EXPECT_EQ(getTmpPath(), "/opt/t/");
  g_tmp_path.reset();
  unsetenv("TMPDIR");
  EXPECT_EQ(getTmpPath(), "/tmp/");
}

TEST(Files, PngScale) {
  RtfCapture env;
  ResetUserPngScale();
  EXPECT_DOUBLE_EQ(getUserPngScale(), 1.22);
  ResetUserPngScale();
  g_user_eq_scale = 0.5;
  EXPECT_DOUBLE_EQ(getUserPngScale(), 0.5);
  EXPECT_DOUBLE_EQ(setUserPngScale(2.0), 0.5);
  EXPECT_DOUBLE_EQ(getUserPngScale(), 2.0);
  setUserPngScale(-1.0);
  EXPECT_DOUBLE_EQ(getUserPngScale(), 0.5);
}

}  // namespace
