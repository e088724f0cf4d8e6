// One scanner for the rows and cells of displays and grids, so that the equation
// fields, their shown results and Office Math cut a formula at the same places.

#include "math/grid.h"

#include "base/scan.h"
#include "base/util.h"

namespace {

bool StartsWith(std::string_view text, size_t at, std::string_view word) {
  return text.compare(at, word.size(), word) == 0;
}

// The nesting of braces and environments after the backslash-led token at text[i],
// and where the scan goes on. A stray closing token counts as none, so that the rows
// after it are still cut.
size_t Escape(std::string_view text, size_t i, int* depth) {
  if (StartsWith(text, i, "\\begin{")) {
    ++*depth;
  } else if (StartsWith(text, i, "\\end{")) {
    if (*depth > 0) --*depth;
  }
  return i + 2;
}

}  // namespace

size_t RowBreakEnd(std::string_view text, size_t at) {
  size_t i = at + 2;
  if (i < text.size() && text[i] == '*') i++;
  size_t j = i;
  while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) j++;
  if (j < text.size() && text[j] == '[') {
    size_t close = OptionalCloseFrom(text, j + 1);
    if (close != std::string_view::npos) i = close + 1;
  }
  return i;
}

std::vector<GridRow> SplitGrid(std::string_view body) {
  std::vector<GridRow> rows(1);
  size_t row = 0, cell = 0;
  int depth = 0;
  for (size_t i = 0; i < body.size();) {
    char c = body[i];
    if (c == '\\' && i + 1 < body.size()) {
      if (body[i + 1] == '\\' && depth == 0) {
        rows.back().cells.push_back(body.substr(cell, i - cell));
        rows.back().text = body.substr(row, i - row);
        rows.emplace_back();
        row = cell = i = RowBreakEnd(body, i);
        continue;
      }
      i = Escape(body, i, &depth);
      continue;
    }
    if (c == '{') depth++;
    if (c == '}' && depth > 0) depth--;
    if (c == '&' && depth == 0) {
      rows.back().cells.push_back(body.substr(cell, i - cell));
      cell = i + 1;
    }
    i++;
  }
  rows.back().cells.push_back(body.substr(cell));
  rows.back().text = body.substr(row);
  return rows;
}

size_t GridBodyEnd(std::string_view text, size_t from) {
  int depth = 0;
  for (size_t i = from; i < text.size();) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      if (depth == 0 && StartsWith(text, i, "\\end") && (i + 4 >= text.size() || !IsAsciiLetter(text[i + 4]))) return i;
      i = Escape(text, i, &depth);
      continue;
    }
    if (c == '{') depth++;
    if (c == '}' && depth > 0) depth--;
    i++;
  }
  return std::string_view::npos;
}
