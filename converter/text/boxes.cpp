// A box keeps its content on one line: it is converted in restricted horizontal
// mode, where blanks become non-breaking spaces.

#include "text/boxes.h"

#include <string>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "graphics/graphics.h"
#include "input/parser.h"
#include "text/colors.h"
#include "text/tables.h"

void CmdBox(int) {
  // A box begins a paragraph when it stands at the start of one, as in LaTeX.
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  int mode = GetTexMode();
  diagnostics(4, "Entering CmdBox()");
  if (g_processing_fields) g_processing_fields++;
  SetTexMode(MODE_RESTRICTED_HORIZONTAL);
  char c = getNonSpace();
  diagnostics(4, "Entering Convert() from CmdBox");
  if (c == '{') {
    // Convert runs over the group and returns when its closing brace is converted.
    ungetTexChar(c);
    Convert();
  } else {
    ungetTexChar(c);
    std::string arg = getBraceParam();
    ConvertString("{" + arg + "}");
  }
  diagnostics(4, "Exiting Convert() from CmdBox");
  if (g_processing_fields) g_processing_fields--;
  SetTexMode(mode);
  diagnostics(4, "Exited CmdBox()");
}

void CmdBoxText(int code) {
  auto options = [](int n) {
    for (int i = 0; i < n; i++) {
      std::optional<std::string> opt = getBracketParam();
      if (!opt) break;
      UpdateLineNumber(*opt);
    }
  };
  auto dropped = [] { UpdateLineNumber(getBraceParam()); };
  std::optional<int> frame_color, background;
  switch (code) {
    case BOX_FRAMEBOX:
    case BOX_MAKEBOX: options(2); break;
    case BOX_FCOLORBOX:
      frame_color = ReadColorArgument();
      background = ReadColorArgument();
      break;
    case BOX_PARBOX:
      options(3);
      dropped();
      break;
    case BOX_RAISEBOX:
      dropped();
      options(2);
      break;
    case BOX_COLORBOX: background = ReadColorArgument(); break;
    default: break;
  }
  std::string text = getBraceParam();
  bool frame = code == BOX_FBOX || code == BOX_FRAMEBOX || code == BOX_FCOLORBOX;
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  // A frame is a border round the characters; a word processor has no box of its own.
  if (frame) fprintRTF("{\\chbrdr\\brdrs\\brdrw10 ");
  if (frame_color) fprintRTF("\\brdrcf%d ", *frame_color);
  // The background as Word writes it (a pattern of no shading in that colour), and
  // \cb for readers that know only that.
  if (background) fprintRTF("{\\chshdng0\\chcbpat%d\\cb%d ", *background, *background);
  if (code == BOX_PARBOX) {
    // A paragraph box: its text may break into lines.
    ConvertString("{" + text + "}");
  } else {
    int mode = GetTexMode();
    if (g_processing_fields) g_processing_fields++;
    SetTexMode(MODE_RESTRICTED_HORIZONTAL);
    ConvertString("{" + text + "}");
    if (g_processing_fields) g_processing_fields--;
    SetTexMode(mode);
  }
  if (background) fprintRTF("}");
  if (frame) fprintRTF("}");
}

void CmdMinipage(int code) {
  if (!(code & ON)) {
    CloseBoxWidth();
    return;
  }
  // Position, height and inner position in brackets, then the width, which is the
  // line width that pictures inside are measured against.
  for (int i = 0; i < 3; i++) {
    std::optional<std::string> opt = getBracketParam();
    if (!opt) break;
    UpdateLineNumber(*opt);
  }
  std::string width = getBraceParam();
  UpdateLineNumber(width);
  OpenBoxWidth(width);
}

void CmdColsep(int) {
  if (!g_processing_tabular) {
    fprintRTF("{\\'a7}");
    return;
  }
  actCol++;
  if (GetTexMode() == MODE_DISPLAYMATH) {
    fprintRTF("\\tab ");
    return;
  }
  fprintRTF("\\cell\\pard\\intbl ");
  if (!colFmt.empty())
    fprintRTF("\\q%c ", ColumnAlignment(actCol));
  else
    diagnostics(1, "Fatal, Fatal! CmdColsep called whith colFmt == NULL.");
}
