// Lists are indented blocks of paragraphs: each level adds 512 twips to the left
// indent, and each item starts a paragraph whose label hangs in front of its text.
// Bulleted and numbered items are paragraphs of real RTF lists, which a word processor
// continues and renumbers: every list environment is one list of the header's list
// table, and its items carry the printed label as well for readers without lists.
// Quotations and verse indent their paragraphs too.

#include "text/lists.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/diagnostics.h"
#include "base/escape.h"
#include "base/globals.h"
#include "base/output.h"
#include "defs/counters.h"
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
// RTF lists have nine levels; deeper items stay on the ninth.
constexpr int kListLevels = 9;
// How far a label hangs in front of its item's text.
constexpr int kLabelHang = 360;

// The indent and \parindent outside each open verse, innermost last, so that the
// end of an inner verse gives back the outer one's and the end of the outer the text's.
struct OuterVerse {
  int indent;
  int parindent;
};

// How a reader numbers a level: RTF's number formats (\levelnfc).
enum class Numbering : unsigned char {
  Arabic = 0,
  UpperRoman = 1,
  LowerRoman = 2,
  UpperAlpha = 3,
  LowerAlpha = 4,
  Bullet = 23,
};

// A level's label as a reader generates it: the number in its format between two
// texts, or a bullet's text alone (in before).
struct LabelShape {
  Numbering numbering;
  std::u32string before, after;
  bool operator==(const LabelShape& o) const {
    return numbering == o.numbering && before == o.before && after == o.after;
  }
};

// One list of the list table: its items' level, the label of that level and the
// number it starts at. The other levels get LaTeX's labels for their depth.
struct ListRecord {
  bool numbered;  // an enumerate (whose other levels are numbered too)
  uint8_t level;
  int shape;
  int start;
};

// What an open list needs for its items beyond its command table: a label chosen
// by the document (enumitem's label=, or the first argument of a list environment),
// the number its first item gets when the options give one, and the RTF list its
// items belong to with the number the next of them would get there.
struct OpenList {
  int kind;
  std::optional<std::string> label;
  std::optional<int> start;
  int record = -1;
  int next = 0;
  bool inline_items = false;
};

// What the list commands keep between lists; a run starts from its defaults.
struct ListsState {
  std::vector<OuterVerse> outer_verses;
  // The labels seen, each kept once: a document of many lists has few kinds of label.
  std::vector<LabelShape> shapes;
  std::unordered_map<std::u32string, int> shape_index;
  std::vector<ListRecord> list_records;
  std::vector<OpenList> open_lists;
  // Set once an item's paragraph was written: its list properties stay in force in the
  // RTF until a \pard, which the next paragraph then writes.
  bool list_paragraph_open = false;
  // The number an enumerate of each depth would go on with (enumitem's resume).
  int resume_number[kCountedDepths + 1] = {1, 1, 1, 1, 1};
};
static_assert(kCountedDepths + 1 == 5, "one resume number a depth");
ListsState lists_state;

int ShapeIndex(const LabelShape& shape) {
  std::u32string key = shape.before;
  key.push_back(0);
  key.push_back(static_cast<char32_t>(shape.numbering));
  key += shape.after;
  auto [it, fresh] = lists_state.shape_index.emplace(key, static_cast<int>(lists_state.shapes.size()));
  if (fresh) lists_state.shapes.push_back(shape);
  return it->second;
}

