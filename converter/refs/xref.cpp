// Labels become bookmarks around the numbers they name; references and citations
// become fields whose shown result comes from the .aux file of LaTeX's last run.
//
// A word processor recomputes a REF field from the text its bookmark encloses when it
// lays the page out. So a REF is written only when a bookmark is known to enclose the
// number LaTeX printed; any other reference with a number is an internal link, whose
// text no reader recomputes, and a reference without a number is a plain "?".

#include "refs/xref.h"

#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/util.h"
#include "config/cfg.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "refs/biblatex_cite.h"
#include "refs/biblio.h"
#include "refs/notes.h"
#include "text/paragraphs.h"
#include "text/sections.h"
#include "text/verbatim.h"

namespace {

// ---- the .aux index ----

// Each file's whole text; the index points into these.
std::deque<std::string> aux_texts;
struct AuxSpot {
  const std::string* text;
  size_t after;  // just behind "\token{key}"
  size_t end;    // end of the line
};
// "\token{key}" -> its first occurrence (LaTeX reads the first definition too).
std::unordered_map<std::string, AuxSpot> aux_index;
// Cleaned label -> the first label that cleans to it, and whether another one does.
struct CleanOwner {
  std::string label;
  bool clash = false;
};
std::unordered_map<std::string, CleanOwner> clean_labels;
std::unordered_map<std::string, CleanOwner> clean_keys;
std::unordered_map<std::string, AuxCitation> biblatex_cites;
bool aux_loaded = false;

std::string Clean(const std::string& s) { return *strdup_nobadchars(s); }

void NoteClean(std::unordered_map<std::string, CleanOwner>* owners, const std::string& raw) {
  auto [it, fresh] = owners->emplace(Clean(raw), CleanOwner{raw, false});
  if (!fresh && it->second.label != raw) it->second.clash = true;
}

// Position just behind the group that opens at text[open] ('{'), or npos when the
// line ends first. An escaped brace (\{ or \}) is text, not a group.
size_t GroupEnd(std::string_view text, size_t open, size_t end) {
  size_t close = GroupClose(text.substr(0, end), open);
  return close == std::string_view::npos ? close : close + 1;
}

void LoadAuxFile(const std::string& name, int depth, std::unordered_set<std::string>* seen);

// Indexes the commands that stand at brace depth 0 of one line: "\name{arg}". Nested
// commands (inside \@writefile, say) are not definitions; skipping them also keeps a
// line of thousands of open braces linear.
void IndexLine(const std::string& text, size_t begin, size_t end, int depth, std::unordered_set<std::string>* seen) {
  int level = 0;
  for (size_t i = begin; i < end; i++) {
    char c = text[i];
    if (c == '{') {
      level++;
    } else if (c == '}') {
      if (level > 0) level--;
    } else if (c == '\\') {
      size_t n = i + 1;
      while (n < end && (isalpha(static_cast<unsigned char>(text[n])) || text[n] == '@')) n++;
      if (n == i + 1) {
        i++;  // an escaped character
        continue;
      }
      if (level != 0 || n >= end || text[n] != '{') {
        i = n - 1;
        continue;
      }
      size_t close = GroupEnd(text, n, end);
      if (close == std::string::npos) return;  // a truncated line defines nothing
      std::string key = text.substr(i, close - i);
      std::string command = text.substr(i + 1, n - i - 1);
      std::string arg = text.substr(n + 1, close - n - 2);
      if (aux_index.emplace(key, AuxSpot{&text, close, end}).second) {
        if (command == "newlabel") NoteClean(&clean_labels, arg);
        if (command == "bibcite") NoteClean(&clean_keys, arg);
      }
      // \include writes one .aux per included file and names it in the main one.
      if (command == "@input") LoadAuxFile(arg, depth + 1, seen);
      i = close - 1;
    }
  }
}

void LoadAuxFile(const std::string& name, int depth, std::unordered_set<std::string>* seen) {
  if (depth > 8 || !seen->insert(name).second) return;
  std::optional<std::string> text = ReadSideFile(name, true);
  if (!text) {
    if (depth == 0) {
      diagnostics(1, "No .aux file.  Run LaTeX to create %s\n", name.c_str());
      g_aux_file_missing = true;
    }
    return;
  }
  aux_texts.push_back(std::move(*text));
  const std::string& t = aux_texts.back();
  size_t start = 0;
  while (start < t.size()) {
    size_t nl = t.find_first_of("\r\n", start);
    if (nl == std::string::npos) nl = t.size();
    IndexLine(t, start, nl, depth, seen);
    start = nl + 1;
  }
}

bool LoadAux() {
  if (aux_loaded) return !g_aux_file_missing;
  aux_loaded = true;
  if (!g_aux_name) {
    g_aux_file_missing = true;
    return false;
  }
  std::unordered_set<std::string> seen;
  LoadAuxFile(*g_aux_name, 0, &seen);
  return !g_aux_file_missing;
}

// The groups that follow "\token{key}": {a}{b}... as their inner texts.
std::vector<std::string> GroupsAfter(const std::string& key, size_t max_groups) {
  std::vector<std::string> groups;
  auto it = aux_index.find(key);
  if (it == aux_index.end()) return groups;
  const std::string& t = *it->second.text;
  size_t p = it->second.after;
  size_t end = it->second.end;
  while (groups.size() < max_groups && p < end && t[p] == '{') {
    size_t close = GroupEnd(t, p, end);
    if (close == std::string::npos) break;
    groups.push_back(t.substr(p + 1, close - p - 2));
    p = close;
    while (p < end && t[p] == ' ') p++;
  }
  return groups;
}

// Inner groups of a group's text: "{1}{5}{Intro}" -> 1, 5, Intro. Stops at text that
// is not a group.
std::vector<std::string> InnerGroups(const std::string& s) {
  std::vector<std::string> groups;
  size_t p = 0;
  while (p < s.size() && s[p] == ' ') p++;
  while (p < s.size() && s[p] == '{') {
    size_t close = GroupEnd(s, p, s.size());
    if (close == std::string::npos) break;
    groups.push_back(s.substr(p + 1, close - p - 2));
    p = close;
    while (p < s.size() && s[p] == ' ') p++;
  }
  return groups;
}

std::string StripBraces(std::string s) {
  while (s.size() >= 2 && s.front() == '{' && GroupEnd(s, 0, s.size()) == s.size()) s = s.substr(1, s.size() - 2);
  return s;
}

// ---- bookmark names ----

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool IsWordName(const std::string& s) {
  if (s.empty() || s.size() > 40 || !isalpha(static_cast<unsigned char>(s[0])) ||
      static_cast<unsigned char>(s[0]) >= 128)
    return false;
  for (unsigned char c : s)
    if (!(c < 128 && (isalnum(c) || c == '_'))) return false;
  return true;
}

std::string NameWithPrefix(const std::string& prefix, const std::string& label,
                           const std::unordered_map<std::string, CleanOwner>& owners, bool tagged = false) {
  LoadAux();
  std::string clean = Clean(label);
  auto owner = owners.find(clean);
  bool clash = tagged || (owner != owners.end() && owner->second.clash);
  std::string name = prefix + clean;
  if (IsWordName(name) && !clash) return name;
  // Eight base-32 digits of the label's own hash: the same for every mention.
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz234567";
  uint64_t h = Fnv1a(label);
  std::string tag;
  for (int i = 0; i < 8; i++, h >>= 5) tag.push_back(digits[h & 31]);
  if (name.empty() || !isalpha(static_cast<unsigned char>(name[0])) || static_cast<unsigned char>(name[0]) >= 128)
    name = "L" + name;
  if (name.size() > 31) name.resize(31);
  return name + "_" + tag;
}

// A label passed already cleaned (by an older caller) is taken back to the one label
// of the .aux file that cleans to it.
std::string RawLabel(const std::string& given) {
  LoadAux();
  if (aux_index.count("\\newlabel{" + given + "}")) return given;
  auto owner = clean_labels.find(given);
  if (owner != clean_labels.end() && !owner->second.clash) return owner->second.label;
  return given;
}

// ---- bookmarks written ----

struct BookmarkInfo {
  std::string shown;  // the plain text it encloses
  std::string kind;
  std::string label;  // the label it was written for ("" when not for a label)
};
std::unordered_map<std::string, BookmarkInfo> bookmarks;
// Labels the .aux does not know (LaTeX has not run since they were written) can still
// clean to the name of another label's bookmark; such a label gets the tagged name.
std::unordered_map<std::string, std::string> late_names;

// The bookmark of a label, if one was written for exactly that label.
const BookmarkInfo* LabelBookmark(const std::string& raw, const std::string& name) {
  auto bm = bookmarks.find(name);
  if (bm == bookmarks.end() || (!bm->second.label.empty() && bm->second.label != raw)) return nullptr;
  return &bm->second;
}
// Names links and page references point at; those never written get an empty bookmark
// at the end.
std::vector<std::string> link_targets;
std::unordered_set<std::string> link_target_set;
std::unordered_set<std::string> warned_labels;
// Inside an index entry's text, an index entry is none: a package's command that
// indexes itself would otherwise call itself without end.
bool in_index_entry = false;

void NoteLinkTarget(const std::string& name) {
  if (link_target_set.insert(name).second) link_targets.push_back(name);
}

// The kind of the unit being numbered, from what is being converted right now.
std::string CurrentUnitKind() {
  if (g_processing_figure) return "figure";
  if (g_processing_table) return "table";
  if (GetTexMode() == MODE_DISPLAYMATH) return "equation";
  return "";
}

void WarnNoNumber(const std::string& what, const std::string& label) {
  if (!warned_labels.insert(what + label).second) return;
  diagnostics(1, "No number for %s <%s>: written as ?", what.c_str(), label.c_str());
}

void WriteFieldResult(const std::string& text, bool convert) {
  if (convert)
    ConvertString(text);
  else
    WriteRtfEscaped(text, RtfMode::Text);
}

}  // namespace

