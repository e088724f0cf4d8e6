// One entry for the text packages' options, so the preamble asks once.

#include "text/text_packages.h"

#include <cstring>

#include "base/output.h"
#include "engine/convert.h"
#include "input/parser.h"

#include "text/acronyms.h"
#include "text/notes_margin.h"
#include "text/quotes.h"

bool SetTextPackage(const std::string& package, const std::optional<std::string>& options) {
  if (package == "csquotes") {
    SetQuoteOptions(options);
    return true;
  }
  return SetGlossaryPackage(package, options) || SetNotesPackage(package, options);
}

void CmdXspace(int) {
  char c = getTexChar();
  ungetTexChar(c);
  // xspace's exceptions, and what ends the text: no space before them.
  if (c == '\0' || strchr(",.'/?;:!~-)}{ \t\n\\\"", c)) return;
  if (GetTexMode() == MODE_VERTICAL) return;
  fprintRTF(" ");
}
