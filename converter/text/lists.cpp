// Lists are indented blocks of paragraphs: each level adds 512 twips to the left
// indent, each item starts a paragraph without first-line indent, and its label is
// followed by a tab. Quotations and verse indent their paragraphs too.

#include "text/lists.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "defs/definitions.h"
#include "defs/lengths.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "refs/xref.h"
#include "text/paragraphs.h"
#include "text/skips.h"

namespace {

constexpr int kListIndent = 512;
constexpr int kCountedDepths = 4;

int item_number[kCountedDepths + 1] = {};
int previous_indentation = 0;
int previous_parindent = 0;

// What an open list needs for its items beyond its command table: a label chosen
// by the document (enumitem's label=, or the first argument of a list environment).
struct OpenList {
  int kind;
  std::optional<std::string> label;
};
std::vector<OpenList> open_lists;

std::string Alph(int n, char first) {
  if (n < 1 || n > 26) return FormatString("%d", n);
  return std::string(1, static_cast<char>(first + n - 1));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// The counter of the innermost enumerate in the style of a label template, such
// as "(\alph*)" giving "(d)"; number is set to the counter as written.
std::string FillLabelTemplate(const std::string& tmpl, int n, std::string* number) {
  static const struct {
    const char* cmd;
    int style;
  } kStyles[] = {{"\\arabic*", 0}, {"\\alph*", 1}, {"\\Alph*", 2}, {"\\roman*", 3}, {"\\Roman*", 4}};
  std::string out = tmpl;
  for (const auto& s : kStyles) {
    size_t at = out.find(s.cmd);
    if (at == std::string::npos) continue;
    std::string value;
    switch (s.style) {
      case 0: value = FormatString("%d", n); break;
      case 1: value = Alph(n, 'a'); break;
      case 2: value = Alph(n, 'A'); break;
      case 3: value = roman_item(n); break;
      default: value = Upper(roman_item(n)); break;
    }
    if (number) *number = value;
    out.replace(at, strlen(s.cmd), value);
  }
  return out;
}

// The value of label= in an option list such as [label=(\alph*), itemsep=0pt]; a
// bare option without '=' (the enumerate package's short form, [(a)]) is a label too.
std::optional<std::string> LabelOption(const std::string& options) {
  std::vector<std::string> parts;
  std::string cur;
  int depth = 0;
  for (char c : options) {
    if (c == '{') depth++;
    if (c == '}') depth--;
    if (c == ',' && depth == 0) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  for (std::string p : parts) {
    size_t b = p.find_first_not_of(" \n");
    if (b == std::string::npos) continue;
    p = p.substr(b, p.find_last_not_of(" \n") - b + 1);
    size_t eq = p.find('=');
    std::string key = eq == std::string::npos ? "" : p.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = eq == std::string::npos ? p : p.substr(eq + 1);
    size_t vb = value.find_first_not_of(' ');
    value = vb == std::string::npos ? "" : value.substr(vb);
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}') value = value.substr(1, value.size() - 2);
    if (key == "label") return value;
    if (eq == std::string::npos) {
      // The short form names the style by a sample: 1, a, A, i, I.
      std::string t = value;
      for (const auto& [sample, cmd] :
           {std::pair{"1", "\\arabic*"}, {"a", "\\alph*"}, {"A", "\\Alph*"}, {"i", "\\roman*"}, {"I", "\\Roman*"}}) {
        size_t at = t.find(sample);
        if (at != std::string::npos) {
          t.replace(at, strlen(sample), cmd);
          return t;
        }
      }
    }
  }
  return std::nullopt;
}

// Options in brackets right after \begin{itemize} or \begin{enumerate}.
std::optional<std::string> ReadListOptions() {
  char c = getNonBlank();
  ungetTexChar(c);
  if (c != '[') return std::nullopt;
  std::optional<std::string> options = getBracketParam();
  if (!options) return std::nullopt;
  UpdateLineNumber(*options);
  return LabelOption(*options);
}

const char* const kDepthNames[] = {"i", "ii", "iii", "iv"};

// The text of \labelitemi ... \labelitemiv or \labelenumi ... \labelenumiv when the
// document has defined it (with \renewcommand), for a list at this depth.
std::optional<std::string> DocumentLabel(const char* kind, int depth) {
  if (depth < 1 || depth > kCountedDepths) return std::nullopt;
  int def = existsDefinition(std::string("label") + kind + kDepthNames[depth - 1]);
  if (def < 0) return std::nullopt;
  // The label takes no arguments; nothing is read from the input.
  PushSource(std::nullopt, std::string_view(""));
  std::optional<std::string> text = expandDefinition(def);
  PopSource();
  return text;
}

// An enumerate label written with the counter's name, such as "(\roman{enumi})", as a
// template of the label= form, "(\roman*)"; \theenumi is the arabic number.
std::string CounterLabelTemplate(std::string text, int depth) {
  std::string counter = std::string("enum") + kDepthNames[depth - 1];
  for (const char* style : {"arabic", "alph", "Alph", "roman", "Roman"}) {
    std::string call = std::string("\\") + style + "{" + counter + "}";
    for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at))
      text.replace(at, call.size(), std::string("\\") + style + "*");
  }
  std::string the = "\\the" + counter;
  for (size_t at = text.find(the); at != std::string::npos; at = text.find(the, at)) {
    size_t end = at + the.size();
    if (end < text.size() && isalpha(static_cast<unsigned char>(text[end]))) {
      at = end;
      continue;
    }
    text.replace(at, the.size(), "\\arabic*");
  }
  return text;
}

