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

void CmdTabular(int code);
void CmdTable(int code);
void CmdMultiCol(int code);
void CmdMultiRow(int code);
void CmdHline(int code);
void CmdCentering(int code);
void CmdScaleBox(int code);
void CmdNewColumnType(int code);
// threeparttable (1), adjustbox (2) and tablenotes (3) around a table.
void CmdTableWrapper(int code);
void CmdTableNote(int code);  // \tnote{mark} of threeparttable
void CmdCaptionOf(int code);
// \rowcolor and \cellcolor (0), \columncolor (1), \rowcolors (2): read, not drawn.
void CmdTableColor(int code);
void CmdCellStack(int code);  // \makecell, \shortstack, \thead: the lines of one cell  // \captionof{type}{text}, a
                              // caption outside a float

void ResetTables();  // for tests