// ---- the .aux file ----

std::optional<std::string> ScanAux(const std::string& token, const std::string& reference, int code) {
  if (g_aux_file_missing || token.empty()) return std::nullopt;
  if (!LoadAux()) return std::nullopt;
  auto it = aux_index.find("\\" + token + "{" + reference + "}");
  if (it == aux_index.end()) return std::nullopt;
  const std::string& t = *it->second.text;
  size_t p = it->second.after + (code == 1 ? 1 : 0);
  if (p >= it->second.end || t[p] != '{') return std::nullopt;
  size_t close = GroupEnd(t, p, it->second.end);
  if (close == std::string::npos) return std::nullopt;
  return t.substr(p + 1, close - p - 2);
}

std::optional<std::string> AuxLabelField(const std::string& key, int index) {
  if (!LoadAux()) return std::nullopt;
  std::vector<std::string> outer = GroupsAfter("\\newlabel{" + key + "}", 1);
  if (outer.empty()) return std::nullopt;
  std::vector<std::string> fields = InnerGroups(outer[0]);
  if (index < 0 || static_cast<size_t>(index) >= fields.size()) return std::nullopt;
  return fields[index];
}

std::string LabelKind(const std::string& key) {
  // cleveref: \newlabel{key@cref}{{[section][2][]2}{[1][1][]1}}
  if (std::optional<std::string> cref = AuxLabelField(key + "@cref", 0)) {
    if (!cref->empty() && (*cref)[0] == '[') {
      size_t close = cref->find(']');
      if (close != std::string::npos) return cref->substr(1, close - 1);
    }
  }
  // hyperref: the anchor "section.2", "figure.1", "Item.3", "equation.4"
  if (std::optional<std::string> anchor = AuxLabelField(key, 3)) {
    std::string kind = anchor->substr(0, anchor->find('.'));
    for (char& c : kind) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (!kind.empty() && kind != "doc-start" && kind != "page") return kind;
  }
  auto bm = bookmarks.find(BookmarkName(key));
  return bm == bookmarks.end() ? "" : bm->second.kind;
}