int ItemizeDepth() {
  int depth = 0;
  for (const OpenList& l : open_lists)
    if (l.kind == LIST_ITEMIZE) depth++;
  return depth;
}

void WriteItemNumber(const std::optional<std::string>& label, const std::string& shown, const std::string& number) {
  // The bookmark encloses the number alone, as \ref prints it.
  size_t at = number.empty() ? std::string::npos : shown.find(number);
  if (!label || at == std::string::npos) {
    ConvertString(shown);
    return;
  }
  ConvertString(shown.substr(0, at));
  InsertBookmark(label, number);
  ConvertString(shown.substr(at + number.size()));
}

}  // namespace

void ResetLists() {
  for (int& n : item_number) n = 0;
  previous_indentation = previous_parindent = 0;
  open_lists.clear();
  g_enumerate_depth = 0;
}

std::string roman_item(int n) {
  static const struct {
    int value;
    const char* numeral;
  } kNumerals[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                   {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string out;
  for (const auto& r : kNumerals)
    while (n >= r.value) {
      out += r.numeral;
      n -= r.value;
    }
  return out;
}

std::string EnumerateLabel(int depth, int n) {
  switch (depth) {
    case 1: return FormatString("%d.", n);
    case 2: return "(" + Alph(n, 'a') + ")";
    case 3: return roman_item(n) + ".";
    case 4: return Alph(n, 'A') + ".";
    default: return "";
  }
}

std::optional<std::string> PeekLabel() {
  std::string_view t;
  size_t p;
  if (!PeekStringSource(&t, &p)) return std::nullopt;
  while (p < t.size() && (t[p] == ' ' || t[p] == '\n')) p++;
  static constexpr std::string_view kLabel = "\\label{";
  if (t.substr(p, kLabel.size()) != kLabel) return std::nullopt;
  size_t start = p + kLabel.size();
  size_t end = t.find('}', start);
  if (end == std::string_view::npos || end == start) return std::nullopt;
  return std::string(t.substr(start, end - start));
}

std::optional<std::string> PeekItemLabel() {
  std::string_view t;
  size_t p;
  if (!PeekStringSource(&t, &p)) return std::nullopt;
  // The item's own text runs to the next item or to a nested or ending environment.
  static constexpr std::string_view kLabel = "\\label{";
  for (size_t at = t.find('\\', p); at != std::string_view::npos; at = t.find('\\', at + 1)) {
    std::string_view rest = t.substr(at);
    if (rest.substr(0, 5) == "\\item" || rest.substr(0, 7) == "\\begin{" || rest.substr(0, 5) == "\\end{") break;
    if (rest.substr(0, kLabel.size()) != kLabel) {
      if (rest.size() > 1 && rest[1] == '\\') at++;  // an escaped backslash
      continue;
    }
    size_t start = at + kLabel.size();
    size_t end = t.find('}', start);
    if (end == std::string_view::npos || end == start) return std::nullopt;
    return std::string(t.substr(start, end - start));
  }
  return std::nullopt;
}

void CmdList(int code) {
  CmdEndParagraph(0);
  CmdIndent(2);
  // \topsep sets the outermost list apart from the text around it.
  if ((code & ON) && open_lists.empty()) AddSpaceBefore(ClassSkip(Skip::TopSep));
  switch (code) {
    case ON | LIST_LIST: {
      // \begin{list}{label}{declarations}: the label is used for every item.
      std::string label = getBraceParam();
      UpdateLineNumber(label);
      UpdateLineNumber(getBraceParam());
      PushEnvironment(ITEMIZE_MODE);
      open_lists.push_back({LIST_LIST, label.empty() ? std::nullopt : std::optional<std::string>(label)});
      indent += kListIndent;
      break;
    }
    case ON | LIST_ITEMIZE:
      PushEnvironment(ITEMIZE_MODE);
      open_lists.push_back({LIST_ITEMIZE, ReadListOptions()});
      indent += kListIndent;
      break;
    case ON | LIST_ENUMERATE:
      PushEnvironment(ENUMERATE_MODE);
      g_enumerate_depth++;
      if (g_enumerate_depth <= kCountedDepths) item_number[g_enumerate_depth] = 1;
      open_lists.push_back({LIST_ENUMERATE, ReadListOptions()});
      indent += kListIndent;
      break;
    case ON | LIST_DESCRIPTION:
      PushEnvironment(DESCRIPTION_MODE);
      open_lists.push_back({LIST_DESCRIPTION, ReadListOptions()});
      indent += kListIndent;
      break;
    case LIST_ITEMIZE:
    case LIST_LIST:
    case LIST_ENUMERATE:
    case LIST_DESCRIPTION:
      PopEnvironment();
      if (!open_lists.empty()) open_lists.pop_back();
      if (code == LIST_ENUMERATE && g_enumerate_depth > 0) g_enumerate_depth--;
      indent -= kListIndent;
      if (open_lists.empty()) AddSpaceBefore(ClassSkip(Skip::TopSep));
      break;
    default: break;
  }
}

void CmdItem(int code) {
  int depth = g_enumerate_depth;
  int n = depth >= 1 && depth <= kCountedDepths ? item_number[depth] : 0;
  diagnostics(4, "Entering CmdItem depth=%d item=%d", depth, n);
  CmdEndParagraph(0);
  CmdIndent(1);
  CmdStartParagraph(0);

  std::optional<std::string> given = getBracketParam();
  if (given) {
    // A label of its own replaces the bullet or the number, and an enumerate item
    // with one is not counted, as in LaTeX.
    UpdateLineNumber(*given);
    skipSpaces();
    diagnostics(5, "Entering ConvertString from CmdItem");
    if (code == LIST_DESCRIPTION) {
      fprintRTF("{\\b ");
      ConvertString(*given);
      fprintRTF("}");
    } else {
      fprintRTF("{");
      ConvertString(*given);
      fprintRTF("}");
    }
    diagnostics(5, "Exiting ConvertString from CmdItem");
    fprintRTF("\\tab ");
    return;
  }
  const OpenList* list = open_lists.empty() ? nullptr : &open_lists.back();
  std::optional<std::string> chosen = list ? list->label : std::nullopt;
  // Without a label of its own, the list uses the document's \labelitem or \labelenum.
  if (!chosen && list && list->kind == LIST_ITEMIZE && code == LIST_ITEMIZE)
    chosen = DocumentLabel("item", ItemizeDepth());
  if (!chosen && code == LIST_ENUMERATE)
    if (std::optional<std::string> own = DocumentLabel("enum", depth)) chosen = CounterLabelTemplate(*own, depth);
  switch (code) {
    case LIST_ITEMIZE:
      if (chosen) {
        fprintRTF("{");
        ConvertString(*chosen);
        fprintRTF("}");
      } else {
        fprintRTF("\\bullet");
      }
      fprintRTF("\\tab ");
      break;
    case LIST_ENUMERATE: {
      std::string number;
      std::string shown;
      if (chosen) {
        shown = FillLabelTemplate(*chosen, n, &number);
      } else {
        shown = EnumerateLabel(depth, n);
        switch (depth) {
          case 1: number = FormatString("%d", n); break;
          case 2: number = Alph(n, 'a'); break;
          case 3: number = roman_item(n); break;
          case 4: number = Alph(n, 'A'); break;
          default: break;
        }
      }
      WriteItemNumber(PeekItemLabel(), shown, number);
      fprintRTF("\\tab ");
      if (depth >= 1 && depth <= kCountedDepths) item_number[depth]++;
      break;
    }
    case LIST_DESCRIPTION: fprintRTF("\\tab "); break;
    default: break;
  }
}

void CmdQuote(int code) {
  CmdEndParagraph(0);
  if (code & ON) {
    diagnostics(4, "Entering CmdQuote");
    indent += kListIndent;
    CmdIndent(1);
  } else {
    diagnostics(4, "Exiting CmdQuote");
    CmdIndent(2);
    indent -= kListIndent;
  }
}

void CmdVerse(int code) {
  CmdEndParagraph(0);
  if (code & ON) {
    CmdIndent(3);
    previous_indentation = indent;
    previous_parindent = getLength("parindent");
    indent = 1134;
    setLength("parindent", -567);
    CmdStartParagraph(0);
    fprintRTF("\\ri1134\\keep ");
  } else {
    setLength("parindent", previous_parindent);
    indent = previous_indentation;
    CmdIndent(2);
  }
}
