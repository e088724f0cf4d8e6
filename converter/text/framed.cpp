// Boxes and frames as RTF paragraph borders. The borders are paragraph properties set
// once in a group around the box: the box's paragraphs start without \pard, so each
// of them keeps the borders, and a word processor draws one frame around them all.

#include "text/framed.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/output.h"
#include "base/scan.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/colors.h"
#include "text/paragraphs.h"
#include "text/tables.h"

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\n");
  return s.substr(b, e - b + 1);
}

// The items of a key=value list, split at the commas outside braces.
std::vector<std::string> SplitOptions(const std::string& options) {
  std::vector<std::string> items;
  std::string item;
  int depth = 0;
  for (char c : options) {
    if (c == '{') depth++;
    if (c == '}') depth--;
    if (c == ',' && depth == 0) {
      items.push_back(item);
      item.clear();
      continue;
    }
    item += c;
  }
  items.push_back(item);
  return items;
}

// The value of a key, without the braces around it, or nothing.
std::optional<std::string> OptionValue(const std::optional<std::string>& options, const char* key) {
  if (!options) return std::nullopt;
  std::optional<std::string> found;
  for (const std::string& item : SplitOptions(*options)) {
    size_t eq = item.find('=');
    if (eq == std::string::npos || Trim(item.substr(0, eq)) != key) continue;
    std::string value = Trim(item.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}') value = value.substr(1, value.size() - 2);
    found = value;  // the last one counts, as with keys
  }
  return found;
}

std::optional<int> ColorEntry(const std::optional<std::string>& name) {
  if (!name || name->empty()) return std::nullopt;
  PushSource(std::nullopt, "{" + *name + "}");
  std::optional<int> entry = ReadColorArgument();
  PopSource();
  return entry;
}

std::string Border(const char* side, int width, const std::optional<int>& color) {
  std::string rtf = std::string("\\brdr") + side + "\\brdrs\\brdrw" + std::to_string(width) + "\\brsp80";
  if (color) rtf += "\\brdrcf" + std::to_string(*color);
  return rtf;
}

// The box's [options], read to the ']' outside braces. Unlike an ordinary optional
// argument, options the input ends in (a heading inside them split the document
// there) are taken as they are, not as a fault of the document.
std::optional<std::string> ReadBoxOptions() {
  char c = getNonSpace();
  if (c != '[') {
    ungetTexChar(c);
    return std::nullopt;
  }
  std::string text;
  int depth = 0;
  for (;;) {
    c = getTexChar();
    if (c == 0 && !StillSource()) break;
    if (c == '{') depth++;
    if (c == '}') depth--;
    if (c == ']' && depth <= 0) break;
    text += c;
  }
  return text;
}

const char* EnvironmentName(int kind) {
  switch (kind) {
    case FRAMED_TCOLORBOX: return "tcolorbox";
    case FRAMED_MDFRAMED: return "mdframed";
    case FRAMED_OFRAMED: return "oframed";
    case FRAMED_SHADED: return "shaded";
    case FRAMED_SNUGSHADE: return "snugshade";
    case FRAMED_LEFTBAR: return "leftbar";
    case FRAMED_WRAPPER: return "adjustbox";
    default: return "framed";
  }
}

}  // namespace

