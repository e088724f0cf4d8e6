#include "text/tables.h"

#include "driver/output.h"

int actCol = 0;
std::string colFmt;

char ColumnAlignment(int col) {
  if (col >= 0 && static_cast<size_t>(col) < colFmt.size()) return colFmt[col];
  return 'l';
}

void CmdTabjump() { fprintRTF("\\tab "); }
void CmdTabset() {}