std::optional<AuxCitation> LookupCitation(const std::string& key) {
  auto bl = biblatex_cites.find(key);
  if (bl != biblatex_cites.end()) return bl->second;
  std::optional<std::string> value = ScanAux("bibcite", key, 0);
  if (!value) return std::nullopt;
  AuxCitation cite;
  std::vector<std::string> groups = InnerGroups(*value);
  // natbib: {{number}{year}{{short authors}}{{full authors}}}
  if (!groups.empty() && !value->empty() && (*value)[0] == '{') {
    cite.natbib = true;
    cite.label = groups[0];
    if (groups.size() > 1) cite.year = groups[1];
    if (groups.size() > 2) cite.author = StripBraces(groups[2]);
    if (groups.size() > 3) cite.full_author = StripBraces(groups[3]);
    if (cite.full_author.empty()) cite.full_author = cite.author;
  } else {
    cite.label = *value;
  }
  return cite;
}

bool AuxHolds(const std::string& command_and_argument) {
  return LoadAux() && aux_index.count(command_and_argument) != 0;
}

void RecordBiblatexCitation(const std::string& key, const AuxCitation& cite) {
  biblatex_cites[key] = cite;
  NoteClean(&clean_keys, key);
}

// ---- bookmarks ----

std::string BookmarkName(const std::string& label) {
  std::string raw = RawLabel(label);
  auto late = late_names.find(raw);
  if (late != late_names.end()) return late->second;
  return NameWithPrefix("", raw, clean_labels);
}