void CmdFramedBox(int code) {
  if (!(code & ON)) return;
  int kind = code & ~ON;
  std::string name = EnvironmentName(kind);
  std::optional<std::string> options;
  if (kind == FRAMED_TCOLORBOX || kind == FRAMED_MDFRAMED) options = ReadBoxOptions();
  if (kind == FRAMED_WRAPPER) getBraceParam();
  std::string body = ReadEnvironmentBody(name, true);
  UpdateLineNumber(body);
  if (kind == FRAMED_WRAPPER) {
    ConvertString(body);
    ConvertString("\\end{" + name + "}");
    return;
  }
  std::optional<std::string> title = OptionValue(options, kind == FRAMED_TCOLORBOX ? "title" : "frametitle");
  std::optional<int> color = ColorEntry(OptionValue(options, kind == FRAMED_TCOLORBOX ? "colframe" : "linecolor"));
  CmdEndParagraph(0);
  std::string borders;
  if (kind == FRAMED_LEFTBAR) {
    borders = Border("l", 40, color);
  } else if (kind == FRAMED_SHADED || kind == FRAMED_SNUGSHADE) {
    borders = "\\shading1500";
  } else {
    for (const char* side : {"t", "l", "b", "r"}) borders += Border(side, 10, color);
  }
  // A heading as the title (a raster of boxes under \section{...}) is read here
  // in the box, where a heading's own group cannot nest: its words stay, bold.
  if (title && title->size() > 1 && (*title)[0] == '\\') {
    size_t open = title->find('{');
    std::string command = title->substr(1, open == std::string::npos ? std::string::npos : open - 1);
    if (open != std::string::npos &&
        (command == "section" || command == "subsection" || command == "chapter" || command == "section*")) {
      size_t close = GroupClose(*title, open);
      if (close != std::string::npos) title = title->substr(open + 1, close - open - 1);
    }
  }
  fprintRTF("{\\pard%s ", borders.c_str());
  if (title && !title->empty()) {
    CmdIndent(INDENT_NONE);
    CmdStartParagraph(0);
    fprintRTF("{\\b ");
    ConvertString(*title);
    fprintRTF("}");
    CmdEndParagraph(0);
  }
  CmdIndent(INDENT_NONE);
  ConvertString(body);
  CmdEndParagraph(0);
  fprintRTF("}");
  CmdIndent(INDENT_INHIBIT);
  ConvertString("\\end{" + name + "}");
}

void CmdNewFramedBox(int code) {
  // Each becomes an environment of the document's own around the package's box, so
  // that its arguments are read as \newenvironment reads them.
  if (code == NEW_TCOLORBOX) {
    getBracketParam();  // the init options
    std::string name = getBraceParam();
    std::optional<std::string> args = getBracketParam();
    std::optional<std::string> fallback = args ? getBracketParam() : std::nullopt;
    std::string options = getBraceParam();
    std::string head = "\\newenvironment{" + name + "}";
    if (args) head += "[" + *args + "]";
    if (fallback) head += "[" + *fallback + "]";
    ConvertString(head + "{\\begin{tcolorbox}[" + options + "]}{\\end{tcolorbox}}");
    return;
  }
  std::optional<std::string> options = getBracketParam();
  std::string name = getBraceParam();
  ConvertString("\\newenvironment{" + name + "}{\\begin{mdframed}[" + options.value_or("") + "]}{\\end{mdframed}}");
}

void CmdDeclareTheorem(int) {
  std::optional<std::string> options = getBracketParam();
  std::string env = Trim(getBraceParam());
  // thmtools also takes the options after the name.
  if (!options) options = getBracketParam();
  if (env.empty()) return;
  std::optional<std::string> title = OptionValue(options, "name");
  if (!title) title = OptionValue(options, "title");
  if (!title) {
    title = env;
    (*title)[0] = static_cast<char>(std::toupper(static_cast<unsigned char>((*title)[0])));
  }
  std::optional<std::string> numbered = OptionValue(options, "numbered");
  std::optional<std::string> sibling = OptionValue(options, "sibling");
  if (!sibling) sibling = OptionValue(options, "sharenumber");
  std::optional<std::string> within = OptionValue(options, "numberwithin");
  if (!within) within = OptionValue(options, "parent");
  if (std::optional<std::string> style = OptionValue(options, "style")) ConvertString("\\theoremstyle{" + *style + "}");
  if (numbered && Trim(*numbered) == "no") {
    ConvertString("\\newtheorem*{" + env + "}{" + *title + "}");
    return;
  }
  std::string def = "\\newtheorem{" + env + "}";
  if (sibling) def += "[" + *sibling + "]";
  def += "{" + *title + "}";
  if (within && !sibling) def += "[" + *within + "]";
  ConvertString(def);
}

void CmdAdjustbox(int) {
  getBraceParam();
  std::string content = getBraceParam();
  ConvertString(content);
}
