#pragma once
// The rows and cells of a display or a grid: one reading of the row break "\\" and
// the cell separator "&", which every form of an equation takes its rows from.

#include <string_view>
#include <vector>

struct GridRow {
  std::string_view text;                // the row as it stands, without its row break
  std::vector<std::string_view> cells;  // the row cut at its "&"
};

// Where the text after the row break "\\" at text[at] resumes: past a star and an
// optional space in brackets, which may follow after blanks or a line end.
size_t RowBreakEnd(std::string_view text, size_t at);

// The rows of a body at its "\\", each cut into cells at "&", both outside braces and
// inner environments. A final row break leaves an empty last row; a caller that wants
// none drops it.
std::vector<GridRow> SplitGrid(std::string_view body);

// The index of the "\end" that closes the environment whose body starts at from: the
// first one outside braces and inner environments, or npos when the text ends first.
size_t GridBodyEnd(std::string_view text, size_t from);