std::string Alph(int n, char first) {
  if (n < 1 || n > 26) return FormatString("%d", n);
  return std::string(1, static_cast<char>(first + n - 1));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// The counter of the innermost enumerate in the style of a label template, such
// as "(\alph*)" giving "(d)"; number is set to the counter as written, and where to
// its place in the label.
std::string FillLabelTemplate(const std::string& tmpl, int n, std::string* number, size_t* where = nullptr) {
  static const struct {
    const char* cmd;
    Numbering style;
  } kStyles[] = {{"\\arabic*", Numbering::Arabic},
                 {"\\alph*", Numbering::LowerAlpha},
                 {"\\Alph*", Numbering::UpperAlpha},
                 {"\\roman*", Numbering::LowerRoman},
                 {"\\Roman*", Numbering::UpperRoman}};
  std::string out = tmpl;
  for (const auto& s : kStyles) {
    size_t at = out.find(s.cmd);
    if (at == std::string::npos) continue;
    std::string value;
    switch (s.style) {
      case Numbering::Arabic: value = FormatString("%d", n); break;
      case Numbering::LowerAlpha: value = Alph(n, 'a'); break;
      case Numbering::UpperAlpha: value = Alph(n, 'A'); break;
      case Numbering::LowerRoman: value = roman_item(n); break;
      default: value = Upper(roman_item(n)); break;
    }
    if (number) *number = value;
    if (where) *where = at;
    out.replace(at, strlen(s.cmd), value);
  }
  return out;
}

struct ListOptions {
  std::optional<std::string> label;
  std::optional<int> start;
  bool resume = false;
};

// The value of label= in an option list such as [label=(\alph*), itemsep=0pt]; a
// bare option without '=' (the enumerate package's short form, [(a)]) is a label too.
// start= and resume are kept as well.
ListOptions LabelOption(const std::string& options) {
  ListOptions found;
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
    if (key == "label") {
      if (!found.label) found.label = value;
      continue;
    }
    if (key == "start") {
      char* end = nullptr;
      long v = strtol(value.c_str(), &end, 10);
      if (end != value.c_str() && v > -1000000 && v < 1000000) found.start = static_cast<int>(v);
      continue;
    }
    if (eq == std::string::npos && (value == "resume" || value == "resume*")) {
      found.resume = true;
      continue;
    }
    if (eq == std::string::npos && !found.label) {
      // The short form names the style by a sample: the first 1, a, A, i or I that
      // is neither in a group nor part of a command's name, as in "\itshape a)".
      int group = 0;
      for (size_t at = 0; at < value.size(); at++) {
        char c = value[at];
        if (c == '\\') {
          size_t end = at + 1;
          while (end < value.size() && isalpha(static_cast<unsigned char>(value[end]))) end++;
          at = end == at + 1 ? at + 1 : end - 1;
          continue;
        }
        if (c == '{' || c == '}') {
          group += c == '{' ? 1 : -1;
          continue;
        }
        const char* cmd = c == '1'   ? "\\arabic*"
                          : c == 'a' ? "\\alph*"
                          : c == 'A' ? "\\Alph*"
                          : c == 'i' ? "\\roman*"
                          : c == 'I' ? "\\Roman*"
                                     : nullptr;
        if (group > 0 || !cmd) continue;
        found.label = value.substr(0, at) + cmd + value.substr(at + 1);
        break;
      }
    }
  }
  return found;
}

// Options in brackets right after \begin{itemize} or \begin{enumerate}.
ListOptions ReadListOptions() {
  char c = getNonBlank();
  ungetTexChar(c);
  if (c != '[') return {};
  std::optional<std::string> options = getBracketParam();
  if (!options) return {};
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
  for (const OpenList& l : lists_state.open_lists)
    if (l.kind == LIST_ITEMIZE) depth++;
  return depth;
}

void WriteItemNumber(const std::optional<std::string>& label, const std::string& shown, const std::string& number,
                     size_t at = std::string::npos) {
  // The bookmark encloses the number alone, as \ref prints it; it stands where the
  // template put it, else where it is first seen.
  if (at == std::string::npos && !number.empty()) at = shown.find(number);
  if (number.empty() || at + number.size() > shown.size()) at = std::string::npos;
  if (!label || at == std::string::npos) {
    ConvertString(shown);
    return;
  }
  ConvertString(shown.substr(0, at));
  InsertBookmark(label, number);
  ConvertString(shown.substr(at + number.size()));
}

// The code points of a label's text: UTF-8 when it is well-formed, else one byte a
// character (the 8-bit input encodings all have ASCII below 128).
std::u32string DecodeLabelText(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    char32_t u = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = n >= 0 && i + static_cast<size_t>(n) < s.size();
    for (int k = 1; ok && k <= n; k++) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      u = (u << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(c);
      i++;
      continue;
    }
    out.push_back(u);
    i += static_cast<size_t>(n) + 1;
  }
  return out;
}