std::string CitationBookmarkName(const std::string& key) { return NameWithPrefix("BIB_", key, clean_keys); }

void ResetBookmarks() {
  ResetBiblio();
  ResetNotes();
  bookmarks.clear();
  late_names.clear();
  link_targets.clear();
  link_target_set.clear();
  warned_labels.clear();
  in_index_entry = false;
  aux_loaded = false;
  aux_texts.clear();
  aux_index.clear();
  clean_labels.clear();
  clean_keys.clear();
  biblatex_cites.clear();
}

bool ExistsBookmark(const std::string& name) { return bookmarks.count(name) != 0; }

void RecordBookmark(const std::string& name) { bookmarks.emplace(name, BookmarkInfo{"", CurrentUnitKind(), ""}); }

void BeginBookmark(const std::string& name) {
  fprintRTF("{\\*\\bkmkstart ");
  WriteRtfEscaped(name, RtfMode::BookmarkName);
  fprintRTF("}");
}

void EndBookmark(const std::string& name, const std::string& shown) {
  fprintRTF("{\\*\\bkmkend ");
  WriteRtfEscaped(name, RtfMode::BookmarkName);
  fprintRTF("}");
  auto [it, fresh] = bookmarks.emplace(name, BookmarkInfo{shown, CurrentUnitKind(), ""});
  if (!fresh) it->second.shown = shown;
}

void InsertBookmark(const std::optional<std::string>& label, const std::string& text) {
  if (!label) {
    fprintRTF("%s", text.c_str());
    return;
  }
  std::string raw = RawLabel(*label);
  std::string name = BookmarkName(raw);
  auto bm = bookmarks.find(name);
  if (bm != bookmarks.end() && !bm->second.label.empty() && bm->second.label != raw) {
    name = NameWithPrefix("", raw, clean_labels, true);
    late_names[raw] = name;
  }
  if (ExistsBookmark(name)) {
    diagnostics(3, "bookmark %s already exists", name.c_str());
    fprintRTF("%s", text.c_str());
    return;
  }
  diagnostics(3, "bookmark %s being inserted around <%s>", name.c_str(), text.c_str());
  RecordBookmark(name);
  BeginBookmark(name);
  fprintRTF("%s", text.c_str());
  EndBookmark(name, text);
  bookmarks[name].label = raw;
}

