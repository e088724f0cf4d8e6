// Acronyms and glossary entries: acronym's \acro and \ac, glossaries' \newacronym,
// \newglossaryentry and \gls (and glossaries-extra's abbreviations), with the
// first-use rule each package has; and the lists of terms, which LaTeX takes from
// the files makeindex sorted (.gls, .acr, .nls), read here from the same files.

#include "text/acronyms.h"

#include <cctype>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/util.h"
#include "config/cfg.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"

namespace {

// How an acronym is written at its first use and in its full form.
enum class Style {
  LongShort,    // long (short)
  ShortLong,    // short (long)
  ShortNoLong,  // short at first use; full form short (long)
  LongNoShort,  // long at first use; full form long (short)
  Footnote,     // short, with the long form in a footnote
  Entry,        // a glossary entry: its first text, then its text
};

// Only consulted when the dua option of the acronym package is on: CmdGlossaryUse then prints the
// long form for Acronym entries, while entries of the glossaries family keep their usual first and
// later forms.
enum class Family { Acronym, Glossaries };

// One record serves both packages. Acronyms fill short_form and long_form and copy the short form
// into name and text; glossary entries fill name and text, and their short and long forms fall
// back to text. FullOf, FirstUseOf and LaterUseOf choose among these fields by style.
struct Entry {
  Family family = Family::Glossaries;
  Style style = Style::Entry;
  std::string short_form, long_form;
  // Left unset unless the document gives a plural. ShortOf and LongOf then append "s" at the time
  // of use, so an unset plural and an empty one give different results.
  std::optional<std::string> short_plural, long_plural;
  std::string name, text, description, symbol;
  std::optional<std::string> first, first_plural, plural;
  std::string type = "main";
  // Drives the first-use rule. CmdGlossaryUse sets it, CmdGlossaryReset sets or clears it, and
  // DefineEntry carries it over from a provisional entry to the real definition.
  bool used = false;
  bool provisional = false;  // from the .aux or a plural alone: the definition replaces it
};

// One glossary: the file makeindex wrote for it and its title.
struct Glossary {
  // The file read for a glossary is BaseName(), a point and extension; title is the heading unless
  // the printing command gives its own.
  std::string type, extension, title;
};

// Keyed by id. Find hands out pointers into this map; they survive later insertions, because
// std::map does not move its elements, but not the clear() in ResetAcronyms.
std::map<std::string, Entry> entries;
std::vector<Glossary> glossaries;                  // in the order they were made, as \printglossaries takes them
std::set<std::string> warned;                      // ids already named in a warning
// Read when an abbreviation is defined, not when it is used, so a style set later affects only the
// definitions after it.
std::map<std::string, Style> abbreviation_styles;  // glossaries-extra's, by category
// The style \newacronym gives an entry when glossaries-extra is not loaded. It is copied into the
// entry at its definition, so changing it leaves existing entries alone.
Style acronym_style = Style::LongShort;
bool acronym_footnote = false;   // acronym's option footnote
bool acronym_only_used = false;  // printonlyused
bool acronym_dua = false;        // dua: always the long form
bool acronym_nolist = false;
bool glossaries_extra = false;
bool post_dot = true;  // glossaries ends a description with a full stop; glossaries-extra does not
std::string acronym_type = "main";
std::string abbreviation_type = "main";
// Depth of open acronym environments. DefineAcronym writes an \item only while this is above zero;
// elsewhere \acro just defines.
int in_acronym_list = 0;

// What the .aux of acronym holds: the definitions of acronyms defined later in the
// document, and which were used (for printonlyused).
bool aux_read = false;
// Tells "the .aux records no uses" from "this acronym was not used". With printonlyused and no
// recorded uses, all acronyms are listed instead of none.
bool aux_has_uses = false;
std::set<std::string> aux_used;
// Maps an id to its short form and long form, in that order.
std::map<std::string, std::pair<std::string, std::string>> aux_defined;

std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) b++;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  return std::string(s.substr(b, e - b));
}

// The text inside one pair of braces that enclose all of it.
std::string Unbraced(const std::string& s) {
  // Outer blanks are dropped whether or not braces follow. For "{a}{b}" the depth falls to 0 at
  // the first closing brace, so the text comes back whole; for "{a}" the loop stops before the
  // last character and the result is "a".
  std::string t = Trimmed(s);
  if (t.size() < 2 || t.front() != '{' || t.back() != '}') return t;
  int depth = 0;
  for (size_t i = 0; i + 1 < t.size(); i++) {
    if (t[i] == '\\') {
      i++;
      continue;
    }
    if (t[i] == '{') depth++;
    if (t[i] == '}' && --depth == 0) return t;  // closes before the end: two groups
  }
  return t.substr(1, t.size() - 2);
}

