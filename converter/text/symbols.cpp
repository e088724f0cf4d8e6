// pifont's symbols by their code in the Zapf Dingbats font, written as the Unicode
// characters of the Dingbats block; orcidlink's \orcidlink as a live link.

#include "text/symbols.h"

#include <cstdlib>
#include <string>

#include "base/diagnostics.h"
#include "base/escape.h"
#include "base/output.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "graphics/graphics.h"
#include "input/parser.h"
#include "text/dingbat_table.h"
#include "text/lists.h"

char32_t DingbatChar(long n) {
  if (n < kDingbatFirst || n > kDingbatLast) return 0;
  return kDingbatChars[n - kDingbatFirst];
}

namespace {

// The code of a \ding argument: decimal, or TeX's 'octal and "hex forms.
long CodeOf(const std::string& arg) {
  size_t b = arg.find_first_not_of(" \n");
  if (b == std::string::npos) return -1;
  int base = 10;
  if (arg[b] == '\'')
    base = 8, b++;
  else if (arg[b] == '"')
    base = 16, b++;
  const char* s = arg.c_str() + b;
  char* end = nullptr;
  long n = strtol(s, &end, base);
  return end == s ? -1 : n;
}

// The RTF of the symbol; empty, with a warning, for a code the font lacks, which
// LaTeX prints as nothing.
std::string SymbolRtf(const std::string& arg) {
  char32_t u = DingbatChar(CodeOf(arg));
  if (u == 0) {
    diagnostics(1, "\\ding{%s}: the Zapf Dingbats font has no such character", arg.c_str());
    return "";
  }
  return UnicodeCharRtf(u);
}

// How many 0.2in boxes \Pifill sets in a line that is an inch shorter than the text.
int RowCount() {
  std::optional<long> width = ParseGraphicsLength("\\linewidth");
  long twips = width ? *width : 6900;
  long n = (twips - 1440) / 288;
  if (n < 1) n = 1;
  return n > 200 ? 200 : static_cast<int>(n);
}

// A row of the symbol, as the text of the document.
std::string Row(const std::string& arg) {
  if (DingbatChar(CodeOf(arg)) == 0) return SymbolRtf(arg);  // the warning, once
  std::string row;
  for (int i = RowCount(); i > 0; i--) row += "\\ding{" + arg + "}" + (i > 1 ? "\\ " : "");
  return row;
}

// Like a letter, a symbol begins a paragraph.
void WriteSymbol(const std::string& rtf) {
  if (rtf.empty()) return;
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  WriteRtfText(rtf.data(), rtf.size());
}

}  // namespace

void CmdDing(int code) {
  bool on = (code & ON) != 0;
  int kind = code & ~ON;
  switch (kind) {
    case DING_SYMBOL: WriteSymbol(SymbolRtf(getBraceParam())); return;
    case DING_PISYMBOL: {
      std::string font = getBraceParam();
      std::string arg = getBraceParam();
      if (font != "pzd") {
        diagnostics(1, "\\Pisymbol{%s}{%s}: only the Zapf Dingbats font pzd is known; nothing is printed", font.c_str(),
                    arg.c_str());
        return;
      }
      WriteSymbol(SymbolRtf(arg));
      return;
    }
    case DING_LINE: {
      // A paragraph of its own (LaTeX's row is half an inch in from either side).
      std::string row = Row(getBraceParam());
      if (!row.empty()) ConvertString("\\par\\noindent " + row + "\\par ");
      return;
    }
    case DING_FILL:
      // The room left in the line is not known here: a row as wide as \dingline's.
      ConvertString(Row(getBraceParam()));
      return;
    case DING_LIST:
      if (on) {
        std::string arg = getBraceParam();
        // As the list environment with the symbol as its label argument.
        PushSource(std::nullopt, "{\\ding{" + arg + "}}{}");
        CmdList(ON | LIST_LIST);
        PopSource();
      } else {
        CmdList(LIST_LIST);
      }
      return;
    case DING_AUTOLIST:
      if (on) {
        std::string arg = getBraceParam();
        long first = CodeOf(arg);
        if (first < 0) first = kDingbatFirst;
        // As enumerate numbered from N, each number the code of its label's symbol.
        PushSource(std::nullopt, "[label=\\ding{\\arabic*},start=" + std::to_string(first) + "]");
        CmdList(ON | LIST_ENUMERATE);
        PopSource();
      } else {
        CmdList(LIST_ENUMERATE);
      }
      return;
    case DING_ORCIDLINK: {
      // No Unicode character is the ORCID iD mark: its letters stand in for it.
      std::string id = getBraceParam();
      ConvertString("\\href{https://orcid.org/" + id + "}{iD}");
      return;
    }
    default: return;
  }
}
