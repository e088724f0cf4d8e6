// The document info as LibreOffice reads it (meta.xml of the flat ODT): a date that
// names a day is the creation date, other date text the description, and the title
// data that the body sets before \maketitle or that hyperref's options give are there.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

struct InfoCase {
  const char* name;
  const char* source;
  const char* title;
  const char* author;
  const char* creation_date;  // "" when there must be none
  const char* description;    // "" when there must be none
};

void PrintTo(const InfoCase& c, std::ostream* os) { *os << c.name; }

std::string MetaField(const std::string& fodt, const std::string& tag) {
  std::smatch m;
  if (!std::regex_search(fodt, m, std::regex("<" + tag + ">([^<]*)</" + tag + ">"))) return "";
  return m[1].str();
}

class DocumentInfoInLibreOffice : public ::testing::TestWithParam<InfoCase> {};

TEST_P(DocumentInfoInLibreOffice, PropertiesShowTitleAuthorAndDate) {
  const InfoCase& c = GetParam();
  std::string dir = MakeTempDir("papyrine-docinfo-");
  WriteFile(dir + "/doc.tex", c.source);
  RunResult r = RunProgram({PAPYRINE_BIN, "-P", CFG_DIR, "doc.tex"}, "", 60, dir);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  ASSERT_EQ(CheckRtf(ReadFile(dir + "/doc.rtf")), "");
  std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(dir + "/doc.rtf");
  SKIP_OR_FAIL_WITHOUT(fodt.has_value(), "LibreOffice");
  std::string meta;
  std::smatch m;
  if (std::regex_search(*fodt, m, std::regex(R"(<office:meta>([\s\S]*?)</office:meta>)"))) meta = m[1].str();
  EXPECT_EQ(MetaField(meta, "dc:title"), c.title) << meta;
  EXPECT_EQ(MetaField(meta, "meta:initial-creator"), c.author) << meta;
  std::string created = MetaField(meta, "meta:creation-date");
  EXPECT_EQ(created.substr(0, 10), c.creation_date) << meta;
  EXPECT_EQ(MetaField(meta, "dc:description"), c.description) << meta;
  if (!HasFailure()) RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentInfoInLibreOffice,
    ::testing::Values(
        InfoCase{"body_title_and_a_day",
                 "\\documentclass{article}\n\\begin{document}\n\\title{Set in the Body}\n"
                 "\\author{Ann One \\and Bo Two}\n\\date{22 December 2026}\n\\maketitle\nText.\n\\end{document}\n",
                 "Set in the Body", "Ann One, Bo Two", "2026-12-22", ""},
        InfoCase{"hyperref_options_and_a_season",
                 "\\documentclass{article}\n"
                 "\\usepackage[pdftitle={Options, With Blanks},pdfauthor=Cleo Marsh]{hyperref}\n"
                 "\\title{Other}\n\\date{Spring 2020}\n\\begin{document}\n\\maketitle\nText.\n\\end{document}\n",
                 "Options, With Blanks", "Cleo Marsh", "", "Spring 2020"}),
    [](const ::testing::TestParamInfo<InfoCase>& info) { return std::string(info.param.name); });

}  // namespace