// key=value lists of glossaries: commas and equals signs inside braces do not split.
std::map<std::string, std::string> KeyValues(const std::string& list) {
  // Works in two passes: the list is cut at top-level commas, then each item at its first
  // top-level equals sign. "name={a, b},plural" gives name "a, b" and plural "". When a key occurs
  // twice, the later value wins.
  std::map<std::string, std::string> out;
  std::vector<std::string> items;
  int depth = 0;
  std::string cur;
  for (size_t i = 0; i < list.size(); i++) {
    char c = list[i];
    // An escaped character is copied along with its backslash, so \{ and \} do not change the
    // depth and \, does not end an item.
    if (c == '\\' && i + 1 < list.size()) {
      cur += c;
      cur += list[++i];
      continue;
    }
    if (c == '{') depth++;
    if (c == '}') depth--;
    if (c == ',' && depth == 0) {
      items.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  items.push_back(cur);
  for (const std::string& item : items) {
    size_t eq = std::string::npos;
    int d = 0;
    for (size_t i = 0; i < item.size(); i++) {
      if (item[i] == '{') d++;
      if (item[i] == '}') d--;
      if (item[i] == '=' && d == 0) {
        eq = i;
        break;
      }
    }
    std::string key = Trimmed(item.substr(0, eq));
    // Skips the blank items left by a trailing comma, a doubled comma or an empty list.
    if (key.empty()) continue;
    out[key] = eq == std::string::npos ? "" : Unbraced(item.substr(eq + 1));
  }
  return out;
}

// Keeps a missing key (nullopt) apart from a key given without a value (""), so the value_or
// defaults of the callers apply only to keys that are absent.
std::optional<std::string> Value(const std::map<std::string, std::string>& keys, const char* key) {
  auto it = keys.find(key);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

// The first letter in upper case, as \makefirstuc does; a command's name is not a letter of the text.
std::string Capitalized(const std::string& text) {
  std::string s = text;
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = s[i];
    // Opening braces and blanks before the first letter are passed over, so "{usb}" becomes
    // "{Usb}".
    if (c == '{' || isspace(c)) continue;
    if (c == '\\') {
      size_t j = i + 1;
      while (j < s.size() && isalpha(static_cast<unsigned char>(s[j]))) j++;
      if (j == i + 1) return s;  // \' or another accent: left as it is
      // A font command keeps its argument's first letter as the one to raise.
      std::string_view name(s.data() + i + 1, j - i - 1);
      if (name.substr(0, 4) == "text" || name.substr(0, 4) == "emph") {
        // Leaves i on the last letter of the command name, so the loop goes on with the brace
        // after it. In "\textbf{usb}" j is 7, i becomes 6, the brace at 7 is skipped and the u at
        // 8 is raised.
        i = j - 1;
        continue;
      }
      return s;
    }
    // Only ASCII letters are raised. A byte of 128 or more belongs to a multibyte character and
    // would be damaged by a bytewise toupper, so such a text is returned unchanged.
    if (c < 128) s[i] = static_cast<char>(toupper(c));
    return s;
  }
  return s;
}

// Raises the ASCII letters of the text but steps over command names, which are case-sensitive in
// TeX: "\textbf{usb}" becomes "\textbf{USB}". Bytes of 128 and above stay as they are.
std::string UpperCased(const std::string& text) {
  std::string s = text;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\') {
      i++;
      while (i < s.size() && isalpha(static_cast<unsigned char>(s[i]))) i++;
      if (i < s.size() && !isalpha(static_cast<unsigned char>(s[i]))) continue;
      i--;
      continue;
    }
    unsigned char c = s[i];
    if (c < 128) s[i] = static_cast<char>(toupper(c));
  }
  return s;
}

// The document name without its .tex ending, from which the names of the sorted list files are
// built. Without a document name it is "texput", the job name TeX itself falls back to. A name
// that is just ".tex" is kept, since the ending is cut only from longer names.
std::string BaseName() {
  if (!g_tex_name) return "texput";
  std::string base = *g_tex_name;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".tex") == 0) base.erase(base.size() - 4);
  return base;
}

// acronym writes \newacro{id}[\AC@hyperlink{id}{short}]{long} and \acronymused{id}.
std::string WithoutHyperlink(const std::string& s) {
  // The text is returned unchanged unless it has exactly the shape head, id, brace, short form,
  // brace. For "\AC@hyperlink{usb}{USB}" the id closes at 17, and the substring from 19 of length
  // 23 - 17 - 3 = 3 is "USB".
  static const std::string head = "\\AC@hyperlink{";
  if (s.compare(0, head.size(), head) != 0) return s;
  size_t close = s.find('}', head.size());
  if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != '{' || s.back() != '}') return s;
  return s.substr(close + 2, s.size() - close - 3);
}

// The braced group at p (s[p] == '{'), its end after the closing brace; npos if cut off.
size_t GroupEnd(const std::string& s, size_t p) {
  // Braces are counted and escaped characters jumped over, so \} does not close the group. With p
  // at the brace of "{ab}c" the result is 4, and the content is therefore substr(p + 1, end - p -
  // 2), the arithmetic used by the callers.
  int depth = 0;
  for (size_t i = p; i < s.size(); i++) {
    if (s[i] == '\\') {
      i++;
      continue;
    }
    if (s[i] == '{') depth++;
    if (s[i] == '}' && --depth == 0) return i + 1;
  }
  return std::string::npos;
}

