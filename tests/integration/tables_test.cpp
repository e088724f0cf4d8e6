// A document with one table of each kind (rules, spans, a fixed-width column,
// booktabs, \multirow, a table float, a longtable with caption and label) and a
// tabbing environment is opened in LibreOffice. Its flat ODT must hold one table
// per LaTeX table, with the rows, columns, spanned cells, rules and widths that the
// LaTeX source asks for, and the text of every cell in its place.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

// Finds a value by plain search: the first match wins, so a whole style's XML can be passed as
// well as a single tag. The leading blank keeps a name from matching the tail of a longer one, and
// the =" after it keeps fo:border from matching fo:border-top. An absent attribute and an empty
// one both give "".
std::string Attribute(const std::string& tag, const std::string& name) {
  size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  // Steps over the blank, the name and the two characters =" to the first character of the value.
  at += name.size() + 3;
  return tag.substr(at, tag.find('"', at) - at);
}

// The text of an XML fragment: tags dropped, tabs and spaces as one blank.
std::string Text(const std::string& xml) {
  std::string out;
  for (size_t i = 0; i < xml.size(); i++) {
    if (xml[i] == '<') {
      size_t end = xml.find('>', i);
      if (end == std::string::npos) break;
      if (xml.compare(i, 9, "<text:tab") == 0 || xml.compare(i, 7, "<text:s") == 0) out += ' ';
      // The end of a paragraph counts as a blank, so two paragraphs in one cell don't run
      // together; the last one's blank is trimmed below.
      if (xml.compare(i, 8, "</text:p") == 0) out += ' ';
      i = end;
    } else if (xml[i] == '&') {
      size_t end = xml.find(';', i);
      std::string ent = xml.substr(i, end - i + 1);
      // An entity other than these three becomes "?", which then shows up in the failed
      // comparison.
      out += ent == "&amp;" ? "&" : ent == "&lt;" ? "<" : ent == "&gt;" ? ">" : "?";
      i = end;
    } else {
      out += xml[i];
    }
  }
  std::string squeezed;
  // A blank is dropped at the start or after another blank, so " a\n b " becomes "a b " here and
  // loses its last blank below.
  for (char c : out) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (squeezed.empty() || squeezed.back() == ' ')) continue;
    squeezed += blank ? ' ' : c;
  }
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

// One place in a table's grid. A covered cell is a place hidden under another cell's span; the
// spans stay 1 when the tag doesn't state them.
struct OdtCell {
  std::string text, style;
  int columns = 1, rows = 1;
  bool covered = false;
};

// Rows keep their covered cells, so a cell's index in its row is its grid column even after a
// span.
struct OdtTable {
  std::string style;
  std::vector<std::string> column_styles;  // one per column, repeats expanded
  std::vector<std::vector<OdtCell>> rows;
};

// What the tests need from a flat ODT. Tables and cells hold only style names; widths, alignment
// and borders are looked up through the styles map.
struct Odt {
  std::map<std::string, std::string> styles;  // name -> the style's XML
  std::vector<OdtTable> tables;
  std::string body;

  // A property of a style, as written in any of its property elements.
  std::string Property(const std::string& style, const std::string& name) const {
    // An unknown style reads the same as a property that isn't set.
    auto it = styles.find(style);
    return it == styles.end() ? "" : Attribute(it->second, name);
  }
  // Whether the cell style draws a line on that side ("top", "bottom", "left", "right").
  bool Border(const OdtCell& cell, const std::string& side) const {
    // The side's own property goes before the shorthand: "none" for fo:border-top means no line
    // there even if fo:border draws one. With neither set there is no line.
    std::string b = Property(cell.style, "fo:border-" + side);
    if (b.empty()) b = Property(cell.style, "fo:border");
    return !b.empty() && b != "none";
  }
};