// The characters a label's LaTeX prints, for the list table, where the reader shows
// them as they are: symbol commands become their characters, other commands (font
// changes) and grouping leave nothing.
std::u32string PlainLabelText(const std::string& tex) {
  static const struct {
    const char* name;
    char32_t c;
  } kSymbols[] = {
      {"textbullet", 0x2022},
      {"bullet", 0x2022},
      {"textendash", 0x2013},
      {"textemdash", 0x2014},
      {"textasteriskcentered", 0x2217},
      {"ast", 0x2217},
      {"textperiodcentered", 0x00B7},
      {"cdot", 0x22C5},
      {"star", 0x22C6},
      {"circ", 0x2218},
      {"diamond", 0x22C4},
      {"triangleright", 0x25B7},
      {"rightarrow", 0x2192},
      {"to", 0x2192},
      {"Rightarrow", 0x21D2},
      {"checkmark", 0x2713},
      {"square", 0x25A1},
      {"blacksquare", 0x25A0},
      {"textopenbullet", 0x25E6},
      {"textdagger", 0x2020},
      {"dag", 0x2020},
      {"S", 0x00A7},
      {"P", 0x00B6},
      {"textbar", '|'},
      {"textgreater", '>'},
      {"textless", '<'},
      {"ldots", 0x2026},
      {"dots", 0x2026},
      {"diamondsuit", 0x2662},
      {"clubsuit", 0x2663},
      {"heartsuit", 0x2661},
      {"spadesuit", 0x2660},
      {"textsection", 0x00A7},
      {"circledast", 0x229B},
      {"bigstar", 0x2605},
  };
  // Bytes of the text not yet decoded, and the characters so far.
  std::string plain;
  std::u32string out;
  bool math = false;
  for (size_t i = 0; i < tex.size(); i++) {
    char c = tex[i];
    if (c == '\\') {
      size_t j = i + 1;
      while (j < tex.size() && isalpha(static_cast<unsigned char>(tex[j]))) j++;
      std::string name = tex.substr(i + 1, j - i - 1);
      if (name.empty() && j < tex.size()) {
        // \{ \} \% \# \& \$ \_ print their character; other one-character commands nothing.
        if (strchr("{}%#&$_", tex[j])) plain.push_back(tex[j]);
        i = j;
        continue;
      }
      for (const auto& s : kSymbols)
        if (name == s.name) {
          out += DecodeLabelText(plain);
          plain.clear();
          out.push_back(s.c);
          break;
        }
      while (j < tex.size() && tex[j] == ' ') j++;
      i = j - 1;
      continue;
    }
    if (c == '{' || c == '}') continue;
    if (c == '$') {
      math = !math;
      continue;
    }
    if (c == '~') {
      plain += "\xC2\xA0";
      continue;
    }
    if (c == '-' && !math && tex.compare(i, 3, "---") == 0) {
      plain += "\xE2\x80\x94";
      i += 2;
      continue;
    }
    if (c == '-' && !math && tex.compare(i, 2, "--") == 0) {
      plain += "\xE2\x80\x93";
      i += 1;
      continue;
    }
    if (c == '-' && math) {
      plain += "\xE2\x88\x92";
      continue;
    }
    if (c == ' ' && math) continue;
    if (c == '\n' || c == '\t') c = ' ';
    plain.push_back(c);
  }
  out += DecodeLabelText(plain);
  // Blanks around the label are not printed.
  size_t b = out.find_first_not_of(U' ');
  if (b == std::u32string::npos) return U"";
  return out.substr(b, out.find_last_not_of(U' ') - b + 1);
}

// LaTeX's own labels, by the depth among lists of the same kind.
const char32_t kItemizeBullets[] = {0x2022, 0x2013, 0x2217, 0x00B7};

LabelShape DefaultBullet(int depth) {
  int d = depth < 1 ? 1 : depth > 4 ? 1 : depth;
  return {Numbering::Bullet, std::u32string(1, kItemizeBullets[d - 1]), U""};
}

