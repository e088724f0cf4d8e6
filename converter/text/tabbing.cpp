// The tabbing environment: every line is a paragraph and every \> an RTF tab on the
// reader's default tab stops; lines that only set tab stops (\kill) are not written.

#include "text/tabbing.h"

#include "base/globals.h"
#include "base/output.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/paragraphs.h"
#include "text/tables.h"

void CmdTabjump() { fprintRTF("\\tab "); }
void CmdTabset() {}

void TabbingWriteRow(const std::string& line, int height) {
  if (line.empty()) return;
  diagnostics(4, "TabbingWriteRow height=%d twpi, row <%s>", height, line.c_str());
  if (line.find("\\kill") != std::string::npos) return;
  ConvertString(line);
  CmdEndParagraph(0);
  CmdIndent(2);
}

void ConvertTabbing(const std::string& body) {
  // Tabbing is a display: its first line does not run on from the text before it.
  CmdEndParagraph(0);
  CmdIndent(1);
  g_processing_tabbing = true;
  diagnostics(2, "table_table_table_table_table\n%stable_table_table_table_table", body.c_str());
  std::vector<RawRow> lines = SplitTableRows(body, true);
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& next = i + 1 < lines.size() ? lines[i + 1].text : std::string();
    diagnostics(2, "this row=<%s>", lines[i].text.c_str());
    diagnostics(2, "next row=<%s>", next.c_str());
    TabbingWriteRow(lines[i].text, lines[i].height);
  }
}

void CmdTabbingAccent(int) {
  char accent = getTexChar();
  if (accent != '=' && accent != '\'' && accent != '`') {
    ungetTexChar(accent);
    return;
  }
  char c = getNonSpace();
  std::string arg;
  if (c == '{') {
    ungetTexChar(c);
    arg = getBraceParam();
  } else {
    arg.push_back(c);
  }
  bool saved = g_processing_tabbing;
  g_processing_tabbing = false;
  ConvertString(std::string("\\") + accent + "{" + arg + "}");
  g_processing_tabbing = saved;
}

void CmdTabStack(int) {}
