// One table with a cell spanning two columns, rules and LaTeX's padding, opened in
// three independent RTF readers: LibreOffice, AbiWord and pandoc's RTF reader. The
// span must stay one cell over two columns where the reader knows spans, the cells
// must keep their padding, and the columns their natural widths (each cell's text as
// TeX sets it, plus \tabcolsep either side).

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "converted_document.h"
#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

const char* const kDocument =
    "\\documentclass{article}\n"
    "\\begin{document}\n"
    "\\begin{tabular}{|l|c|r|}\n"
    "\\hline\n"
    "\\multicolumn{2}{|c|}{Wide heading} & Third \\\\\n"
    "\\hline\n"
    "alpha & beta & gamma \\\\\n"
    "\\hline\n"
    "\\end{tabular}\n"
    "\\end{document}\n";

// TeX's widths of the texts in cmr10 (points), and \tabcolsep, 6 pt.
constexpr double kAlpha = 23.889, kWide = 60.278, kGamma = 31.667, kPad = 6;
// The columns: "alpha", then what "Wide heading" needs beyond the first column (it is
// wider than "beta" and the first column together, and widens the last it spans, as
// LaTeX does), then "gamma"; each with the padding.
const double kColumns[] = {kAlpha + 2 * kPad, kWide - kAlpha, kGamma + 2 * kPad};

double Inches(const std::string& length) { return atof(length.c_str()); }
double PointsToInches(double pt) { return pt / 72.27; }

std::string Attribute(const std::string& tag, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(tag, m, std::regex("\\b" + name + "=\"([^\"]*)\""))) return "";
  return m[1].str();
}

// A property written as "name:value;" in AbiWord's props attribute.
std::string Prop(const std::string& props, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(props, m, std::regex("(^|; ?)" + name + ":([^;]*)"))) return "";
  return m[2].str();
}

std::string PlainText(const std::string& xml) {
  std::string text = std::regex_replace(xml, std::regex("<[^>]*>"), " ");
  text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class ReaderTables : public ConvertedDocument {
 protected:
  void SetUp() override { Convert("papyrine-reader-tables-", kDocument); }
};

TEST_F(ReaderTables, LibreOfficeKeepsTheSpanThePaddingAndTheNaturalWidths) {
  std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(rtf_);
  SKIP_OR_FAIL_WITHOUT(fodt.has_value(), "LibreOffice");
  const std::string& x = *fodt;
  std::smatch row;
  ASSERT_TRUE(std::regex_search(x, row, std::regex(R"re(<table:table-row[^>]*>([\s\S]*?)</table:table-row>)re"))) << x;
  std::string first = row[1].str();
  std::smatch cell;
  ASSERT_TRUE(
      std::regex_search(first, cell, std::regex(R"re(<table:table-cell ([^>]*)>([\s\S]*?)</table:table-cell>)re")));
  EXPECT_EQ(Attribute(cell[1].str(), "table:number-columns-spanned"), "2") << first;
  EXPECT_EQ(PlainText(cell[2].str()), "Wide heading");
  std::string after = cell.suffix().str();
  EXPECT_EQ(after.find("<table:covered-table-cell"), after.find_first_not_of(" \n")) << first;
  EXPECT_NE(after.find("Third"), std::string::npos);

  // Every cell is padded by \tabcolsep, 120 twips, on both sides.
  std::string style = Attribute(cell[1].str(), "table:style-name");
  std::smatch props;
  ASSERT_TRUE(std::regex_search(
      x, props, std::regex("<style:style style:name=\"" + style + "\"[\\s\\S]*?<style:table-cell-properties ([^>]*)>")))
      << style;
  EXPECT_NEAR(Inches(Attribute(props[1].str(), "fo:padding-left")), 120 / 1440.0, 0.002);
  EXPECT_NEAR(Inches(Attribute(props[1].str(), "fo:padding-right")), 120 / 1440.0, 0.002);

  // The three columns: their widest cell and the padding.
  std::vector<double> widths;
  std::regex column(
      R"re(<style:style style:name="[^"]*" style:family="table-column">\s*<style:table-column-properties style:column-width="([^"]*)")re");
  for (auto it = std::sregex_iterator(x.begin(), x.end(), column); it != std::sregex_iterator(); ++it)
    widths.push_back(Inches((*it)[1].str()));
  ASSERT_EQ(widths.size(), 3u) << x;
  for (size_t k = 0; k < 3; k++) EXPECT_NEAR(widths[k], PointsToInches(kColumns[k]), 0.005) << "column " << k + 1;
}

