// Commands that ignore.cfg drops together with their arguments, and the
// environments that nothing knows.

#include "engine/ignore.h"

#include <cctype>
#include <set>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "config/cfg.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"

namespace {
constexpr size_t kMaxName = 100;

bool EndOfInput(char c) { return c == 0 && !StillSource(); }

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}
}  // namespace

void SkipEnvironmentBody(const std::string& name, bool raw) {
  const std::string begin = "\\begin{" + name + "}";
  const std::string end = "\\end{" + name + "}";
  // An environment of the same name inside ends at its own \end, not this one's.
  size_t open = 1;
  while (open > 0) {
    std::string dropped = getTexUntil(end, raw);
    UpdateLineNumber(dropped);
    open += Occurrences(dropped, begin);
    open--;
    if (!StillSource()) break;
  }
}

// The value of an assignment such as \tolerance=1000: up to and including the
// next blank or line end. A blank right after the '=' (as in \tolerance= 1000)
// does not end it, so that the number is not left behind as text.
void IgnoreVar() {
  bool only_equals = true;
  char c;
  while (true) {
    c = getTexChar();
    if (EndOfInput(c)) return;
    if (c == ' ' || c == '\n') {
      if (!only_equals) return;
      continue;
    }
    if (c != '=') only_equals = false;
  }
}

// Drops the command that follows, backslash and name together, so that none of
// its letters turn into text, and the blanks after a name, as TeX does; anything
// else that follows is left alone.
void IgnoreCmd() {
  char c = getNonSpace();
  if (c != '\\') {
    ungetTexChar(c);
    return;
  }
  c = getRawTexChar();
  if (!isalpha(static_cast<unsigned char>(c))) return;  // a one-character command
  while (isalpha(static_cast<unsigned char>(c))) c = getRawTexChar();
  while (c == ' ') c = getTexChar();
  ungetTexChar(c);
}

bool IsIgnoredOption(const std::string& name) {
  if (name.size() >= kMaxName) return false;
  std::optional<std::string> kind = SearchRtfCmd("\\" + name, CONFIG_IGNORE);
  if (!kind) return false;
  static const char* const kinds[] = {"NUMBER",    "MEASURE",     "OTHER",  "COMMAND", "SINGLE",
                                      "PARAMETER", "ENVIRONMENT", "ENVCMD", "PACKAGE"};
  for (const char* k : kinds)
    if (*kind == k) return true;
  return false;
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
    // No \begin opened a group or a brace level here, so the block up to
    // \end{name} is dropped whole, end marker included, and nothing is closed.
    SkipEnvironmentBody(name, false);
  } else if (*kind == "ENVCMD") {
    PushEnvironment(IGNORE_MODE);
  } else {
    return 0;
  }
  return 1;
}

namespace {
std::set<std::string> g_unknown_environments;  // warned about once each
}  // namespace

void ResetIgnore() { g_unknown_environments.clear(); }

void Ignore_Environment(const std::string& name) {
  diagnostics(2, "Environment <%s> is dropped as ignore.cfg says", name.c_str());
  std::string marker = "\\end{" + name + "}";
  SkipEnvironmentBody(name, false);
  // The \end closes the group and the brace level that the \begin opened.
  ConvertString(marker);
}

void ConvertUnknownEnvironment(const std::string& name) {
  // LaTeX typesets the words of an environment of any package: they are converted
  // as the text around them is, with one warning for each name.
  if (g_unknown_environments.insert(name).second)
    diagnostics(1, "Environment <%s> is not known - its text is converted", name.c_str());
  // Its options (a box's colours, a title) are no text.
  char c = getNonSpace();
  ungetTexChar(c);
  if (c == '[') getBracketParam();
}

void CmdIgnore(int) {}
void CmdBottom(int) {}

void CmdVerbosityLevel(int) {
  std::string s = getBraceParam();
  g_verbosity_level = atoi(s.c_str());
}

void Cmd_OptParam_Without_braces(int) {
  char c, last = 0;
  for (;;) {
    c = getTexChar();
    if (c == 0 || c == ' ' || c == '\\' || c == '{' || c == '\n' || c == ',' || c == '}' || c == '"' || c == '[' ||
        c == '$' || (c == '.' && !isdigit(static_cast<unsigned char>(last))))
      break;
    last = c;
  }
  ungetTexChar(c);
}
