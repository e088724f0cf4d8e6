// One entry for the text packages' options, so the preamble asks once.

#include "text/text_packages.h"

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