LabelShape DefaultNumbering(int depth) {
  switch (depth) {
    case 2: return {Numbering::LowerAlpha, U"(", U")"};
    case 3: return {Numbering::LowerRoman, U"", U"."};
    case 4: return {Numbering::UpperAlpha, U"", U"."};
    default: return {Numbering::Arabic, U"", U"."};
  }
}

// The shape of an enumerate label template such as "(\roman*)".
LabelShape TemplateShape(const std::string& tmpl) {
  static const struct {
    const char* cmd;
    Numbering numbering;
  } kStyles[] = {{"\\arabic*", Numbering::Arabic},
                 {"\\alph*", Numbering::LowerAlpha},
                 {"\\Alph*", Numbering::UpperAlpha},
                 {"\\roman*", Numbering::LowerRoman},
                 {"\\Roman*", Numbering::UpperRoman}};
  for (const auto& s : kStyles) {
    size_t at = tmpl.find(s.cmd);
    if (at == std::string::npos) continue;
    return {s.numbering, PlainLabelText(tmpl.substr(0, at)), PlainLabelText(tmpl.substr(at + strlen(s.cmd)))};
  }
  return {Numbering::Bullet, PlainLabelText(tmpl), U""};
}

// Whether a reader can show n in the format: LaTeX's letters go to z, and no reader
// numbers below zero.
bool Representable(Numbering numbering, int n) {
  switch (numbering) {
    case Numbering::Bullet: return true;
    case Numbering::Arabic: return n >= 0;
    case Numbering::LowerAlpha:
    case Numbering::UpperAlpha: return n >= 1 && n <= 26;
    default: return n >= 1 && n < 4000;
  }
}

// Text of the list table: characters beyond ASCII as \uN\'3f, RTF's specials escaped.
void AppendLevelChars(std::string* out, const std::u32string& text) {
  for (char32_t c : text) {
    // The semicolon ends the level's text; a label does not need one.
    if (c == ';') continue;
    AppendRtfChar(out, c, RtfMode::Formula, '?');
  }
}

void AppendLevel(std::string* out, int level, const LabelShape& shape, int start) {
  auto count = [](const std::u32string& t) {
    size_t n = 0;
    for (char32_t c : t)
      if (c != ';') n++;
    return n;
  };
  bool bullet = shape.numbering == Numbering::Bullet;
  size_t length = count(shape.before) + (bullet ? 0 : 1 + count(shape.after));
  if (length > 255) length = 255;
  int nfc = static_cast<int>(shape.numbering);
  *out += FormatString("{\\listlevel\\levelnfc%d\\levelnfcn%d\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat%d", nfc,
                       nfc, start);
  *out += FormatString("{\\leveltext\\'%02x", static_cast<unsigned>(length));
  AppendLevelChars(out, shape.before);
  if (!bullet) {
    *out += FormatString("\\'%02x", level);
    AppendLevelChars(out, shape.after);
    *out += FormatString(";}{\\levelnumbers\\'%02x;}", static_cast<unsigned>(count(shape.before) + 1));
  } else {
    *out += ";}{\\levelnumbers;}";
  }
  int li = kListIndent * (level + 1);
  *out += FormatString("\\fi-%d\\li%d\\lin%d}", kLabelHang, li, li);
}

// The RTF list and list override tables of the lists written, each list with nine
// levels.
void EmitListTables(void (*emit)(std::string_view)) {
  if (lists_state.list_records.empty()) return;
  emit("{\\*\\listtable\n");
  std::string text;
  for (size_t i = 0; i < lists_state.list_records.size(); i++) {
    const ListRecord& r = lists_state.list_records[i];
    text.clear();
    int id = static_cast<int>(i) + 1;
    text += FormatString("{\\list\\listtemplateid%d\\listhybrid", id);
    for (int level = 0; level < kListLevels; level++) {
      if (level == r.level)
        AppendLevel(&text, level, lists_state.shapes[static_cast<size_t>(r.shape)], r.start);
      else
        AppendLevel(&text, level, r.numbered ? DefaultNumbering(level + 1) : DefaultBullet(level + 1), 1);
    }
    text += FormatString("{\\listname ;}\\listid%d}\n", id);
    emit(text);
  }
  emit("}\n{\\*\\listoverridetable\n");
  for (size_t i = 0; i < lists_state.list_records.size(); i++) {
    int id = static_cast<int>(i) + 1;
    text = FormatString("{\\listoverride\\listid%d\\listoverridecount0\\ls%d}\n", id, id);
    emit(text);
  }
  emit("}\n");
}

