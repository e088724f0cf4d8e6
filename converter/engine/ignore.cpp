#include "engine/ignore.h"

#include <cctype>

#include "config/cfg.h"
#include "driver/main.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/fonts.h"
#include "text/funct1.h"

namespace {
constexpr size_t kMaxName = 100;
}

void IgnoreVar() {
  char c;
  do {
    c = getTexChar();
  } while (c != ' ' && c != '\n' && !(c == 0 && !StillSource()));
}

// Drops the command that follows (backslash and name) so that none of its letters
// turn into text; anything else that follows is left alone.
void IgnoreCmd() {
  char c = getNonSpace();
  if (c != '\\') {
    ungetTexChar(c);
    return;
  }
  c = getRawTexChar();
  if (!isalpha(static_cast<unsigned char>(c))) return;
  while (isalpha(static_cast<unsigned char>(c))) c = getRawTexChar();
  ungetTexChar(c);
}

int TryVariableIgnore(const std::string& name) {
  if (name.size() >= kMaxName) {
    diagnostics(1, "Command <%s> is too long", name.c_str());
    return 0;
  }
  std::optional<std::string> kind = SearchRtfCmd("\\" + name, CONFIG_IGNORE);
  if (!kind) return 0;
  if (*kind == "NUMBER" || *kind == "MEASURE" || *kind == "OTHER") {
    IgnoreVar();
  } else if (*kind == "COMMAND") {
    IgnoreCmd();
  } else if (*kind == "SINGLE" || *kind == "PACKAGE") {
  } else if (*kind == "PARAMETER") {
    CmdIgnoreParameter(1);
  } else if (*kind == "ENVIRONMENT") {
    // No \begin opened a group here, so the block up to \end{name} is dropped whole,
    // end marker included, and no group is closed for it.
    getTexUntil("\\end{" + name + "}", false);
  } else if (*kind == "ENVCMD") {
    PushEnvironment(IGNORE_MODE);
  } else {
    return 0;
  }
  return 1;
}

void Ignore_Environment(const std::string& name) {
  diagnostics(4, "Entering IgnoreEnvironment <%s>", name.c_str());
  std::string marker = "\\end{" + name + "}";
  CmdEndParagraph(0);
  CmdStartParagraph(0);
  fprintRTF("\\qc [Sorry. Ignored ");
  fprintRTF("{\\plain\\f%d\\\\begin\\{%s\\} ... \\\\end\\{%s\\}}]", TexFontNumber("Typewriter"), name.c_str(),
            name.c_str());
  CmdEndParagraph(0);
  CmdIndent(2);
  getTexUntil(marker, false);
  ConvertString(marker);
  diagnostics(4, "Exiting IgnoreEnvironment");
}