// [text] at p with braces inside kept; its end after ']'; npos if there is none.
size_t BracketEnd(const std::string& s, size_t p) {
  // Here p is the position after the opening bracket, unlike GroupEnd, which starts on its brace.
  // A closing bracket inside braces does not count: for "[{a]}]" with p = 1 the result is 6.
  int depth = 0;
  for (size_t i = p; i < s.size(); i++) {
    if (s[i] == '\\') {
      i++;
      continue;
    }
    if (s[i] == '{') depth++;
    if (s[i] == '}') depth--;
    if (s[i] == ']' && depth == 0) return i + 1;
  }
  return std::string::npos;
}

void ReadAcronymAux() {
  if (aux_read) return;
  // Set before anything can fail, so a missing .aux file is looked for once and not again at each
  // unknown id.
  aux_read = true;
  if (!g_aux_name) return;
  std::optional<std::string> text = ReadSideFile(*g_aux_name, false);
  if (!text) return;
  const std::string& t = *text;
  for (size_t p = t.find("\\acronymused{"); p != std::string::npos; p = t.find("\\acronymused{", p + 1)) {
    // The search pattern is 13 characters long and ends in the brace, so p + 12 is the position of
    // that brace, where GroupEnd must start. The same holds for p + 8 in the loop below.
    size_t open = p + 12;
    size_t end = GroupEnd(t, open);
    if (end == std::string::npos) break;
    aux_used.insert(t.substr(open + 1, end - open - 2));
    aux_has_uses = true;
  }
  for (size_t p = t.find("\\newacro{"); p != std::string::npos; p = t.find("\\newacro{", p + 1)) {
    size_t open = p + 8;
    size_t end = GroupEnd(t, open);
    if (end == std::string::npos) break;
    std::string id = t.substr(open + 1, end - open - 2);
    // Without the optional argument the id doubles as the short form, the same default
    // DefineAcronym uses.
    std::string short_form = id;
    size_t q = end;
    if (q < t.size() && t[q] == '[') {
      size_t close = BracketEnd(t, q + 1);
      if (close == std::string::npos) break;
      short_form = WithoutHyperlink(t.substr(q + 1, close - q - 2));
      q = close;
    }
    // A \newacro without a long form is passed over and the scan goes on; a group that never
    // closes ends the scan, since the file stops there.
    if (q >= t.size() || t[q] != '{') continue;
    size_t long_end = GroupEnd(t, q);
    if (long_end == std::string::npos) break;
    // emplace keeps the first definition of a repeated id, in line with DefineEntry.
    aux_defined.emplace(id, std::make_pair(short_form, t.substr(q + 1, long_end - q - 2)));
  }
}

// Looks among the entries made so far, then in the .aux file. Returns null when neither knows the
// id, so callers must test the result. A hit in the .aux file is stored in entries, and thus a
// mere lookup can add an entry.
Entry* Find(const std::string& id) {
  auto it = entries.find(id);
  if (it != entries.end()) return &it->second;
  // An acronym defined further on is known from the .aux of the last LaTeX run.
  ReadAcronymAux();
  auto late = aux_defined.find(id);
  if (late == aux_defined.end()) return nullptr;
  Entry e;
  e.family = Family::Acronym;
  e.style = acronym_footnote ? Style::Footnote : Style::LongShort;
  e.short_form = late->second.first;
  e.long_form = late->second.second;
  e.name = e.text = e.short_form;
  e.description = e.long_form;
  // Lets the real definition replace this entry later without a warning about a double definition.
  e.provisional = true;
  return &entries.emplace(id, std::move(e)).first->second;
}

std::string ShortOf(const Entry& e, bool plural) {
  if (!plural) return e.short_form;
  return e.short_plural.value_or(e.short_form + "s");
}

std::string LongOf(const Entry& e, bool plural) {
  if (!plural) return e.long_form;
  return e.long_plural.value_or(e.long_form + "s");
}

std::string TextOf(const Entry& e, bool plural) {
  if (!plural) return e.text;
  return e.plural.value_or(e.text + "s");
}

// The plural is looked for in three steps: firstplural, then first with "s", then the plural of
// the text. With text "mouse", plural "mice" and no first the result is "mice"; with first "house
// mouse" added and no firstplural it is "house mouses".
std::string FirstOf(const Entry& e, bool plural) {
  if (plural) {
    if (e.first_plural) return *e.first_plural;
    if (e.first) return *e.first + "s";
    return TextOf(e, true);
  }
  return e.first.value_or(e.text);
}

// The full form of an acronym in its style.
std::string FullOf(const Entry& e, bool plural) {
  // Both parts take the plural together: CPU and "central processing unit" give "central
  // processing units (CPUs)" in the style LongShort. The result is LaTeX source, so \footnote
  // takes effect when the caller converts it.
  std::string s = ShortOf(e, plural), l = LongOf(e, plural);
  switch (e.style) {
    case Style::LongShort:
    case Style::LongNoShort: return l + " (" + s + ")";
    case Style::ShortLong:
    case Style::ShortNoLong: return s + " (" + l + ")";
    case Style::Footnote: return s + "\\footnote{" + l + "}";
    case Style::Entry: return FirstOf(e, plural);
  }
  return s;
}