int TotalListLevel() {
  int depth = static_cast<int>(lists_state.open_lists.size());
  int level = depth - 1;
  if (level < 0) level = 0;
  if (level >= kListLevels) level = kListLevels - 1;
  return level;
}

// The RTF list of the innermost open list that an item of this shape and number
// belongs to: the list's own, or a new one where the label or the numbering changed.
int ListFor(OpenList* list, const LabelShape& shape, int n) {
  int s = ShapeIndex(shape);
  bool numbered = shape.numbering != Numbering::Bullet;
  if (list->record < 0 || lists_state.list_records[static_cast<size_t>(list->record)].shape != s ||
      (numbered && n != list->next)) {
    list->record = static_cast<int>(lists_state.list_records.size());
    lists_state.list_records.push_back(
        {list->kind == LIST_ENUMERATE, static_cast<uint8_t>(TotalListLevel()), s, numbered ? n : 1});
  }
  list->next = n + 1;
  return list->record;
}

// Starts an item's paragraph: at the list's indent, with the label hanging in front.
void StartItemParagraph() {
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  CmdStartParagraph(0);
}

const char* const kEnumCounters[] = {"", "enumi", "enumii", "enumiii", "enumiv"};
// An item of a list that runs on in the paragraph: its label and a blank, in the text.
void InlineItem(int code, int depth, int n, bool counted) {
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  const OpenList& list = lists_state.open_lists.back();
  std::optional<std::string> given = getBracketParam();
  if (given) {
    UpdateLineNumber(*given);
    skipSpaces();
    fprintRTF(code == LIST_DESCRIPTION ? "{\\b " : "{");
    ConvertString(*given);
    fprintRTF("} ");
    return;
  }
  if (code == LIST_ITEMIZE) {
    if (list.label) {
      fprintRTF("{");
      ConvertString(*list.label);
      fprintRTF("} ");
    } else {
      std::string rtf;
      AppendRtfText(&rtf, DefaultBullet(ItemizeDepth()).before, RtfMode::Text);
      WriteFixedRtf(rtf + " ");
    }
  } else if (code == LIST_ENUMERATE && counted) {
    std::string number;
    size_t at = std::string::npos;
    std::string shown = list.label ? FillLabelTemplate(*list.label, n, &number, &at) : EnumerateLabel(depth, n);
    if (!list.label)
      number = depth == 1 ? FormatString("%d", n) : depth == 3 ? roman_item(n) : Alph(n, depth == 2 ? 'a' : 'A');
    WriteItemNumber(PeekItemLabel(), shown, number, at);
    fprintRTF(" ");
    setCounter(kEnumCounters[depth], n);
  }
}

}  // namespace

