// Reading the source: the preamble's text up to \begin{document}, the environments a
// preamble may hold, and the files that \include and \input name.

#include "text/inclusion.h"

#include <optional>
#include <string>

#include "base/diagnostics.h"
#include "base/output.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "engine/ignore.h"
#include "input/parser.h"

namespace {

// The name of a filecontents environment that text opens and does not close.
std::optional<std::string> OpenFilecontents(const std::string& text) {
  size_t at = text.rfind("\\begin{filecontents");
  if (at == std::string::npos || text.find("\\end{filecontents", at) != std::string::npos) return std::nullopt;
  size_t start = at + 7, close = text.find('}', start);
  if (close == std::string::npos) return std::nullopt;
  return text.substr(start, close - start);
}

// Whether the end of text lies in a comment.
bool EndsInComment(const std::string& text) {
  size_t line = text.rfind('\n');
  line = line == std::string::npos ? 0 : line + 1;
  int backslashes = 0;
  for (size_t i = line; i < text.size(); i++) {
    if (text[i] == '%' && backslashes % 2 == 0) return true;
    backslashes = text[i] == '\\' ? backslashes + 1 : 0;
  }
  return false;
}

}  // namespace

std::string ReadPreambleText() {
  static const std::string kBegin = "\\begin{document}";
  std::string text;
  for (;;) {
    text += getTexUntil(kBegin, true);
    if (!StillSource()) break;
    // The text of a file that filecontents writes may be a whole document.
    if (std::optional<std::string> name = OpenFilecontents(text)) {
      std::string end = "\\end{" + *name + "}";
      text += kBegin;
      text += getTexUntil(end, true);
      text += end;
      continue;
    }
    if (EndsInComment(text)) {
      text += kBegin;
      continue;
    }
    break;
  }
  return text;
}

void CmdPreambleBeginEnd(int) {
  std::string name = getBraceParam();
  if (name == "document") {
    CallParamFunc(name, ON);
    return;
  }
  // A valid preamble may hold environments (filecontents writes a file when LaTeX
  // runs): their text is skipped, and the group the \begin opened is closed again.
  if (name != "filecontents" && name != "filecontents*")
    diagnostics(1, "Environment <%s> in the preamble skipped", name.c_str());
  SkipEnvironmentBody(name, true);
  CloseGroup();
  fprintRTF("}");
}

void CmdInclude(int) {
  std::string name;
  char c = getNonSpace();
  if (c == '{') {
    ungetTexChar(c);
    name = getBraceParam();
  } else {
    // A bare name ends at white space, as TeX reads it.
    while (c != 0 && c != ' ' && c != '\n' && name.size() < 50) {
      name.push_back(c);
      c = getTexChar();
    }
  }
  if (name.find(".tex") == std::string::npos) name += ".tex";
  PushSource(name, std::nullopt);
  diagnostics(1, "Including file <%s>", name.c_str());
}