// Only three styles differ from the full form here: ShortNoLong and LongNoShort show one part
// alone, and a glossary entry has its own first text. The remaining styles introduce the acronym
// in full.
std::string FirstUseOf(const Entry& e, bool plural) {
  switch (e.style) {
    case Style::ShortNoLong: return ShortOf(e, plural);
    case Style::LongNoShort: return LongOf(e, plural);
    case Style::Entry: return FirstOf(e, plural);
    default: return FullOf(e, plural);
  }
}

std::string LaterUseOf(const Entry& e, bool plural) {
  if (e.style == Style::Entry) return TextOf(e, plural);
  return ShortOf(e, plural);
}

void WarnUndefined(const std::string& id) {
  // insert reports whether the id is new to the set, so an undefined id used many times gives one
  // warning.
  if (warned.insert(id).second) diagnostics(1, "Acronym `%s' is not defined", id.c_str());
}

// acronym's \ac of an unknown id prints it bold with an exclamation mark, in the place
// of each form it would have printed.
std::string UndefinedText(const std::string& id, int form) {
  std::string mark = "\\textbf{" + id + "!}";
  if (form == GLS_AUTO || form == GLS_FULL) return mark + " (" + mark + ")";
  return mark;
}

// Maps the many style names to the few layouts kept here, by prefix or substring. The tests run in
// order and "footnote" anywhere in the name wins. "long-noshort-desc" gives LongNoShort,
// "long-short-desc" gives LongShort, and a name that matches nothing gives the fallback.
Style StyleNamed(const std::string& name, Style fallback) {
  std::string n = Trimmed(name);
  if (n.find("footnote") != std::string::npos) return Style::Footnote;
  if (n.rfind("long-noshort", 0) == 0 || n == "long" || n.rfind("long-desc", 0) == 0) return Style::LongNoShort;
  if (n.rfind("short-nolong", 0) == 0 || n == "short" || n.rfind("short-desc", 0) == 0) return Style::ShortNoLong;
  if (n.rfind("short-long", 0) == 0 || n.rfind("sc-short-long", 0) == 0) return Style::ShortLong;
  if (n.find("long-short") != std::string::npos || n.find("long-sc-short") != std::string::npos ||
      n.find("long-sp-short") != std::string::npos)
    return Style::LongShort;
  if (n.find("short-long") != std::string::npos) return Style::ShortLong;
  return fallback;
}

// The pointer goes into a vector: do not keep it across a call of AddGlossary, which may move the
// elements.
Glossary* GlossaryOfType(const std::string& type) {
  for (Glossary& g : glossaries)
    if (g.type == type) return &g;
  return nullptr;
}

void AddGlossary(const std::string& type, const std::string& extension, const std::string& title) {
  // A type made again keeps its place in the order of \printglossaries and takes the new extension
  // and title.
  if (Glossary* g = GlossaryOfType(type)) {
    g->extension = extension;
    g->title = title;
    return;
  }
  glossaries.push_back({type, extension, title});
}

void DefineEntry(const std::string& id, Entry e) {
  auto it = entries.find(id);
  if (it != entries.end() && it->second.provisional) {
    // The provisional entry may already have been used: after an \ac before the definition, the
    // next \ac must still count as a later use. Plurals set by \acrodefplural before the
    // definition are kept too, unless the definition brings its own.
    e.used = it->second.used;
    if (!e.short_plural) e.short_plural = it->second.short_plural;
    if (!e.long_plural) e.long_plural = it->second.long_plural;
    it->second = std::move(e);
    return;
  }
  if (it != entries.end()) {
    // LaTeX stops with an error; the first definition is kept as LaTeX would have used it.
    diagnostics(1, "Acronym or glossary entry `%s' defined twice; the first definition is kept", id.c_str());
    return;
  }
  entries.emplace(id, std::move(e));
}

// Reads the arguments shared by \acro, \acrodef and \acrodefplural: id, optional short form, long
// form. For the plural command the last two are plural forms and go into an existing entry or a
// provisional one.
void DefineAcronym(int code) {
  std::string id = Trimmed(getBraceParam());
  std::optional<std::string> short_form = getBracketParam();
  std::string long_form = getBraceParam();
  UpdateLineNumber(long_form);
  if (code == GLS_DEF_ACROPLURAL) {
    auto it = entries.find(id);
    if (it == entries.end()) {
      // acronym keeps the plural for a later definition too; so does this.
      Entry e;
      e.family = Family::Acronym;
      e.style = acronym_footnote ? Style::Footnote : Style::LongShort;
      e.short_form = e.name = e.text = id;
      e.provisional = true;
      it = entries.emplace(id, std::move(e)).first;
    }
    if (short_form) it->second.short_plural = WithoutHyperlink(*short_form);
    it->second.long_plural = long_form;
    return;
  }
  Entry e;
  e.family = Family::Acronym;
  e.style = acronym_footnote ? Style::Footnote : Style::LongShort;
  // Without the optional argument the id is the short form, so \acro{USB}{...} prints USB.
  e.short_form = short_form ? WithoutHyperlink(*short_form) : id;
  e.long_form = long_form;
  e.name = e.text = e.short_form;
  e.description = long_form;
  // Passes a copy, since e.short_form is still needed for the list item below.
  DefineEntry(id, e);
  if (code == GLS_DEF_ACRO && in_acronym_list > 0 && !acronym_nolist) {
    ReadAcronymAux();
    // With printonlyused an item is written only for ids the .aux file marks as used, because uses
    // further on in the document are not known yet at this point. The test is skipped when the
    // .aux file records no uses at all.
    bool listed = !acronym_only_used || !aux_has_uses || aux_used.count(id) != 0;
    if (listed) ConvertString("\\item[" + e.short_form + "] " + long_form + "\n");
  }
}

}  // namespace

