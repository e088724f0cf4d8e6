// \begin and \end, and the environments that only switch command tables.

#include "engine/environments.h"

#include <string>

#include "base/diagnostics.h"
#include "defs/user_environments.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/paragraphs.h"
#include "text/preamble.h"
#include "text/theorems.h"

void CmdBeginEnd(int code) {
  std::string name = getBraceParam();
  diagnostics(5, code == ENV_BEGIN ? "\\begin{%s}" : "\\end{%s}", name.c_str());
  if (UserBeginEnd(name, code) || TheoremBeginEnd(name, code)) return;
  diagnostics(5, "failed to match theorem");
  if (code == ENV_BEGIN) {
    diagnostics(4, "\\begin{%s}", name.c_str());
    CallParamFunc(name, ON);
  } else {
    diagnostics(4, "\\end{%s}", name.c_str());
    CallParamFunc(name, 0);
    CmdIndent(INDENT_INHIBIT);
  }
}

void Environment(int code) {
  if (code & ON) {
    code &= ~ON;
    diagnostics(4, "Entering Environment (%d)", code);
    PushEnvironment(code);
  } else {
    // Front matter held for a title block that never came is not lost.
    if (code == DOCUMENT_MODE) FlushHeldFrontMatter();
    CmdEndParagraph(0);
    diagnostics(4, "Exiting  Environment (%d)", code);
    PopEnvironment();
    // LaTeX reads nothing after \end{document}, wherever the converter meets it.
    if (code == DOCUMENT_MODE) g_document_ended = true;
  }
}