// Reads the document by string search, not with an XML parser, and relies on well-formed input. A
// table ends at the first closing tag after it, so tables must not be nested.
Odt ReadOdt(const std::string& fodt) {
  Odt odt;
  for (size_t at = fodt.find("<style:style "); at != std::string::npos; at = fodt.find("<style:style ", at + 1)) {
    size_t end = fodt.find("</style:style>", at);
    std::string tag = fodt.substr(at, fodt.find('>', at) - at + 1);
    odt.styles[Attribute(tag, "style:name")] = fodt.substr(at, end - at);
  }
  size_t text_at = fodt.find("<office:text");
  // Starting at the end of the string gives an empty body when there is no text element; npos
  // would make substr throw.
  odt.body = fodt.substr(text_at == std::string::npos ? fodt.size() : text_at);
  const std::string& b = odt.body;
  for (size_t at = b.find("<table:table "); at != std::string::npos; at = b.find("<table:table ", at + 1)) {
    size_t end = b.find("</table:table>", at);
    std::string xml = b.substr(at, end - at);
    OdtTable t;
    // Only the opening tag is searched, so a cell's style name can't be taken for the table's.
    t.style = Attribute(xml.substr(0, xml.find('>')), "table:style-name");
    for (size_t c = xml.find("<table:table-column "); c != std::string::npos;
         c = xml.find("<table:table-column ", c + 1)) {
      std::string tag = xml.substr(c, xml.find('>', c) - c + 1);
      std::string repeat = Attribute(tag, "table:number-columns-repeated");
      // One element may stand for several equal columns: a repeat count of 3 adds three entries,
      // so the index stays the column number.
      for (int k = 0; k < (repeat.empty() ? 1 : atoi(repeat.c_str())); k++)
        t.column_styles.push_back(Attribute(tag, "table:style-name"));
    }
    for (size_t r = xml.find("<table:table-row"); r != std::string::npos; r = xml.find("<table:table-row", r + 1)) {
      // The search text is also the start of the <table:table-rows> wrapper, which is not a row
      // itself.
      if (xml.compare(r, 17, "<table:table-rows") == 0) continue;
      size_t row_end = xml.find("</table:table-row>", r);
      std::string row = xml.substr(r, row_end - r);
      std::vector<OdtCell> cells;
      // Ordinary and covered cells are picked out in one pass, which keeps them in document order
      // and so in their grid columns.
      for (size_t c = row.find("<table:"); c != std::string::npos; c = row.find("<table:", c + 1)) {
        bool cell = row.compare(c, 17, "<table:table-cell") == 0;
        bool covered = row.compare(c, 25, "<table:covered-table-cell") == 0;
        if (!cell && !covered) continue;
        size_t tag_end = row.find('>', c);
        std::string tag = row.substr(c, tag_end - c + 1);
        OdtCell oc;
        oc.covered = covered;
        oc.style = Attribute(tag, "table:style-name");
        std::string cols = Attribute(tag, "table:number-columns-spanned");
        std::string rows = Attribute(tag, "table:number-rows-spanned");
        if (!cols.empty()) oc.columns = atoi(cols.c_str());
        if (!rows.empty()) oc.rows = atoi(rows.c_str());
        // A self-closed cell has no closing tag; searching for one would swallow the cell after
        // it. Its text stays empty.
        if (tag[tag.size() - 2] != '/') {
          size_t close = row.find(covered ? "</table:covered-table-cell>" : "</table:table-cell>", tag_end);
          oc.text = Text(row.substr(tag_end + 1, close - tag_end - 1));
          c = close;
        }
        cells.push_back(oc);
      }
      t.rows.push_back(cells);
      r = row_end;
    }
    odt.tables.push_back(t);
    at = end;
  }
  return odt;
}

// A length such as "1.1811in" or "3cm" in centimetres.
double Centimetres(const std::string& length) {
  // atof stops at the unit, and a length without a unit named below is taken as centimetres.
  // "1.1811in" gives 1.1811 * 2.54 = 3.0. Points are 72 to the inch here, not TeX's 72.27.
  double v = atof(length.c_str());
  if (length.find("in") != std::string::npos) return v * 2.54;
  if (length.find("mm") != std::string::npos) return v / 10;
  if (length.find("pt") != std::string::npos) return v * 2.54 / 72;
  return v;
}

// The cells' texts, covered cells as "-", rows separated by "/".
std::string Shape(const OdtTable& t) {
  std::string out;
  for (const auto& row : t.rows) {
    if (!out.empty()) out += " / ";
    for (size_t k = 0; k < row.size(); k++) {
      if (k) out += " | ";
      // A covered cell prints as "-" whatever it holds. A cell over two columns prints as
      // "two<2>", one over two rows as "m1^2".
      out += row[k].covered ? "-" : row[k].text;
      if (row[k].columns > 1) out += "<" + std::to_string(row[k].columns) + ">";
      if (row[k].rows > 1) out += "^" + std::to_string(row[k].rows);
    }
  }
  return out;
}