void CmdGlossaryDefine(int code) {
  switch (code) {
    case GLS_DEF_ACRO:
    case GLS_DEF_ACRODEF:
    case GLS_DEF_ACROPLURAL: DefineAcronym(code); break;
    case GLS_DEF_INDEFINITE:
      // The three arguments are read and dropped; left unread, they would appear as text in the
      // document.
      getBraceParam();
      getBraceParam();
      getBraceParam();
      break;
    case GLS_DEF_ACRONYMUSED: getBraceParam(); break;
    case GLS_DEF_NOMENCLATURE:
      // The arguments are only consumed, since PrintNomenclature takes the symbols and their texts
      // from the sorted .nls file.
      getBracketParam();
      getBraceParam();
      UpdateLineNumber(getBraceParam());
      break;
    case GLS_DEF_ENTRY:
    case GLS_DEF_LONGENTRY: {
      std::string id = Trimmed(getBraceParam());
      std::string keys_text = getBraceParam();
      UpdateLineNumber(keys_text);
      std::map<std::string, std::string> keys = KeyValues(keys_text);
      Entry e;
      if (code == GLS_DEF_LONGENTRY) {
        e.description = Trimmed(getBraceParam());
        UpdateLineNumber(e.description);
      } else {
        e.description = Value(keys, "description").value_or("");
      }
      // The defaults form a chain, so the order of these assignments matters: name falls back to
      // the id, text to name, and the short and long forms to text. An entry with only name={set}
      // thus shows "set" in each of these forms.
      e.name = Value(keys, "name").value_or(id);
      e.text = Value(keys, "text").value_or(e.name);
      e.first = Value(keys, "first");
      e.plural = Value(keys, "plural");
      e.first_plural = Value(keys, "firstplural");
      e.symbol = Value(keys, "symbol").value_or("");
      e.short_form = Value(keys, "short").value_or(e.text);
      e.long_form = Value(keys, "long").value_or(e.text);
      e.type = Value(keys, "type").value_or("main");
      DefineEntry(id, e);
      break;
    }
    case GLS_DEF_ACRONYM:
    case GLS_DEF_ABBREVIATION: {
      std::map<std::string, std::string> keys;
      if (std::optional<std::string> opts = getBracketParam()) keys = KeyValues(*opts);
      std::string id = Trimmed(getBraceParam());
      std::string short_form = Trimmed(getBraceParam());
      std::string long_form = Trimmed(getBraceParam());
      UpdateLineNumber(long_form);
      Entry e;
      e.short_form = short_form;
      e.long_form = long_form;
      e.name = e.text = short_form;
      e.description = Value(keys, "description").value_or(long_form);
      e.short_plural = Value(keys, "shortplural");
      e.long_plural = Value(keys, "longplural");
      e.first = Value(keys, "first");
      e.first_plural = Value(keys, "firstplural");
      bool is_acronym = code == GLS_DEF_ACRONYM;
      e.type = Value(keys, "type").value_or(is_acronym ? acronym_type : abbreviation_type);
      if (glossaries_extra) {
        std::string category = Value(keys, "category").value_or(is_acronym ? "acronym" : "abbreviation");
        auto style = abbreviation_styles.find(category);
        // A style set for the category comes first. Otherwise glossaries-extra's own defaults
        // apply: an acronym shows its short form alone at first use, an abbreviation its long form
        // with the short one in parentheses.
        e.style =
            style != abbreviation_styles.end() ? style->second : (is_acronym ? Style::ShortNoLong : Style::LongShort);
      } else {
        e.style = acronym_style;
      }
      DefineEntry(id, e);
      break;
    }
    case GLS_DEF_GLOSSARY: {
      getBracketParam();
      std::string type = Trimmed(getBraceParam());
      std::string in = Trimmed(getBraceParam());  // \newglossary* has no input extension
      std::string out = in, title;
      // Looks at the next character and puts it back: a brace means that two more arguments
      // follow, anything else that the second argument was the title.
      char c = getNonSpace();
      ungetTexChar(c);
      if (c == '{') {
        out = Trimmed(getBraceParam());
        title = Trimmed(getBraceParam());
        getBracketParam();  // the counter
      } else {
        title = out;
        out = "gls-" + type;
      }
      AddGlossary(type, out, title);
      break;
    }
    case GLS_DEF_ACRONYM_STYLE: acronym_style = StyleNamed(getBraceParam(), Style::LongShort); break;
    case GLS_DEF_ABBREVIATION_STYLE: {
      std::string category = Trimmed(getBracketParam().value_or("abbreviation"));
      abbreviation_styles[category] = StyleNamed(getBraceParam(), Style::LongShort);
      break;
    }
    default: break;
  }
}

