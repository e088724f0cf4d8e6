// Sub-figure references and wrapped figures.

#include "text/subfloats.h"

#include <optional>
#include <string>

#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "refs/xref.h"

void CmdSubref(int) {
  std::string key = getBraceParam();
  std::optional<std::string> shown = ScanAux("newlabel", "sub@" + key, 1);
  // Without the sub-figure's own entry the whole number is the closest LaTeX gives,
  // and an unknown label is warned as \ref warns it.
  if (!shown) {
    WriteReference(key, RefShape::Number);
    return;
  }
  WriteInternalLink(
      BookmarkName(key), [](const std::string& s) { ConvertString(s); }, *shown);
}

void CmdWrapFigure(int code) {
  if (!(code & ON)) return;
  getBracketParam();
  getBraceParam();
  getBracketParam();
  getBraceParam();
  std::string body = getTexUntil("\\end{wrapfigure}", true);
  UpdateLineNumber(body);
  ConvertString("\\begin{figure}" + body + "\\end{figure}");
  ConvertString("\\end{wrapfigure}");
}
