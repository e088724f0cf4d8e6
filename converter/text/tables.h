#pragma once
// Tables: the tabular family, longtable, tabularx and the table float, written as
// native RTF tables; the row splitter they share with tabbing.

#include <string>
#include <string_view>
#include <vector>

extern int actCol;               // current column of the tabular row being written
extern std::string colFmt;       // alignment letter of each column of the current table
extern bool g_processing_table;  // inside a table float: a caption numbers a table

// The alignment letter of column col, 'l' for columns the format does not name.
char ColumnAlignment(int col);

// One column of a format, after *{n}{...} and user column types are expanded.
struct TableColumn {
  char align = 'l';     // 'l', 'c' or 'r' of the cell paragraphs
  char valign = 't';    // 't', 'c' (m column) or 'b' (b column)
  int width = 0;        // stated width in twips (p, m, b), 0 for a free column
  bool x = false;       // an X column of tabularx
  int rules_after = 0;  // number of '|' right of the column
  std::string before;   // >{...}: text put in front of every cell
  std::string after;    // <{...}: text put after every cell
};

struct TableFormat {
  int rules_before = 0;  // number of '|' left of the first column
  std::vector<TableColumn> columns;
};

// Reads a column format such as "|l|c|p{3cm}|" or "*{3}{c}".
TableFormat ParseColumnFormat(const std::string& format);

// How a row of a table body ends.
enum class RowEnd { None, Break, FirstHead, Head, Foot, LastFoot, Kill };

struct RawRow {
  std::string text;
  RowEnd end = RowEnd::None;
  int height = 0;  // extra height after \\ in brackets, twips
};

// Splits a body into rows at \\ (and \tabularnewline and longtable's section ends);
// in tabbing mode a row also ends right after \kill. Separators inside braces, inside
// an environment and inside \verb belong to the cell.
std::vector<RawRow> SplitTableRows(std::string_view body, bool tabbing);
// Splits a row into its cells at the unescaped & outside braces and environments.
std::vector<std::string> SplitTableCells(std::string_view row);

// Reads an environment body up to its own \end, counting nested environments of the
// same name; the end marker is consumed.
std::string ReadEnvironmentBody(const std::string& name, bool raw);

// Codes of CmdTabular; from TABULAR_X on the kinds spread X columns over a width.
enum {
  TABULAR_TABULAR = 1,
  TABULAR_STAR = 2,  // tabular*
  TABULAR_LONGTABLE = 3,
  TABULAR_LONGTABLE_STAR = 4,
  TABULAR_TABBING = 5,
  TABULAR_X = 6,  // tabularx
  TABULAR_Y = 7,  // tabulary
  TABULAR_XLTABULAR = 8,
};
// Codes of CmdTable.
enum {
  TABLE_FLOAT = 2,
  TABLE_FLOAT_STAR = 3,
  TABLE_SIDEWAYS = 4,
  TABLE_SIDEWAYS_STAR = 5,
  TABLE_WRAP = 6,  // wraptable
};
void CmdTabular(int code);
void CmdTable(int code);
void CmdMultiCol(int code);
void CmdMultiRow(int code);
// Codes of CmdHline: what each rule command reads.
enum {
  RULE_HLINE = 0,
  RULE_CLINE = 1,
  RULE_BOOKTABS = 2,
  RULE_CMIDRULE = 3,
  RULE_ADDLINESPACE = 4,
  RULE_SPECIALRULE = 5,
  RULE_NONE = 6,
};
void CmdHline(int code);
// Codes of CmdCentering.
enum {
  CENTERING = 1,
  RAGGED_LEFT = 2,
  RAGGED_RIGHT = 3,
};
void CmdCentering(int code);
// Codes of CmdScaleBox.
enum {
  BOX_RESIZE = 1,
  BOX_SCALE = 2,
};
void CmdScaleBox(int code);
void CmdNewColumnType(int code);
// threeparttable, adjustbox and tablenotes around a table.
// Codes of CmdTableWrapper.
enum {
  WRAPPER_THREEPARTTABLE = 1,
  WRAPPER_ADJUSTBOX = 2,
  WRAPPER_TABLENOTES = 3,
};
void CmdTableWrapper(int code);
void CmdTableNote(int code);  // \tnote{mark} of threeparttable
void CmdCaptionOf(int code);
// \rowcolor and \cellcolor, \columncolor, \rowcolors: read, not drawn.
// Codes of CmdTableColor.
enum {
  COLOR_ROW_OR_CELL = 0,
  COLOR_COLUMN = 1,
  COLOR_ROWS = 2,
};
void CmdTableColor(int code);
void CmdCellStack(int code);  // \makecell, \shortstack, \thead: the lines of one cell  // \captionof{type}{text}, a
                              // caption outside a float

void ResetTables();  // for tests
