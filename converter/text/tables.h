#pragma once
// Tabular and tabbing state read by the conversion loop.

#include <string>

extern int actCol;          // current column of the tabular row being written
extern std::string colFmt;  // alignment letter of each column, index 0 unused

// The alignment letter of column col, 'l' for columns the format does not name.
char ColumnAlignment(int col);
void CmdTabjump();
void CmdTabset();