void BookmarkNumber(const std::optional<std::string>& label, const std::string& number) {
  InsertBookmark(label, number);
}

void FinishBookmarks() {
  for (const std::string& name : link_targets) {
    if (ExistsBookmark(name)) continue;
    diagnostics(3, "bookmark %s was never defined; an empty one ends the document", name.c_str());
    BeginBookmark(name);
    EndBookmark(name, "");
  }
}

// ---- references ----

void StartTextHere() {
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
}

void WriteInternalLink(const std::string& name, void (*write_text)(const std::string&), const std::string& text) {
  StartTextHere();
  NoteLinkTarget(name);
  fprintRTF("{\\field{\\*\\fldinst{ HYPERLINK \\\\l \"");
  WriteRtfEscaped(name, RtfMode::BookmarkName);
  fprintRTF("\" }}{\\fldrslt{");
  write_text(text);
  fprintRTF("}}}");
}

void WriteReference(const std::string& label, RefShape shape) {
  StartTextHere();
  std::string name = BookmarkName(label);
  const BookmarkInfo* bm = LabelBookmark(RawLabel(label), name);
  if (shape == RefShape::Page) {
    std::optional<std::string> page = AuxLabelField(label, 1);
    if (!bm && !AuxLabelField(label, 0)) {
      WarnNoNumber("label", label);
      fprintRTF("?");
      return;
    }
    NoteLinkTarget(name);
    fprintRTF("{\\field{\\*\\fldinst{\\lang1024 PAGEREF ");
    WriteRtfEscaped(name, RtfMode::BookmarkName);
    fprintRTF(" \\\\* MERGEFORMAT }}{\\fldrslt{");
    if (page) ConvertString(*page);
    fprintRTF("}}}");
    return;
  }
  std::optional<std::string> number = ScanAux("newlabel", label, 1);
  bool encloses = bm && !bm->shown.empty() && (!number || bm->shown == *number);
  if (!number && encloses) number = bm->shown;
  if (shape == RefShape::Parenthesized) fprintRTF("(");
  if (!number) {
    WarnNoNumber("label", label);
    fprintRTF("?");
  } else if (encloses) {
    fprintRTF("{\\field{\\*\\fldinst{\\lang1024 REF ");
    WriteRtfEscaped(name, RtfMode::BookmarkName);
    fprintRTF(" \\\\* MERGEFORMAT }}{\\fldrslt{");
    ConvertString(*number);
    fprintRTF("}}}");
  } else {
    WriteInternalLink(
        name, [](const std::string& s) { ConvertString(s); }, *number);
  }
  if (shape == RefShape::Parenthesized) fprintRTF(")");
}

void WriteCitationField(const std::string& key, const std::optional<std::string>& shown, bool convert) {
  std::string name = CitationBookmarkName(key);
  if (!shown) {
    WarnNoNumber("citation", key);
    fprintRTF("?");
    return;
  }
  auto bm = bookmarks.find(name);
  bool encloses = bm != bookmarks.end() ? bm->second.shown == *shown : BibliographyWillEnclose(key, *shown);
  if (encloses) {
    fprintRTF("{\\field{\\*\\fldinst{\\lang1024 REF ");
    WriteRtfEscaped(name, RtfMode::BookmarkName);
    fprintRTF(" \\\\* MERGEFORMAT }}{\\fldrslt{");
    WriteFieldResult(*shown, convert);
    fprintRTF("}}}");
  } else {
    NoteLinkTarget(name);
    fprintRTF("{\\field{\\*\\fldinst{ HYPERLINK \\\\l \"");
    WriteRtfEscaped(name, RtfMode::BookmarkName);
    fprintRTF("\" }}{\\fldrslt{");
    WriteFieldResult(*shown, convert);
    fprintRTF("}}}");
  }
}