void CmdGlossaryUse(int code) {
  // The code combines one form, under GLS_FORM_MASK, with independent flag bits for plural, letter
  // case and marking.
  int form = code & GLS_FORM_MASK;
  bool plural = code & GLS_PLURAL;
  // acronym's optional line-break penalty, glossaries' options: neither changes the text.
  getBracketParam();
  std::string id = Trimmed(getBraceParam());
  std::optional<std::string> shown;
  if (form == GLS_LINK || form == GLS_DISP) shown = getBraceParam();
  // glossaries' final optional argument, inserted after the text.
  std::optional<std::string> insert;
  if (form != GLS_LINK && form != GLS_DISP) {
    // Reads the very next character, without skipping blanks: in "\gls{cpu} [sic]" the bracket is
    // ordinary text and stays in the document.
    char c = getTexChar();
    if (c == '[') {
      ungetTexChar(c);
      insert = getBracketParam();
    } else {
      ungetTexChar(c);
    }
  }
  Entry* e = Find(id);
  std::string text;
  if (!e) {
    WarnUndefined(id);
    // Commands that carry their own text keep it even when the id is unknown; the others show the
    // bold mark.
    text = shown ? *shown : UndefinedText(id, form);
  } else {
    // Must be read before the entry is marked below, or no use would ever count as the first.
    bool first = !e->used;
    switch (form) {
      case GLS_AUTO:
        if (e->family == Family::Acronym && acronym_dua)
          text = LongOf(*e, plural);
        else
          text = first ? FirstUseOf(*e, plural) : LaterUseOf(*e, plural);
        break;
      case GLS_FULL: text = FullOf(*e, plural); break;
      case GLS_SHORT: text = ShortOf(*e, plural); break;
      case GLS_LONG: text = LongOf(*e, plural); break;
      case GLS_TEXT: text = TextOf(*e, plural); break;
      case GLS_NAME: text = e->name; break;
      case GLS_DESC: text = e->description; break;
      case GLS_SYMBOL: text = e->symbol; break;
      case GLS_FIRST: text = FirstOf(*e, plural); break;
      case GLS_LINK:
      case GLS_DISP: text = shown.value_or(""); break;
      default: break;
    }
    // The automatic form marks the entry as used by itself, other forms only when GLS_MARK is set,
    // and GLS_NO_MARK overrides both. Printing just the long form of an acronym without the flag
    // therefore leaves its first use still to come.
    bool marks = (form == GLS_AUTO || (code & GLS_MARK)) && !(code & GLS_NO_MARK);
    if (marks) e->used = true;
  }
  if (code & GLS_UPPER)
    text = UpperCased(text);
  else if (code & GLS_CAPITAL)
    text = Capitalized(text);
  if (insert) text += *insert;
  diagnostics(4, "glossary use <%s> -> <%s>", id.c_str(), text.c_str());
  // The paragraph starts before the group, so its properties are not local to it.
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  // The braces make a group, so a font change inside an entry's text ends with it.
  ConvertString("{" + text + "}");
}

void CmdGlossaryReset(int code) {
  if (code == GLS_RESET_ALL || code == GLS_UNSET_ALL) {
    getBracketParam();  // \glsresetall[types]
    for (auto& [id, e] : entries) e.used = code == GLS_UNSET_ALL;
    return;
  }
  // A list of ids separated by commas. Find may create a provisional entry here; the flag set on
  // it passes to the real definition through DefineEntry, so an acronym can be marked as used
  // before it is defined.
  std::string list = getBraceParam();
  for (const std::string& piece : SplitAt(list, ',')) {
    std::string id = Trimmed(piece);
    if (id.empty()) continue;
    if (Entry* e = Find(id))
      e->used = code == GLS_UNSET_ONE;
    else
      WarnUndefined(id);
  }
}

void CmdAcronymEnvironment(int code) {
  if (code & ON) {
    getBracketParam();  // the longest label, for the width
    // The list becomes a description environment, filled by the \item lines DefineAcronym
    // converts. With nolist neither \begin nor \end is written here, and DefineAcronym writes no
    // items, so the three places must agree on the option.
    if (!acronym_nolist) ConvertString("\\begin{description}");
    in_acronym_list++;
  } else {
    // The guard keeps an \end without its \begin from making the depth negative, which would
    // suppress the items of a later list.
    if (in_acronym_list > 0) in_acronym_list--;
    if (!acronym_nolist) ConvertString("\\end{description}");
  }
}

namespace {

// The page numbers of a glossary entry as makeindex wrote them: \glsnumberformat{1},
// \delimN between pages, \delimR in a range.
std::string PageNumbers(const std::string& s) {
  // Commands are dropped except the two separators, and braces and blanks go too, so only the
  // numbers remain. "\glsnumberformat{1}\delimN \glsnumberformat{4}\delimR \glsnumberformat{6}"
  // becomes "1, 4\textendash{}6".
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c == '\\') {
      size_t j = i + 1;
      while (j < s.size() && (isalpha(static_cast<unsigned char>(s[j])) || s[j] == '@')) j++;
      std::string name = s.substr(i + 1, j - i - 1);
      if (name == "delimN") out += ", ";
      if (name == "delimR") out += "\\textendash{}";
      // Its arguments must be jumped over, or the counter name, such as "page", would be printed
      // among the numbers. If they are cut off, the numbers found so far are returned.
      if (name == "setentrycounter") {
        // [prefix]{counter}
        size_t k = j;
        if (k < s.size() && s[k] == '[') k = BracketEnd(s, k + 1);
        if (k != std::string::npos && k < s.size() && s[k] == '{') k = GroupEnd(s, k);
        if (k == std::string::npos) return out;
        j = k;
      }
      // The loop adds one, so reading resumes at j, just after the command.
      i = j - 1;
      continue;
    }
    if (c == '{' || c == '}' || c == '\n' || c == '\r' || c == '\t' || c == ' ') continue;
    out += c;
  }
  return out;
}