void ResetLists() {
  lists_state = ListsState{};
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
  bool inline_items = (code & LIST_INLINE) != 0;
  code &= ~LIST_INLINE;
  int shift = inline_items ? 0 : kListIndent;
  if (!inline_items) {
    CmdEndParagraph(0);
    CmdIndent(INDENT_INHIBIT);
    // \topsep sets the outermost list apart from the text around it.
    if ((code & ON) && lists_state.open_lists.empty()) AddSpaceBefore(ClassSkip(Skip::TopSep));
  }
  switch (code) {
    case ON | LIST_LIST: {
      // \begin{list}{label}{declarations}: the label is used for every item.
      std::string label = getBraceParam();
      UpdateLineNumber(label);
      UpdateLineNumber(getBraceParam());
      PushEnvironment(ITEMIZE_MODE);
      lists_state.open_lists.push_back(
          {LIST_LIST, label.empty() ? std::nullopt : std::optional<std::string>(label), std::nullopt});
      indent += kListIndent;
      break;
    }
    case ON | LIST_ITEMIZE: {
      PushEnvironment(ITEMIZE_MODE);
      ListOptions options = ReadListOptions();
      lists_state.open_lists.push_back({LIST_ITEMIZE, options.label, std::nullopt});
      lists_state.open_lists.back().inline_items = inline_items;
      indent += shift;
      break;
    }
    case ON | LIST_ENUMERATE: {
      PushEnvironment(ENUMERATE_MODE);
      g_enumerate_depth++;
      ListOptions options = ReadListOptions();
      int depth = g_enumerate_depth;
      if (depth <= kCountedDepths) {
        // The counter holds the last number given; the first item steps it.
        int first = options.start ? *options.start : options.resume ? lists_state.resume_number[depth] : 1;
        setCounter(kEnumCounters[depth], first - 1);
      }
      lists_state.open_lists.push_back({LIST_ENUMERATE, options.label, options.start});
      lists_state.open_lists.back().inline_items = inline_items;
      indent += shift;
      break;
    }
    case ON | LIST_DESCRIPTION:
      PushEnvironment(DESCRIPTION_MODE);
      lists_state.open_lists.push_back({LIST_DESCRIPTION, ReadListOptions().label, std::nullopt});
      lists_state.open_lists.back().inline_items = inline_items;
      indent += shift;
      break;
    case LIST_ITEMIZE:
    case LIST_LIST:
    case LIST_ENUMERATE:
    case LIST_DESCRIPTION:
      PopEnvironment();
      if (!lists_state.open_lists.empty()) lists_state.open_lists.pop_back();
      if (code == LIST_ENUMERATE && g_enumerate_depth > 0) {
        if (g_enumerate_depth <= kCountedDepths)
          lists_state.resume_number[g_enumerate_depth] = getCounter(kEnumCounters[g_enumerate_depth]) + 1;
        g_enumerate_depth--;
      }
      indent -= shift;
      if (!inline_items && lists_state.open_lists.empty()) AddSpaceBefore(ClassSkip(Skip::TopSep));
      break;
    default: break;
  }
}