// Converts the fixture once for the whole suite; the tests only read the shared result. The suite
// setup records how the run went, and SetUp turns that into a failure or a skip before each test.
class TablesInLibreOffice : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(MakeTempDir("papyrine-tables-"));
    WriteFile(*dir_ + "/tables.tex", ReadFile(std::string(FIXTURES_DIR) + "/tables/tables.tex"));
    RunResult r = RunProgram({PAPYRINE_BIN, "tables.tex"}, "", 60, *dir_);
    ok_ = r.exited && r.status == 0;
    err_ = new std::string(r.err);
    rtf_ = new std::string(ReadFile(*dir_ + "/tables.rtf"));
    // The three strings are set by now, so SetUp and the teardown can dereference them after a
    // failed run; odt_ stays null.
    if (!ok_) return;
    std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(*dir_ + "/tables.rtf");
    if (fodt) odt_ = new Odt(ReadOdt(*fodt));
  }
  static void TearDownTestSuite() {
    RemoveTree(*dir_);
    delete dir_;
    delete err_;
    delete rtf_;
    delete odt_;
    // The setup assigns odt_ only on success, so a pointer left over from an earlier run of the
    // suite would pass SetUp's null check.
    odt_ = nullptr;
  }
  // The converter's result and its RTF are checked before LibreOffice is asked for, so a broken
  // conversion fails even where LibreOffice is absent. The count of seven also guards the
  // unchecked table indexes below.
  void SetUp() override {
    ASSERT_TRUE(ok_) << *err_;
    ASSERT_EQ(CheckRtf(*rtf_), "");
    SKIP_OR_FAIL_WITHOUT(odt_ != nullptr, "LibreOffice");
    ASSERT_EQ(odt_->tables.size(), 7u) << "one ODT table per LaTeX table";
  }
  const OdtTable& Table(int k) { return odt_->tables[static_cast<size_t>(k)]; }
  // Indexes count from 0 and include covered cells. A missing row or cell throws, which fails the
  // test instead of reading out of bounds.
  const OdtCell& At(int table, int row, int cell) {
    return odt_->tables[static_cast<size_t>(table)].rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(cell));
  }
  static std::string* dir_;
  static std::string* err_;
  static std::string* rtf_;
  static Odt* odt_;
  static bool ok_;
};
std::string* TablesInLibreOffice::dir_ = nullptr;
std::string* TablesInLibreOffice::err_ = nullptr;
std::string* TablesInLibreOffice::rtf_ = nullptr;
Odt* TablesInLibreOffice::odt_ = nullptr;
bool TablesInLibreOffice::ok_ = false;

TEST_F(TablesInLibreOffice, EveryCellIsInItsPlace) {
  // In document order, in Shape's notation. In the second table "two" spans two columns, so "-"
  // holds the second place and s1 keeps the third.
  const char* const want[] = {
      "a1 | b1 | c1 / a2 | b2 | c2 / a3 | b3 | c3",
      "two<2> | - | s1 / three<3> | - | - / s2 | s3 | s4",
      "wide | narrow",
      "Name | Value / alpha | 1 / beta | 2",
      "m1^2 | r1 / - | r2",
      "f1 | f2",
      "Key | Number / k1 | 10 / k2 | 20",
  };
  for (size_t k = 0; k < std::size(want); k++)
    EXPECT_EQ(Shape(Table(static_cast<int>(k))), want[k]) << "table " << k + 1;
}