void WriteListHeading(const std::string& title) {
  // The starred form gives an unnumbered heading, a chapter where the document class has chapters
  // and a section elsewhere.
  ConvertString((HasChapters() ? "\\chapter*{" : "\\section*{") + title + "}\n");
}

void WarnCutOff(const std::string& file) {
  diagnostics(1, "<%s> is cut off; the list ends with its last whole entry", file.c_str());
}

// A glossary from the file makeindex wrote: \glossentry{label}{numbers} and
// \subglossentry{level}{label}{numbers}, in the order sorted there.
void PrintGlossaryFile(const Glossary& g, const std::optional<std::string>& title) {
  std::string file = BaseName() + "." + g.extension;
  std::optional<std::string> text = ReadSideFile(file, false);
  if (!text) {
    diagnostics(1, "No <%s>: run makeglossaries to make the list of the glossary", file.c_str());
    return;
  }
  const std::string& t = *text;
  std::string list;
  bool cut = false;
  size_t p = 0;
  for (;;) {
    size_t main_at = t.find("\\glossentry{", p);
    // The two searches cannot hit the same entry, since the backslash in the first pattern does
    // not occur inside \subglossentry. npos is the largest size_t, so the minimum below is the
    // nearer hit, or npos when both searches fail.
    size_t sub_at = t.find("\\subglossentry{", p);
    size_t at = std::min(main_at, sub_at);
    if (at == std::string::npos) break;
    bool sub = at == sub_at;
    size_t q = t.find('{', at);
    if (sub) {
      // A subentry has the level as an extra first group. After stepping over it, q stands on the
      // label as it does for a main entry, and the rest of the loop serves both.
      q = GroupEnd(t, q);  // the level
      if (q == std::string::npos || q >= t.size() || t[q] != '{') {
        cut = true;
        break;
      }
    }
    size_t label_end = GroupEnd(t, q);
    if (label_end == std::string::npos || label_end >= t.size() || t[label_end] != '{') {
      cut = true;
      break;
    }
    std::string label = t.substr(q + 1, label_end - q - 2);
    size_t numbers_end = GroupEnd(t, label_end);
    if (numbers_end == std::string::npos) {
      cut = true;
      break;
    }
    std::string numbers = PageNumbers(t.substr(label_end + 1, numbers_end - label_end - 2));
    // Moves on only after a whole entry was read, so the next search starts behind its numbers.
    p = numbers_end;
    // An undefined label is printed in place of the name, with no description, so the entry and
    // its pages stay in the list.
    std::string name = label, desc;
    if (const Entry* e = Find(label)) {
      name = e->name;
      desc = e->description;
    } else {
      WarnUndefined(label);
    }
    // The braces around the name keep a closing bracket inside it from ending the optional
    // argument of \item.
    std::string item = "\\item[{" + name + "}] " + desc;
    if (post_dot && !desc.empty()) item += ".";
    if (!numbers.empty()) item += " " + numbers;
    list += item + "\n";
  }
  if (cut) WarnCutOff(file);
  WriteListHeading(title.value_or(g.title));
  // An empty list gets its heading but no environment, as LaTeX rejects a description without
  // items.
  if (!list.empty()) ConvertString("\\begin{description}\n" + list + "\\end{description}\n");
}

// nomencl's .nls: \item [{symbol}]\begingroup text\nomeqref{..}\nompageref{..}.
void PrintNomenclature() {
  std::string file = BaseName() + ".nls";
  std::optional<std::string> text = ReadSideFile(file, false);
  if (!text) {
    diagnostics(1, "No <%s>: run makeindex to make the nomenclature", file.c_str());
    return;
  }
  const std::string& t = *text;
  std::string list;
  bool cut = false;
  for (size_t p = t.find("\\item"); p != std::string::npos; p = t.find("\\item", p)) {
    size_t q = p + 5;
    while (q < t.size() && t[q] == ' ') q++;
    if (q >= t.size() || t[q] != '[') {
      // Also reached by commands that merely begin with \item, such as \itemsep. q is at least p +
      // 5, so the search moves on.
      p = q;
      continue;
    }
    size_t close = BracketEnd(t, q + 1);
    if (close == std::string::npos) {
      cut = true;
      break;
    }
    std::string symbol = Unbraced(t.substr(q + 1, close - q - 2));
    size_t body = close;
    static const std::string group = "\\begingroup";
    // close may equal t.size(); compare accepts that position and sees an empty rest.
    if (t.compare(body, group.size(), group) == 0) body += group.size();
    size_t end = t.find("\\nomeqref", body);
    size_t next = t.find("\\item", body);
    // An \item that comes before the next \nomeqref shows that this entry has none of its own. Its
    // text then ends at that \item and does not run into the following entry.
    if (end == std::string::npos || (next != std::string::npos && next < end)) {
      if (end == std::string::npos) cut = true;
      end = next == std::string::npos ? t.size() : next;
    }
    size_t stop = t.find("\\end{thenomenclature}", body);
    // Keeps the end of the environment out of the text of the last entry.
    if (stop != std::string::npos && stop < end) end = stop;
    list += "\\item[{" + symbol + "}] " + Trimmed(t.substr(body, end - body)) + "\n";
    p = end;
    if (cut) break;
  }
  if (cut) WarnCutOff(file);
  WriteListHeading("Nomenclature");
  if (!list.empty()) ConvertString("\\begin{description}\n" + list + "\\end{description}\n");
}