void CmdItem(int code) {
  int depth = g_enumerate_depth;
  bool counted = code == LIST_ENUMERATE && depth >= 1 && depth <= kCountedDepths;
  int n = counted ? getCounter(kEnumCounters[depth]) + 1 : 0;
  diagnostics(4, "Entering CmdItem depth=%d item=%d", depth, n);
  if (!lists_state.open_lists.empty() && lists_state.open_lists.back().inline_items) {
    InlineItem(code, depth, n, counted);
    return;
  }
  StartItemParagraph();

  std::optional<std::string> given = getBracketParam();
  if (given) {
    // A label of its own replaces the bullet or the number, and an enumerate item
    // with one is not counted, as in LaTeX. It is text: no reader may number it.
    UpdateLineNumber(*given);
    skipSpaces();
    diagnostics(5, "Entering ConvertString from CmdItem");
    if (code == LIST_DESCRIPTION) {
      fprintRTF("{\\b ");
      ConvertString(*given);
      fprintRTF("}");
    } else {
      fprintRTF("\\fi-%d {", kLabelHang);
      ConvertString(*given);
      fprintRTF("}");
    }
    diagnostics(5, "Exiting ConvertString from CmdItem");
    fprintRTF("\\tab ");
    return;
  }
  OpenList* list = lists_state.open_lists.empty() ? nullptr : &lists_state.open_lists.back();
  std::optional<std::string> chosen = list ? list->label : std::nullopt;
  // Without a label of its own, the list uses the document's \labelitem or \labelenum.
  if (!chosen && list && list->kind == LIST_ITEMIZE && code == LIST_ITEMIZE)
    chosen = DocumentLabel("item", ItemizeDepth());
  if (!chosen && code == LIST_ENUMERATE)
    if (std::optional<std::string> own = DocumentLabel("enum", depth)) chosen = CounterLabelTemplate(*own, depth);
  bool real = list && (list->kind == LIST_ITEMIZE || list->kind == LIST_ENUMERATE) && list->kind == code;
  switch (code) {
    case LIST_ITEMIZE: {
      LabelShape shape =
          chosen ? LabelShape{Numbering::Bullet, PlainLabelText(*chosen), U""} : DefaultBullet(ItemizeDepth());
      if (real) {
        fprintRTF("\\ls%d\\ilvl%d\\fi-%d {\\listtext\\pard\\plain ", ListFor(list, shape, 1) + 1, TotalListLevel(),
                  kLabelHang);
        lists_state.list_paragraph_open = true;
      } else {
        fprintRTF("\\fi-%d ", kLabelHang);
      }
      if (chosen) {
        fprintRTF("{");
        ConvertString(*chosen);
        fprintRTF("}");
      } else if (list && list->kind == LIST_ITEMIZE) {
        std::string rtf;
        AppendRtfText(&rtf, shape.before, RtfMode::Text);
        WriteFixedRtf(rtf);
      } else {
        fprintRTF("\\bullet");
      }
      fprintRTF(real ? "\\tab}" : "\\tab ");
      if (real)
        if (std::optional<std::string> key = PeekItemLabel()) InsertBookmark(key, "");
      break;
    }
    case LIST_ENUMERATE: {
      std::string number;
      std::string shown;
      size_t at = std::string::npos;
      LabelShape shape;
      if (chosen) {
        shown = FillLabelTemplate(*chosen, n, &number, &at);
        shape = TemplateShape(*chosen);
      } else {
        shown = EnumerateLabel(depth, n);
        shape = DefaultNumbering(depth);
        switch (depth) {
          case 1: number = FormatString("%d", n); break;
          case 2: number = Alph(n, 'a'); break;
          case 3: number = roman_item(n); break;
          case 4: number = Alph(n, 'A'); break;
          default: break;
        }
      }
      // Deeper than LaTeX counts, or a number no reader shows: the label is text.
      if (real && counted && Representable(shape.numbering, n)) {
        fprintRTF("\\ls%d\\ilvl%d\\fi-%d {\\listtext\\pard\\plain ", ListFor(list, shape, n) + 1, TotalListLevel(),
                  kLabelHang);
        lists_state.list_paragraph_open = true;
        ConvertString(shown);
        fprintRTF("\\tab}");
        // The number is the reader's, so no bookmark can enclose it: a reference to
        // the item is a link to its start, with the number LaTeX printed.
        if (std::optional<std::string> key = PeekItemLabel()) InsertBookmark(key, "");
      } else {
        fprintRTF("\\fi-%d ", kLabelHang);
        WriteItemNumber(PeekItemLabel(), shown, number, at);
        fprintRTF("\\tab ");
      }
      if (counted) setCounter(kEnumCounters[depth], n);
      break;
    }
    case LIST_DESCRIPTION: fprintRTF("\\tab "); break;
    default: break;
  }
}

void WriteListTables(void (*emit)(std::string_view text)) { EmitListTables(emit); }

bool TakeListParagraphReset() {
  bool was = lists_state.list_paragraph_open;
  lists_state.list_paragraph_open = false;
  return was;
}

void CmdQuote(int code) {
  CmdEndParagraph(0);
  if (code & ON) {
    diagnostics(4, "Entering CmdQuote");
    indent += kListIndent;
    CmdIndent(INDENT_NONE);
  } else {
    diagnostics(4, "Exiting CmdQuote");
    CmdIndent(INDENT_INHIBIT);
    indent -= kListIndent;
  }
}

void CmdVerse(int code) {
  CmdEndParagraph(0);
  if (code & ON) {
    CmdIndent(INDENT_NORMAL);
    lists_state.outer_verses.push_back({indent, getLength("parindent")});
    indent = 1134;
    setLength("parindent", -567);
    CmdStartParagraph(0);
    fprintRTF("\\ri1134\\keep ");
  } else {
    if (!lists_state.outer_verses.empty()) {
      setLength("parindent", lists_state.outer_verses.back().parindent);
      indent = lists_state.outer_verses.back().indent;
      lists_state.outer_verses.pop_back();
    }
    CmdIndent(INDENT_INHIBIT);
  }
}