namespace {

// Kind names for \autoref and \cref, from the language terms.
const char* KindTerm(const std::string& kind) {
  if (kind == "section" || kind == "subsection" || kind == "subsubsection" || kind == "paragraph") return "SECTIONNAME";
  if (kind == "chapter") return "CHAPTERNAME";
  if (kind == "part") return "PARTNAME";
  if (kind == "figure" || kind == "subfigure") return "FIGURENAME";
  if (kind == "table" || kind == "subtable") return "TABLENAME";
  if (kind == "equation" || kind == "align" || kind == "eqnarray") return "EQUATIONNAME";
  if (kind == "item" || kind == "enumi" || kind == "enumii" || kind == "enumiii" || kind == "enumiv") return "ITEMNAME";
  if (kind == "footnote") return "FOOTNOTENAME";
  if (kind == "theorem") return "THEOREMNAME";
  if (kind == "lemma") return "LEMMANAME";
  if (kind == "appendix") return "APPENDIXNAME";
  if (kind == "page") return "PAGENAME";
  return nullptr;
}

enum class KindStyle { Capital, Autoref, Cref };

// Writes the kind's name for a label. \Cref writes the term as it stands; \cref
// writes the language's short form (a ...CREF term) or the name in lower case;
// \autoref writes the English names of sections, chapters, items and pages in
// lower case, as hyperref does.
void WriteKindName(const std::string& label, KindStyle style) {
  std::string kind = LabelKind(label);
  const char* term = KindTerm(kind);
  if (!term) return;
  std::optional<std::string> text;
  if (style == KindStyle::Cref) {
    std::string short_term = std::string(term, strlen(term) - 4) + "CREF";
    text = SearchRtfCmd(short_term, CONFIG_LANGUAGE);
  }
  bool lower = style == KindStyle::Cref;
  if (style == KindStyle::Autoref && !GermanMode && !FrenchMode && !RussianMode)
    lower = kind == "section" || kind == "subsection" || kind == "subsubsection" || kind == "chapter" ||
            kind == "item" || kind == "page" || kind == "footnote";
  if (!text)
    text = SearchRtfCmd(term, CONFIG_LANGUAGE);
  else
    lower = false;
  if (!text) return;
  std::string s = *text;
  if (lower && !GermanMode && !s.empty() && isupper(static_cast<unsigned char>(s[0])))
    s[0] = static_cast<char>(tolower(static_cast<unsigned char>(s[0])));
  ConvertString(s);
  fprintRTF("\\~");
}

void WriteNameRef(const std::string& label) {
  std::optional<std::string> title = AuxLabelField(label, 2);
  std::string name = BookmarkName(label);
  if (!title || title->empty()) {
    WriteReference(label, RefShape::Number);
    return;
  }
  WriteInternalLink(
      name, [](const std::string& s) { ConvertString(s); }, *title);
}

}  // namespace

