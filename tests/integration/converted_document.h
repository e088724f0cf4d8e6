#pragma once
// A test fixture that converts one document in a folder of its own before each test,
// for the tests that open the same RTF in several readers.

#include <gtest/gtest.h>

#include <string>

#include "rtfcheck.h"
#include "run.h"

class ConvertedDocument : public ::testing::Test {
 protected:
  // Writes tex as doc.tex in a new folder named from prefix and converts it; the RTF
  // must be complete and well formed.
  void Convert(const std::string& prefix, const std::string& tex) {
    dir_ = MakeTempDir(prefix);
    WriteFile(dir_ + "/doc.tex", tex);
    RunResult r = RunProgram({PAPYRINE_BIN, "doc.tex"}, "", 60, dir_);
    ASSERT_TRUE(r.exited) << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    rtf_ = dir_ + "/doc.rtf";
    ASSERT_EQ(CheckRtf(ReadFile(rtf_)), "");
  }
  void TearDown() override {
    if (!dir_.empty()) RemoveTree(dir_);
  }

  std::string dir_;
  std::string rtf_;
};
