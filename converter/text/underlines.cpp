// soul's and ulem's text decorations. Each takes one argument, written in an RTF
// group with the character formatting that shows the same: RTF has underlines of
// several kinds, a single and a double line through, and a highlight colour.

#include "text/underlines.h"

#include <string>

#include "base/diagnostics.h"
#include "base/output.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/colors.h"

namespace {

std::string highlight_color = "yellow";  // soul's default

const char* Formatting(int code) {
  switch (code) {
    case TEXT_LINE_UNDER: return "\\ul ";
    case TEXT_LINE_DOUBLE_UNDER: return "\\uldb ";
    case TEXT_LINE_WAVE: return "\\ulwave ";
    case TEXT_LINE_STRIKE: return "\\strike ";
    case TEXT_LINE_CROSS: return "\\striked1 ";
    case TEXT_LINE_DASH: return "\\uldash ";
    case TEXT_LINE_DOT: return "\\uld ";
    // soul spaces letters by about a quarter of their size: 2 points at 10 points.
    case TEXT_LINE_SPACED: return "\\expnd8\\expndtw40 ";
    case TEXT_LINE_CAPS: return "\\scaps ";
    default: return "";
  }
}

}  // namespace

void CmdTextLine(int code) {
  if (code == TEXT_LINE_SET_HIGHLIGHT) {
    highlight_color = getBraceParam();
    return;
  }
  std::string text = getBraceParam();
  UpdateLineNumber(text);
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  diagnostics(4, "CmdTextLine %d <%s>", code, text.c_str());
  std::string formatting = Formatting(code);
  if (code == TEXT_LINE_HIGHLIGHT) {
    // The highlight and the character shading both name the entry: readers take one or the other.
    if (std::optional<int> entry = ColorEntryOf(highlight_color))
      formatting = FormatString("\\highlight%d\\chshdng0\\chcbpat%d ", *entry, *entry);
    else
      diagnostics(1, "Highlight colour <%s> not understood; the text is not highlighted", highlight_color.c_str());
  }
  fprintRTF("{%s", formatting.c_str());
  ConvertString("{" + text + "}");
  fprintRTF("}");
}

void ResetTextLines() { highlight_color = "yellow"; }