void CmdLabel(int code) {
  // biblatex's \cite reads its notes and keys as biblatex does.
  if (code == LABEL_CITE && BiblatexActive()) {
    CmdCite(static_cast<int>(CiteCommand::Cite));
    return;
  }
  int mode = GetTexMode();
  std::optional<std::string> option = getBracketParam();
  std::string key = getBraceParam();
  if (key.empty()) return;
  switch (code) {
    case LABEL_LABEL:
      if (g_processing_figure || g_processing_table) break;
      if (mode == MODE_DISPLAYMATH) {
        g_equation_label = key;
        diagnostics(3, "equation label is <%s>", key.c_str());
      } else {
        InsertBookmark(key, "");
      }
      break;
    case LABEL_REF_HYPERLATEX:
    case LABEL_REF: WriteReference(key, RefShape::Number); break;
    case LABEL_CITE_HYPERLATEX: break;
    case LABEL_CITE: WriteCite(key, std::nullopt, option, CiteCommand::Cite); break;
    case LABEL_PAGEREF_HYPERLATEX:
    case LABEL_PAGEREF: WriteReference(key, RefShape::Page); break;
    case LABEL_EQREF:  // \eqref
      WriteReference(key, RefShape::Parenthesized);
      break;
    case LABEL_AUTOREF:  // \autoref, \Cref, \cref: the kind's name, then the number, for each key
    case LABEL_CREF_CAPITAL:
    case LABEL_CREF:
    case LABEL_CPAGEREF:
    case LABEL_CPAGEREF_CAPITAL: {
      bool first = true;
      std::vector<std::string> keys = SplitAt(*strdup_noblanks(key), ',');
      for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i].empty()) continue;
        if (!first) {
          if (i + 1 == keys.size()) {
            fprintRTF(" ");
            ConvertBabelName("ANDNAME");
            fprintRTF(" ");
          } else {
            fprintRTF(", ");
          }
        }
        if (code == LABEL_CPAGEREF || code == LABEL_CPAGEREF_CAPITAL) {
          if (first) {
            std::optional<std::string> page = SearchRtfCmd("PAGENAME", CONFIG_LANGUAGE);
            std::string s = page.value_or("");
            if (code == LABEL_CPAGEREF && !GermanMode && !s.empty())
              s[0] = static_cast<char>(tolower(static_cast<unsigned char>(s[0])));
            if (!s.empty()) {
              ConvertString(s);
              fprintRTF("\\~");
            }
          }
          WriteReference(keys[i], RefShape::Page);
        } else {
          if (first)
            WriteKindName(keys[i], code == LABEL_CREF      ? KindStyle::Cref
                                   : code == LABEL_AUTOREF ? KindStyle::Autoref
                                                           : KindStyle::Capital);
          bool equation = LabelKind(keys[i]) == "equation" && code != LABEL_AUTOREF;
          WriteReference(keys[i], equation ? RefShape::Parenthesized : RefShape::Number);
        }
        first = false;
      }
      break;
    }
    case LABEL_NAMEREF:  // \nameref
      WriteNameRef(key);
      break;
    default: break;
  }
}

void CmdIndex(int) {
  char c = getNonBlank();
  std::string text = c == '{' ? getDelimitedText('{', '}', false) : std::string(1, c);
  diagnostics(4, "CmdIndex \\index{%s}", text.c_str());
  if (in_index_entry) return;
  in_index_entry = true;
  fprintRTF("{\\xe{\\v ");
  bool first = true;
  for (std::string level : SplitAt(text, '!')) {
    size_t at = level.find('@');
    if (at != std::string::npos) level = level.substr(at + 1);
    if (!first) fprintRTF("\\:");
    first = false;
    ConvertString(level);
  }
  fprintRTF("}}");
  in_index_entry = false;
  diagnostics(4, "leaving CmdIndex");
}

void CmdPrintIndex(int) {
  CmdEndParagraph(0);
  fprintRTF("\\page ");
  fprintRTF("{\\field{\\*\\fldinst{INDEX \\\\c 2}}{\\fldrslt{}}}");
}