TEST_F(ReaderTables, AbiWordKeepsTheSpanAndTheNaturalWidths) {
  std::string abiword = FindProgram("abiword");
  SKIP_OR_FAIL_WITHOUT(!abiword.empty(), "AbiWord");
  std::string abw = dir_ + "/doc.abw";
  RunResult r = RunProgram({abiword, "--to=abw", "-o", abw, rtf_}, "", 120, dir_, {"HOME=" + dir_});
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  ASSERT_TRUE(FileExists(abw)) << r.err;
  std::string doc = ReadFile(abw);
  std::smatch table;
  ASSERT_TRUE(std::regex_search(doc, table, std::regex(R"re(<table [^>]*props="([^"]*)")re"))) << doc;
  // The row starts left of the margin by the padding, so the text lines up with it.
  EXPECT_NEAR(Inches(Prop(table[1].str(), "table-column-leftpos")), -120 / 1440.0, 0.002);
  std::string columns = Prop(table[1].str(), "table-column-props");
  std::vector<double> widths;
  for (size_t at = 0; at < columns.size();) {
    size_t slash = columns.find('/', at);
    if (slash == std::string::npos) break;
    widths.push_back(Inches(columns.substr(at, slash - at)));
    at = slash + 1;
  }
  ASSERT_EQ(widths.size(), 3u) << columns;
  // AbiWord keeps a column's width less its own spacing between columns.
  double spacing = Inches(Prop(table[1].str(), "table-col-spacing"));
  for (size_t k = 0; k < 3; k++)
    EXPECT_NEAR(widths[k] + spacing, PointsToInches(kColumns[k]), 0.005) << "column " << k + 1;

  struct Found {
    std::string text, left, right, top;
  };
  std::vector<Found> cells;
  std::regex cell(R"re(<cell [^>]*props="([^"]*)"[^>]*>([\s\S]*?)</cell>)re");
  for (auto it = std::sregex_iterator(doc.begin(), doc.end(), cell); it != std::sregex_iterator(); ++it) {
    std::string p = (*it)[1].str();
    cells.push_back(
        {PlainText((*it)[2].str()), Prop(p, "left-attach"), Prop(p, "right-attach"), Prop(p, "top-attach")});
  }
  ASSERT_EQ(cells.size(), 5u) << doc;
  EXPECT_EQ(cells[0].text, "Wide heading");
  EXPECT_EQ(cells[0].left + "-" + cells[0].right, "0-2");
  EXPECT_EQ(cells[1].text, "Third");
  EXPECT_EQ(cells[1].left + "-" + cells[1].right, "2-3");
  const char* const second[] = {"alpha", "beta", "gamma"};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(cells[static_cast<size_t>(2 + k)].text, second[k]);
    EXPECT_EQ(cells[static_cast<size_t>(2 + k)].left, std::to_string(k));
    EXPECT_EQ(cells[static_cast<size_t>(2 + k)].top, "1");
  }
}

TEST_F(ReaderTables, PandocKeepsTheSpannedCellWhole) {
  std::string pandoc = FindProgram("pandoc");
  SKIP_OR_FAIL_WITHOUT(!pandoc.empty(), "pandoc");
  RunResult r = RunProgram({pandoc, "-f", "rtf", "-t", "native", rtf_}, "", 120, dir_);
  ASSERT_TRUE(r.exited && r.status == 0) << r.err;
  std::string native = std::regex_replace(r.out, std::regex(R"(\s+)"), " ");
  // pandoc 2.17 reads cells in order and no cell edges, so it knows no spans of either
  // form: the table has three columns, the wide cell stays one cell with its whole
  // text, and every other cell has its own.
  EXPECT_NE(native.find("[ Table"), std::string::npos) << native;
  EXPECT_EQ(std::regex_replace(native,
                               std::regex(R"(.*\[ Table .*?\(Caption Nothing \[\]\) \[ (.*?) \] \(TableHead.*)"), "$1"),
            "( AlignDefault , ColWidthDefault ) , ( AlignDefault , ColWidthDefault ) , ( AlignDefault , "
            "ColWidthDefault )");
  for (
      const char* piece : {
          R"((ColSpan 1) [ Para [ Str "Wide" , Space , Str "heading" ] ])",
          R"((ColSpan 1) [ Para [ Str "Third" ] ])",
          R"((ColSpan 1) [ Para [ Str "alpha" ] ] , Cell ( "" , [] , [] ) AlignDefault (RowSpan 1) (ColSpan 1) [ Para [ Str "beta" ] ] , Cell ( "" , [] , [] ) AlignDefault (RowSpan 1) (ColSpan 1) [ Para [ Str "gamma" ] ])",
      })
    EXPECT_NE(native.find(piece), std::string::npos) << piece << "\n" << native;
}

}  // namespace