void PrintType(const std::string& type, const std::optional<std::string>& title) {
  if (Glossary* g = GlossaryOfType(type))
    PrintGlossaryFile(*g, title);
  else
    diagnostics(1, "Glossary type <%s> is not defined", type.c_str());
}

}  // namespace

void CmdPrintGlossary(int code) {
  std::map<std::string, std::string> keys;
  // Read before the code is examined, because \printnomenclature takes an optional argument too;
  // it is consumed here and has no effect.
  if (std::optional<std::string> opts = getBracketParam()) keys = KeyValues(*opts);
  if (code == GLS_PRINT_NOMENCLATURE) {
    PrintNomenclature();
    return;
  }
  std::optional<std::string> title = Value(keys, "title");
  switch (code) {
    case GLS_PRINT_ONE: PrintType(Value(keys, "type").value_or("main"), title); break;
    // The acronym list is whichever glossary \newacronym files into by default, as set by the
    // package options in SetGlossaryPackage.
    case GLS_PRINT_ACRONYMS: PrintType(acronym_type, title); break;
    case GLS_PRINT_ABBREVIATIONS: PrintType(abbreviation_type, title); break;
    case GLS_PRINT_SYMBOLS: PrintType("symbols", title); break;
    case GLS_PRINT_ALL: {
      std::vector<Glossary> all = glossaries;  // a heading may not change the list, but a copy is safe
      for (const Glossary& g : all) PrintGlossaryFile(g, std::nullopt);
      break;
    }
    default: break;
  }
}

// Returns true for the packages handled here and false for others. The options only set the state
// in this file; definitions and printing commands read it later, so it must be called before the
// document's entries are read.
bool SetGlossaryPackage(const std::string& package, const std::optional<std::string>& options) {
  std::vector<std::string> opts;
  if (options)
    for (const std::string& o : SplitAt(*options, ',')) opts.push_back(Trimmed(o));
  auto has = [&](const char* name) {
    for (const std::string& o : opts)
      if (o == name || o.rfind(std::string(name) + "=", 0) == 0) return true;
    return false;
  };
  if (package == "acronym") {
    acronym_footnote = has("footnote");
    acronym_only_used = has("printonlyused") || has("printonlyreused");
    acronym_dua = has("dua");
    acronym_nolist = has("nolist");
    return true;
  }
  if (package == "glossaries" || package == "glossaries-extra") {
    bool extra = package == "glossaries-extra";
    if (extra) {
      glossaries_extra = true;
      post_dot = has("postdot") || has("postpunc");
    } else if (has("nopostdot")) {
      post_dot = false;
    }
    std::optional<std::string> term = SearchRtfCmd("GLOSSARYNAME", CONFIG_LANGUAGE);
    // Only this title is taken from the language configuration, with English as the fallback; the
    // titles of the glossaries below are fixed.
    if (!has("nomain")) AddGlossary("main", "gls", term.value_or("Glossary"));
    if (has("acronym") || has("acronyms")) {
      acronym_type = "acronym";
      AddGlossary("acronym", "acr", "Acronyms");
    }
    if (extra && has("abbreviations")) {
      abbreviation_type = "abbreviations";
      // Acronyms move to the abbreviations list only if the acronym option has not given them a
      // list of their own. This test must therefore come after the block for that option.
      if (acronym_type == "main") acronym_type = "abbreviations";
      AddGlossary("abbreviations", "gls-abr", "Abbreviations");
    }
    if (has("symbols")) AddGlossary("symbols", "sls", "Symbols");
    if (has("numbers")) AddGlossary("numbers", "nls", "Numbers");
    return true;
  }
  return package == "nomencl";
}

// Puts each file-level variable back to its initial value, so that nothing carries over to another
// document. A new variable of this kind must be added here. Clearing aux_read makes the next
// lookup read the .aux file again, and pointers from Find become invalid.
void ResetAcronyms() {
  entries.clear();
  glossaries.clear();
  warned.clear();
  abbreviation_styles.clear();
  acronym_style = Style::LongShort;
  acronym_footnote = acronym_only_used = acronym_dua = acronym_nolist = false;
  glossaries_extra = false;
  post_dot = true;
  acronym_type = abbreviation_type = "main";
  in_acronym_list = 0;
  aux_read = aux_has_uses = false;
  aux_used.clear();
  aux_defined.clear();
}