TEST_F(TablesInLibreOffice, HlineClineAndVerticalRulesAreCellBorders) {
  // Places in the first table, counted from 0. The bottom of row 1 is open under cell 0 and drawn
  // under cells 1 and 2, as a \cline over columns 2 and 3 leaves it. The false cases matter: a
  // table with every border drawn would pass the others.
  struct {
    int row, cell;
    const char* side;
    bool drawn;
  } cases[] = {
      {0, 0, "top", true},    {0, 2, "top", true},     {0, 0, "left", true},   {0, 2, "right", true},
      {0, 1, "bottom", true}, {1, 0, "bottom", false}, {1, 1, "bottom", true}, {1, 2, "bottom", true},
      {1, 0, "top", false},   {2, 0, "bottom", true},  {2, 0, "right", true},  {2, 2, "right", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(odt_->Border(At(0, c.row, c.cell), c.side), c.drawn)
        << "row " << c.row + 1 << " cell " << c.cell + 1 << " " << c.side;
}

// The middle rule is looked for as the bottom of the header row. Nothing may be drawn between the
// two data rows, alpha and beta.
TEST_F(TablesInLibreOffice, BooktabsRulesAreDrawnAndNoVerticalOnes) {
  for (int cell = 0; cell < 2; cell++) {
    EXPECT_TRUE(odt_->Border(At(3, 0, cell), "top"));
    EXPECT_TRUE(odt_->Border(At(3, 0, cell), "bottom"));
    EXPECT_FALSE(odt_->Border(At(3, 1, cell), "bottom"));
    EXPECT_TRUE(odt_->Border(At(3, 2, cell), "bottom"));
    for (int row = 0; row < 3; row++) {
      EXPECT_FALSE(odt_->Border(At(3, row, cell), "left"));
      EXPECT_FALSE(odt_->Border(At(3, row, cell), "right"));
    }
  }
}

TEST_F(TablesInLibreOffice, FixedWidthColumnKeepsItsWidthAndTheOtherTakesItsNaturalWidth) {
  const OdtTable& t = Table(2);
  ASSERT_EQ(t.column_styles.size(), 2u);
  double first = Centimetres(odt_->Property(t.column_styles[0], "style:column-width"));
  // The expected width below comes to 42.33 TeX points, about 1.49 cm.
  double second = Centimetres(odt_->Property(t.column_styles[1], "style:column-width"));
  EXPECT_NEAR(first, 3.0, 0.05);
  // TeX sets "narrow" 30.33 pt wide in cmr10; \tabcolsep adds 6 pt either side.
  EXPECT_NEAR(second, (30.33 + 12) / 72.27 * 2.54, 0.05);
}

TEST_F(TablesInLibreOffice, FloatAndLongtableStandCentredUnderTheirNumberedCaptions) {
  EXPECT_EQ(odt_->Property(Table(5).style, "table:align"), "center");
  EXPECT_EQ(odt_->Property(Table(6).style, "table:align"), "center");
  // The first table is the contrast: it shows that centring isn't applied to every table.
  EXPECT_EQ(odt_->Property(Table(0).style, "table:align"), "left");
  const std::string& b = odt_->body;
  size_t float_table = b.find("table:name=\"" + std::string("Table6") + "\"");
  size_t float_caption = b.find("Floating");
  size_t long_caption = b.find("Long values");
  size_t long_table = b.find("table:name=\"Table7\"");
  // npos is the largest size_t, so without this a missing float caption would pass the comparison
  // below.
  ASSERT_NE(float_caption, std::string::npos);
  ASSERT_NE(long_caption, std::string::npos);
  EXPECT_LT(float_table, float_caption) << "the float's caption follows its table, as in the source";
  EXPECT_LT(long_caption, long_table) << "the longtable's caption stands above it, as in the source";
  // Table 1 and Table 2, each number inside the bookmark the references point to.
  for (auto [label, number] : {std::pair<const char*, const char*>{"tab_float", "1"}, {"tab_long", "2"}}) {
    std::string start = "<text:bookmark-start text:name=\"" + std::string(label) + "\"/>";
    size_t at = b.find(start);
    ASSERT_NE(at, std::string::npos) << label;
    size_t end = b.find("<text:bookmark-end text:name=\"" + std::string(label) + "\"/>", at);
    // The bookmark must hold the number alone, without the word before it, since a reference shows
    // what the bookmark encloses.
    EXPECT_EQ(Text(b.substr(at, end - at)), number) << label;
    EXPECT_NE(b.find("text:ref-name=\"" + std::string(label) + "\""), std::string::npos) << label;
  }
}

TEST_F(TablesInLibreOffice, TabbingLinesAreParagraphsWithTabsAndTheKillLineIsGone) {
  const std::string& b = odt_->body;
  // Matched against the raw XML, because Text would turn the tab into a blank.
  EXPECT_NE(b.find("t1 <text:tab/> t2"), std::string::npos);
  EXPECT_NE(b.find("t3 <text:tab/> t4"), std::string::npos);
  // A \kill line sets tab stops but prints nothing. The whole body is searched, so no other text
  // in the fixture may contain these two letters together.
  EXPECT_EQ(b.find("yy"), std::string::npos);
}

}  // namespace
