/*
 * Checks the helpers for cleaning strings, finding labels, opening files, choosing a temporary
 * folder and scaling pictures. The file and scale tests steer them through globals and the
 * environment, so the order of assignments and calls within a test matters.
 */
#include "base/util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "test_env.h"

namespace {

TEST(Strings, LabelNamesAndBlanks) {
  EXPECT_EQ(strdup_nobadchars(std::string(" sec:intro 2")).value(), "sec_intro2");
  // A string of nothing but blanks gives an empty value, not a missing one.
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

// Names of files beside the document are taken from the document's folder, but an
// absolute name (-o /tmp/x.rtf, \input{/abs/file}) stands as given.
TEST(Files, AbsoluteNamesAreNotPutInTheDocumentFolder) {
  RtfCapture env;
  std::string path = testing::TempDir() + "papyrine_abs_name.tex";
  FILE* w = fopen(path.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  fclose(w);
  // With a folder that does not exist, only a name that bypasses it can open.
  g_home_dir = "no/such/folder/";
  FILE* r = my_fopen(path, "rb");
  EXPECT_NE(r, nullptr);
  if (r) fclose(r);
  EXPECT_EQ(my_fopen("papyrine_abs_name.tex", "rb"), nullptr);
  std::remove(path.c_str());
}

TEST(Files, TemporaryDirectory) {
  RtfCapture env;
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(getTmpPath(), "/var/tmp/");
  // g_tmp_path wins over TMPDIR, which is still set here; with neither, the result is /tmp/.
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
  // The setter returns the scale it replaces.
  EXPECT_DOUBLE_EQ(setUserPngScale(2.0), 0.5);
  EXPECT_DOUBLE_EQ(getUserPngScale(), 2.0);
  // A negative scale cancels the 2.0, so reading falls back to g_user_eq_scale.
  setUserPngScale(-1.0);
  EXPECT_DOUBLE_EQ(getUserPngScale(), 0.5);
}

}  // namespace