namespace {
std::string UntildeUrl(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s.compare(i, 4, "\\~{}") == 0) {
      out.push_back('~');
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A URL inside the quotes of a HYPERLINK instruction: RTF's own characters escaped, a
// quote percent-encoded so that it cannot end the target, and every byte outside ASCII
// percent-encoded, as a URL carries it.
void WriteUrlTarget(const std::string& url) {
  std::string target;
  for (char c : url) {
    if (c == '\n' || c == '\r')
      continue;
    else if (static_cast<unsigned char>(c) >= 128 || static_cast<unsigned char>(c) < 32)
      target += FormatString("%%%02X", static_cast<unsigned char>(c));
    else if (c == '"')
      target += "%22";
    else
      target.push_back(c);
  }
  WriteRtfEscaped(target, RtfMode::Url);
}

void WriteUrlText(const std::string& url) { WriteRtfEscaped(url, RtfMode::Url); }

void WriteExternalLink(const std::string& url, const std::string& text, bool convert_text) {
  fprintRTF("{\\field{\\*\\fldinst{ HYPERLINK \"");
  WriteUrlTarget(url);
  fprintRTF("\" }}{\\fldrslt{\\ul ");
  if (convert_text)
    ConvertString(text);
  else
    WriteUrlText(text);
  fprintRTF("}}}");
}
}  // namespace

void CmdHtml(int code) {
  StartTextHere();
  std::string text = getBraceParam();
  std::string second = getBraceParam();
  if (code == HTML_ADD_NORMAL_LINK) {
    // The text is converted like any text; only the target is taken as it stands.
    fprintRTF("{\\field{\\*\\fldinst{ HYPERLINK \"");
    WriteUrlTarget(UntildeUrl(second));
    fprintRTF("\" }{{}}}");
    fprintRTF("{\\fldrslt{\\ul ");
    ConvertString(text);
    fprintRTF("}}}");
  } else if (code == HTML_REF) {
    ConvertString(text);
  }
}

void CmdHyperref(int code) {
  StartTextHere();
  switch (code) {
    case HYPER_HREF: {  // \href{url}{text}
      std::string url = getBraceParam();
      std::string text = getBraceParam();
      WriteExternalLink(url, text, true);
      break;
    }
    case HYPER_URL: {  // \url{url} or \url|url|: shown as written in the typewriter font, and live
      char c = getNonSpace();
      std::string url;
      if (c == '{') {
        url = getDelimitedText('{', '}', true);
      } else {
        for (char d = getRawTexChar(); !(d == 0 && !StillSource()) && d != c; d = getRawTexChar()) url.push_back(d);
      }
      fprintRTF("{\\field{\\*\\fldinst{ HYPERLINK \"");
      WriteUrlTarget(url);
      fprintRTF("\" }}{\\fldrslt{");
      // The shown text is the verbatim command's own, from a delimiter the URL lacks.
      std::string delimiter = "\x01";
      for (char d : std::string("|!+=;@"))
        if (url.find(d) == std::string::npos) {
          delimiter = std::string(1, d);
          break;
        }
      PushSource(std::nullopt, delimiter + url + delimiter);
      CmdVerb(VERB_URL);
      PopSource();
      fprintRTF("}}}");
      break;
    }
    case HYPER_NOLINKURL: {  // \nolinkurl{url}: shown as written, no link
      WriteUrlText(getBraceParam());
      break;
    }
    case HYPER_HYPERREF: {  // \hyperref[label]{text}, or the four-argument form \hyperref{url}{category}{name}{text}
      std::optional<std::string> label = getBracketParam();
      if (!label) {
        std::string url = getBraceParam();
        std::string category = getBraceParam();
        std::string name = getBraceParam();
        std::string text = getBraceParam();
        WriteExternalLink(url + "#" + category + "." + name, text, true);
        break;
      }
      std::string text = getBraceParam();
      WriteInternalLink(
          BookmarkName(*label), [](const std::string& s) { ConvertString(s); }, text);
      break;
    }
    case HYPER_HYPERTARGET: {  // \hypertarget{name}{text}
      std::string target = getBraceParam();
      std::string text = getBraceParam();
      std::string name = NameWithPrefix("HT_", target, {});
      if (ExistsBookmark(name)) {
        ConvertString(text);
        break;
      }
      BeginBookmark(name);
      ConvertString(text);
      EndBookmark(name, "");
      break;
    }
    case HYPER_HYPERLINK: {  // \hyperlink{name}{text}
      std::string target = getBraceParam();
      std::string text = getBraceParam();
      WriteInternalLink(
          NameWithPrefix("HT_", target, {}), [](const std::string& s) { ConvertString(s); }, text);
      break;
    }
    default: break;
  }
}

void CmdLink(int) {
  diagnostics(4, "Entering hyperlatex \\link command");
  getBraceParam();
  getBracketParam();
  getBraceParam();
}
