// \begin and \end, and the environments that only switch command tables.

#include "engine/environments.h"

#include <string>

#include "driver/output.h"
#include "engine/commands.h"
#include "input/parser.h"
#include "text/paragraphs.h"

void CmdBeginEnd(int code) {
  std::string name = getBraceParam();
  diagnostics(5, code == 1 ? "\\begin{%s}" : "\\end{%s}", name.c_str());
  diagnostics(5, "failed to match environment");
  diagnostics(5, "failed to match theorem");
  if (code == 1) {
    diagnostics(4, "\\begin{%s}", name.c_str());
    CallParamFunc(name, ON);
  } else {
    diagnostics(4, "\\end{%s}", name.c_str());
    CallParamFunc(name, 0);
    CmdIndent(2);
  }
}

void Environment(int code) {
  if (code & ON) {
    code &= ~ON;
    diagnostics(4, "Entering Environment (%d)", code);
    PushEnvironment(code);
  } else {
    CmdEndParagraph(0);
    diagnostics(4, "Exiting  Environment (%d)", code);
    PopEnvironment();
  }
}
