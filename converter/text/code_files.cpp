// Code shown from a file or in minted's environment: the text as it stands, in the
// typewriter font, as the verbatim environment writes it. The colours and styles
// of the code are left to LaTeX.

#include "text/code_files.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "base/diagnostics.h"
#include "base/util.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/verbatim.h"

namespace {

// The value of key=value in an option list, or nothing.
std::optional<std::string> OptionValue(const std::optional<std::string>& options, const std::string& key) {
  if (!options) return std::nullopt;
  for (const std::string& item : SplitAt(*options, ',')) {
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    size_t b = item.find_first_not_of(" \t\n");
    size_t e = item.find_last_not_of(" \t\n", eq - 1);
    if (b == std::string::npos || e == std::string::npos || b > e) continue;
    if (item.compare(b, e - b + 1, key) != 0) continue;
    size_t v = item.find_first_not_of(" \t\n", eq + 1);
    return v == std::string::npos ? "" : item.substr(v, item.find_last_not_of(" \t\n") - v + 1);
  }
  return std::nullopt;
}

// The lines firstline to lastline of the text (counted from 1), as the options ask.
std::string SelectLines(const std::string& text, const std::optional<std::string>& options) {
  std::optional<std::string> first = OptionValue(options, "firstline");
  std::optional<std::string> last = OptionValue(options, "lastline");
  if (!first && !last) return text;
  long from = first ? std::max(1L, std::atol(first->c_str())) : 1;
  long to = last ? std::atol(last->c_str()) : -1;
  std::string out;
  long line = 1;
  size_t at = 0;
  while (at < text.size() && (to < 0 || line <= to)) {
    size_t eol = text.find('\n', at);
    size_t end = eol == std::string::npos ? text.size() : eol + 1;
    if (line >= from) out.append(text, at, end - at);
    at = end;
    line++;
  }
  return out;
}

// The text without the line feed that ends its last line.
std::string WithoutFinalLineFeed(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace

void CmdCodeFile(int code) {
  std::optional<std::string> options = getBracketParam();
  if (code == CODE_FILE_MINTED) getBraceParam();  // the language
  std::string name = getBraceParam();
  // A missing file is warned by the reader; LaTeX stops there, the conversion goes on.
  std::optional<std::string> text = ReadSideFile(name, true);
  if (!text) return;
  WriteVerbatimBlock(WithoutFinalLineFeed(SelectLines(*text, options)));
}

void CmdMinted(int code) {
  if (!(code & ON)) return;
  getBracketParam();
  getBraceParam();  // the language
  std::string body = getTexUntil("\\end{minted}", true);
  UpdateLineNumber(body);
  // The line feeds after \begin{minted}{language} and before \end{minted} end
  // source lines, not lines of the code.
  size_t eol = body.find('\n');
  if (eol != std::string::npos && body.find_first_not_of(" \t") == eol) body.erase(0, eol + 1);
  size_t last = body.find_last_of('\n');
  if (last != std::string::npos && body.find_first_not_of(" \t", last + 1) == std::string::npos) body.resize(last);
  WriteVerbatimBlock(body);
  ConvertString("\\end{minted}");
}
