// Citations and the bibliography. The numbers, years and authors come from the .aux
// file (plain LaTeX and natbib) or from the .bbl file (biblatex, which keeps them
// there); the bibliography's entries carry the bookmarks the citations point at.

#include "refs/biblio.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/util.h"
#include "defs/lengths.h"
#include "defs/packages.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "refs/biblatex_cite.h"
#include "refs/bibstyles.h"
#include "refs/notes.h"
#include "refs/xref.h"
#include "text/paragraphs.h"
#include "text/sections.h"
#include "text/skips.h"

namespace {

bool natbib = false;
bool natbib_numbers = false;
// natbib's brackets and the separator between citations: round brackets and a
// semicolon, square brackets and a comma for numbers, or what the options say; without
// such options the bibliography style the .aux names (\bibstyle{plainnat}) sets them.
std::string nat_open = "(", nat_close = ")", nat_sep = ";";
// Between the authors and the year in brackets: the AAS journals print none.
std::string nat_aysep = ",";
bool nat_bibstyle = true;
bool nat_style_read = false;
// The works that \bibitem[Author(Year)Long]{key} describes in the document or the .bbl,
// for citations whose .aux entry is missing or not natbib's.
bool bibitems_loaded = false;
std::unordered_map<std::string, AuxCitation> bibitem_cites;
std::unordered_set<std::string> bibitem_keys;
// \defcitealias{key}{alias}
std::unordered_map<std::string, std::string> cite_aliases;
// \Citet and its kin begin the names with a capital letter.
bool cite_up = false;
bool biblatex = false;
bool biblatex_authoryear = false;

// The .bbl file, read once: the keys its \bibitem commands define, and for biblatex
// its entries in the order the bibliography lists them.
bool bbl_loaded = false;
bool bbl_found = false;
std::string bbl_text;
std::unordered_set<std::string> bbl_items;

// The braced argument starting at or after *p (blanks, line ends and % skipped).
std::optional<std::string> ArgAt(const std::string& s, size_t* p) {
  size_t i = *p;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '%')) i++;
  if (i >= s.size() || s[i] != '{') return std::nullopt;
  size_t close = GroupClose(s, i);
  if (close == std::string::npos) return std::nullopt;
  *p = close + 1;
  return s.substr(i + 1, close - i - 1);
}

void LoadBbl() {
  if (bbl_loaded) return;
  bbl_loaded = true;
  if (!g_bbl_name) return;
  // Read quietly: only \bibliography reports a missing file.
  std::optional<std::string> text = ReadSideFile(*g_bbl_name, false);
  if (!text) return;
  bbl_found = true;
  bbl_text = std::move(*text);
  for (size_t at = 0; (at = bbl_text.find("\\bibitem", at)) != std::string::npos;) {
    size_t p = at + 8;
    at = p;
    while (p < bbl_text.size() && (bbl_text[p] == ' ' || bbl_text[p] == '\n')) p++;
    if (p < bbl_text.size() && bbl_text[p] == '[')
      p = std::min(OptionalCloseFrom(bbl_text, p + 1), bbl_text.size()) + 1;
    if (std::optional<std::string> key = ArgAt(bbl_text, &p)) bbl_items.insert(*strdup_noblanks(*key));
  }
  // biblatex's .bbl holds data, which its own module reads.
  if (biblatex) ReadBiblatexData(bbl_text, *g_bbl_name);
}

// The punctuation of the styles natbib knows by name, as \bibstyle sets it.
void ReadNatStyle() {
  if (!natbib || !nat_bibstyle || nat_style_read) return;
  nat_style_read = true;
  static const struct {
    const char* name;
    const char *open, *close, *sep;
  } styles[] = {
      {"plainnat", "[", "]", ","}, {"abbrvnat", "[", "]", ","},   {"unsrtnat", "[", "]", ","},
      {"plain", "[", "]", ","},    {"alpha", "[", "]", ","},      {"abbrv", "[", "]", ","},
      {"unsrt", "[", "]", ","},    {"chicago", "(", ")", ";"},    {"named", "[", "]", ";"},
      {"agu", "[", "]", ";"},      {"copernicus", "(", ")", ";"}, {"egu", "(", ")", ";"},
      {"egs", "(", ")", ";"},      {"agsm", "(", ")", ","},       {"kluwer", "(", ")", ","},
      {"dcu", "(", ")", ";"},      {"aa", "(", ")", ";"},         {"pass", "(", ")", ";"},
      {"anngeo", "(", ")", ";"},   {"nlinproc", "(", ")", ";"},   {"aasjournal", "(", ")", ";"},
  };
  for (const auto& s : styles)
    if (AuxHolds(std::string("\\bibstyle{") + s.name + "}")) {
      nat_open = s.open, nat_close = s.close, nat_sep = s.sep;
      if (!strcmp(s.name, "aasjournal")) nat_aysep = "";
      return;
    }
}

std::string Trim(const std::string& s) {
  // The percent sign is stripped with the blanks, as .bbl lines often end in one. Text made of
  // nothing else gives "".
  size_t b = s.find_first_not_of(" \n\r\t%");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \n\r\t%");
  return s.substr(b, e - b + 1);
}

std::string WithoutOuterBraces(const std::string& s) {
  if (s.size() >= 2 && s.front() == '{' && GroupClose(s, 0) == s.size() - 1) return s.substr(1, s.size() - 2);
  return s;
}

// The index of ch at brace depth 0 in s from `from`, or npos.
size_t AtDepthZero(const std::string& s, size_t from, char ch) {
  int depth = 0;
  for (size_t i = from; i < s.size(); i++) {
    if (s[i] == '\\') {
      i++;
    } else if (s[i] == '{') {
      depth++;
    } else if (s[i] == '}') {
      if (depth > 0) depth--;
    } else if (s[i] == ch && depth == 0) {
      return i;
    }
  }
  return std::string::npos;
}

// natbib's label "Author(Year)Long authors": "Jones et~al.(1990)Jones, Baker, and
// Williams", "{Abel and Baker}(1995)"; false for a label of another form ("Knu84").
bool SplitNatbibLabel(const std::string& label, AuxCitation* c) {
  size_t open = AtDepthZero(label, 0, '(');
  if (open == std::string::npos) return false;
  size_t close = AtDepthZero(label, open + 1, ')');
  if (close == std::string::npos) return false;
  c->author = WithoutOuterBraces(Trim(label.substr(0, open)));
  c->year = Trim(label.substr(open + 1, close - open - 1));
  std::string full = WithoutOuterBraces(Trim(label.substr(close + 1)));
  c->full_author = full.empty() ? c->author : full;
  c->natbib = true;
  return !c->author.empty() && !c->year.empty();
}

void ParseBibitems(const std::string& text, int* number) {
  for (size_t at = 0; (at = text.find("\\bibitem", at)) != std::string::npos;) {
    size_t p = at + 8;
    at = p;
    if (p < text.size() && (isalpha(static_cast<unsigned char>(text[p])) || text[p] == '@')) continue;
    while (p < text.size() && isspace(static_cast<unsigned char>(text[p]))) p++;
    std::optional<std::string> label;
    if (p < text.size() && text[p] == '[') {
      size_t close = OptionalCloseFrom(text, p + 1);
      if (close == std::string::npos) return;  // an unclosed label: nothing after it is an entry
      label = text.substr(p + 1, close - p - 1);
      p = close + 1;
    }
    std::optional<std::string> key = ArgAt(text, &p);
    if (!key) continue;
    at = p;
    ++*number;
    bibitem_keys.insert(*strdup_noblanks(*key));
    AuxCitation c;
    if (label && SplitNatbibLabel(*label, &c)) {
      c.label = std::to_string(*number);
      bibitem_cites.emplace(*strdup_noblanks(*key), c);
    }
  }
}

void LoadBibitems() {
  if (bibitems_loaded) return;
  bibitems_loaded = true;
  int number = 0;
  if (g_tex_name)
    if (std::optional<std::string> tex = ReadSideFile(*g_tex_name, false)) ParseBibitems(*tex, &number);
  LoadBbl();
  ParseBibitems(bbl_text, &number);
}

// What a citation shows of a key: natbib's entry of the .aux, else (with natbib) the
// \bibitem's own label, else the .aux's plain label.
std::optional<AuxCitation> Lookup(const std::string& key) {
  std::optional<AuxCitation> c = LookupCitation(key);
  if (!natbib || biblatex || (c && c->natbib)) return c;
  LoadBibitems();
  auto it = bibitem_cites.find(key);
  if (it == bibitem_cites.end()) return c;
  AuxCitation b = it->second;
  if (c) b.label = c->label;  // the number LaTeX gave it
  return b;
}

std::string Up(std::string s) {
  if (cite_up && !s.empty() && islower(static_cast<unsigned char>(s[0])))
    s[0] = static_cast<char>(toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// Tells whether a citation prints as author and year. Under natbib the entry itself must supply
// both, so one work with a bare label falls back to its number while others keep the author-year
// form.
bool AuthorYear(const AuxCitation& c) {
  if (biblatex) return biblatex_authoryear;
  return natbib && !natbib_numbers && c.natbib && !c.author.empty() && !c.year.empty();
}

// The callback by which WriteInternalLink writes its text; authors and years may hold TeX such as
// \natexlab.
void Convert(const std::string& s) { ConvertString(s); }

// The brackets around a citation and the separator between its works, as the style
// prints them; natbib's may be braces, so they are written escaped.
std::string Open(bool ay) { return biblatex ? (ay ? "(" : "[") : natbib ? nat_open : "["; }
std::string Close(bool ay) { return biblatex ? (ay ? ")" : "]") : natbib ? nat_close : "]"; }
std::string Separator(bool ay) { return biblatex ? (ay ? "; " : ", ") : natbib ? nat_sep + " " : ", "; }
void WritePunct(const std::string& s) { WriteRtfEscaped(s, RtfMode::Text); }

// One key's part of a citation: the text around the field and the field itself.
enum class Part { Number, AuthorNumber, AuthorYearParen, AuthorYear, AuthorYearComma, Author, Year, Alias };

void WriteOne(const std::string& key, Part part, bool starred, const std::optional<std::string>& inner_post) {
  if (part == Part::Alias) {
    auto alias = cite_aliases.find(key);
    if (alias == cite_aliases.end()) {
      diagnostics(1, "No alias for citation %s: \\defcitealias gives one", key.c_str());
      WriteCitationField(key, std::nullopt, false);
    } else {
      WriteInternalLink(CitationBookmarkName(key), Convert, alias->second);
    }
    return;
  }
  std::optional<AuxCitation> c = Lookup(key);
  if (!c) {
    WriteCitationField(key, std::nullopt, false);
    return;
  }
  const std::string author = Up(starred ? c->full_author : c->author);
  bool ay = AuthorYear(*c);
  switch (part) {
    case Part::Number:
      if (ay) {
        // An author-year style has no numbers: natbib prints author and year instead.
        WriteInternalLink(CitationBookmarkName(key), Convert, author + ", " + c->year);
      } else {
        WriteCitationField(key, c->label, !c->natbib);
      }
      break;
    case Part::AuthorNumber:  // \citet in a numeric style: Lamport [2]
      ConvertString(author);
      fprintRTF(" ");
      WritePunct(Open(false));
      WriteCitationField(key, c->label, false);
      if (inner_post) {
        fprintRTF(", ");
        ConvertString(*inner_post);
      }
      WritePunct(Close(false));
      break;
    case Part::AuthorYearParen: {  // Lamport (1994)
      WriteInternalLink(CitationBookmarkName(key), Convert, author);
      fprintRTF(" ");
      WritePunct(Open(true));
      WriteInternalLink(CitationBookmarkName(key), Convert, c->year);
      if (inner_post) {
        fprintRTF(", ");
        ConvertString(*inner_post);
      }
      WritePunct(Close(true));
      break;
    }
    case Part::AuthorYear: WriteInternalLink(CitationBookmarkName(key), Convert, author + " " + c->year); break;
    case Part::AuthorYearComma:
      WriteInternalLink(CitationBookmarkName(key), Convert, author + nat_aysep + " " + c->year);
      break;
    case Part::Author: WriteInternalLink(CitationBookmarkName(key), Convert, author); break;
    case Part::Year: WriteInternalLink(CitationBookmarkName(key), Convert, c->year); break;
    case Part::Alias: break;  // written above
  }
}

// Splits a key list after removing blanks and drops empty pieces, so "a, b,,c" gives a, b and c.
std::vector<std::string> Keys(const std::string& list) {
  std::vector<std::string> keys;
  for (const std::string& k : SplitAt(*strdup_noblanks(list), ','))
    if (!k.empty()) keys.push_back(k);
  return keys;
}

// The plain LaTeX form: "\n[" fields separated by ", " (as LaTeX prints them), then
// ", note" and "]".
void WritePlainCite(const std::vector<std::string>& keys, const std::optional<std::string>& note) {
  fprintRTF("\n[");
  bool first = true;
  for (const std::string& key : keys) {
    if (!first) fprintRTF(", ");
    first = false;
    std::optional<AuxCitation> c = Lookup(key);
    WriteCitationField(key, c ? std::optional<std::string>(c->label) : std::nullopt, false);
  }
  if (note) {
    fprintRTF(", ");
    ConvertString(*note);
  }
  fprintRTF("]");
}

bool AnyAuthorYear(const std::vector<std::string>& keys) {
  for (const std::string& k : keys)
    if (std::optional<AuxCitation> c = Lookup(k); c && AuthorYear(*c)) return true;
  return biblatex && biblatex_authoryear;
}

void WriteList(const std::vector<std::string>& keys, Part part, bool starred, const char* separator,
               const std::optional<std::string>& inner_post) {
  for (size_t i = 0; i < keys.size(); i++) {
    if (i) fprintRTF("%s", separator);
    // Only the last work carries the note: \citet[p. 5]{a,b} puts it in the parentheses of b.
    WriteOne(keys[i], part, starred, i + 1 == keys.size() ? inner_post : std::nullopt);
  }
}

void WritePre(const std::optional<std::string>& pre) {
  // An empty note counts as none. It occurs when two brackets are written just to mark the second
  // as the note after, as in \citep[][p. 5]{a}.
  if (pre && !pre->empty()) {
    ConvertString(*pre);
    fprintRTF(" ");
  }
}

void WritePost(const std::optional<std::string>& post) {
  if (post && !post->empty()) {
    fprintRTF(", ");
    ConvertString(*post);
  }
}

}  // namespace

void NoteCitationPackage(const std::string& packages, const std::optional<std::string>& options) {
  std::string opts = options ? "," + *options + "," : ",";
  for (const std::string& p : SplitAt(packages, ',')) {
    NoteBibStylePackage(p);
    if (p == "natbib") {
      natbib = true;
      natbib_numbers = opts.find(",numbers,") != std::string::npos || opts.find(",super,") != std::string::npos;
      auto has = [&](const char* o) { return opts.find("," + std::string(o) + ",") != std::string::npos; };
      if (natbib_numbers) nat_open = "[", nat_close = "]", nat_sep = ",";
      for (const char* o :
           {"numbers", "super", "round", "square", "curly", "angle", "comma", "semicolon", "colon", "nobibstyle"})
        if (has(o)) nat_bibstyle = false;
      if (has("round")) nat_open = "(", nat_close = ")";
      if (has("curly")) nat_open = "{", nat_close = "}";
      if (has("angle")) nat_open = "<", nat_close = ">";
      if (has("square")) nat_open = "[", nat_close = "]";
      if (has("semicolon") || has("colon")) nat_sep = ";";
      if (has("comma")) nat_sep = ",";
    } else if (p == "biblatex") {
      biblatex = true;
      NoteBiblatexPackage(options);
      biblatex_authoryear = opts.find("style=authoryear") != std::string::npos ||
                            opts.find("style=apa") != std::string::npos ||
                            opts.find("citestyle=authoryear") != std::string::npos;
    }
  }
}

void ResetBiblio() {
  natbib = natbib_numbers = biblatex = biblatex_authoryear = false;
  nat_open = "(", nat_close = ")", nat_sep = ";";
  nat_aysep = ",";
  nat_bibstyle = true;
  nat_style_read = bibitems_loaded = cite_up = false;
  bibitem_cites.clear();
  bibitem_keys.clear();
  cite_aliases.clear();
  bbl_loaded = bbl_found = false;
  bbl_text.clear();
  bbl_items.clear();
  ResetBiblatexCite();
  ResetBibStyles();
}

bool BibliographyWillEnclose(const std::string& key, const std::string& shown) {
  LoadBbl();
  if (BiblatexActive()) return BiblatexWillEnclose(key, shown);
  // natbib's documents are read ahead for their own \bibitem entries too.
  if (natbib) LoadBibitems();
  if (!bbl_items.count(key) && !(natbib && bibitem_keys.count(key))) return false;
  std::optional<AuxCitation> c = Lookup(key);
  return c && !AuthorYear(*c) && c->label == shown;
}

void WriteCite(const std::string& list, const std::optional<std::string>& pre, const std::optional<std::string>& post,
               CiteCommand command, bool starred) {
  LoadBbl();
  ReadNatStyle();
  std::vector<std::string> keys = Keys(list);
  if (keys.empty()) return;
  if (BibStyleCitations() && !natbib && !biblatex) {
    if (command == CiteCommand::Footcite) {
      // In a footnote, ended by a full stop as the packages end it.
      StartFootnoteText();
      WriteStyleCite(keys, pre, post, StyleCite::Paren);
      fprintRTF(".");
      EndFootnoteText();
      return;
    }
    WriteStyleCite(keys, pre, post,
                   command == CiteCommand::Citeauthor ? StyleCite::Author
                   : command == CiteCommand::Citeyear ? StyleCite::Year
                   : command == CiteCommand::Citet    ? StyleCite::Text
                                                      : StyleCite::Paren);
    return;
  }
  StartTextHere();
  bool ay = AnyAuthorYear(keys);
  if (command == CiteCommand::Cite) {
    if (biblatex)
      command = ay ? CiteCommand::Citealt : CiteCommand::Parencite;
    else if (natbib)
      command = ay ? CiteCommand::Citet : CiteCommand::Citep;
    else {
      WritePlainCite(keys, post);
      return;
    }
  }
  if (command == CiteCommand::Autocite) command = CiteCommand::Parencite;
  if (command == CiteCommand::Footcite) {
    StartFootnoteText();
    // In a footnote the citation stands bare: "4." or "Knuth 1984.", no brackets.
    WriteCite(list, pre, post, CiteCommand::Citealt, starred);
    fprintRTF(".");
    EndFootnoteText();
    return;
  }
  switch (command) {
    case CiteCommand::Citep:
    case CiteCommand::Parencite:
      WritePunct(Open(ay));
      WritePre(pre);
      WriteList(keys, ay ? (biblatex ? Part::AuthorYear : Part::AuthorYearComma) : Part::Number, starred,
                Separator(ay).c_str(), std::nullopt);
      WritePost(post);
      WritePunct(Close(ay));
      break;
    case CiteCommand::Citet:
    case CiteCommand::Textcite:
      WritePre(pre);
      WriteList(keys, ay ? Part::AuthorYearParen : Part::AuthorNumber, starred, Separator(ay).c_str(), post);
      break;
    case CiteCommand::Citealp:
      WritePre(pre);
      WriteList(keys, ay ? Part::AuthorYearComma : Part::Number, starred, Separator(ay).c_str(), std::nullopt);
      WritePost(post);
      break;
    case CiteCommand::Citealt:
      WritePre(pre);
      WriteList(keys, ay ? Part::AuthorYear : Part::Number, starred, Separator(ay).c_str(), std::nullopt);
      WritePost(post);
      break;
    case CiteCommand::Citeauthor: WriteList(keys, Part::Author, starred, Separator(true).c_str(), std::nullopt); break;
    case CiteCommand::Citeyear: WriteList(keys, Part::Year, starred, Separator(true).c_str(), std::nullopt); break;
    case CiteCommand::Citeyearpar:
      WritePunct(Open(true));
      WritePre(pre);
      WriteList(keys, Part::Year, starred, Separator(true).c_str(), std::nullopt);
      WritePost(post);
      WritePunct(Close(true));
      break;
    case CiteCommand::Citenum:
      for (size_t i = 0; i < keys.size(); i++) {
        if (i) fprintRTF(", ");
        std::optional<AuxCitation> c = Lookup(keys[i]);
        WriteCitationField(keys[i], c ? std::optional<std::string>(c->label) : std::nullopt, false);
      }
      break;
    case CiteCommand::Citetalias:
      WritePre(pre);
      WriteList(keys, Part::Alias, false, Separator(true).c_str(), std::nullopt);
      WritePost(post);
      break;
    case CiteCommand::Citepalias:
      WritePunct(Open(true));
      WritePre(pre);
      WriteList(keys, Part::Alias, false, Separator(true).c_str(), std::nullopt);
      WritePost(post);
      WritePunct(Close(true));
      break;
    case CiteCommand::Supercite:
      fprintRTF("{\\super ");
      WriteList(keys, Part::Number, starred, ",", std::nullopt);
      fprintRTF("}");
      break;
    default: break;
  }
}

void CmdCite(int code) {
  if (BiblatexActive()) {
    // biblatex's own \cite, \citeauthor, ... read their notes as biblatex does.
    CiteCommand c = static_cast<CiteCommand>(code & 0xff);
    BlxCite kind = c == CiteCommand::Citeauthor                             ? BlxCite::Citeauthor
                   : c == CiteCommand::Citeyear                             ? BlxCite::Citeyear
                   : c == CiteCommand::Parencite || c == CiteCommand::Citep ? BlxCite::Parencite
                   : c == CiteCommand::Textcite || c == CiteCommand::Citet  ? BlxCite::Textcite
                   : c == CiteCommand::Autocite                             ? BlxCite::Autocite
                   : c == CiteCommand::Footcite                             ? BlxCite::Footcite
                   : c == CiteCommand::Supercite                            ? BlxCite::Supercite
                                                                            : BlxCite::Cite;
    CmdBiblatexCite(static_cast<int>(kind) | (code & kCiteStarred));
    return;
  }
  bool starred = (code & 0x100) != 0;
  bool up = (code & 0x200) != 0;
  CiteCommand command = static_cast<CiteCommand>(code & 0xff);
  std::optional<std::string> first = getBracketParam();
  std::optional<std::string> second = first ? getBracketParam() : std::nullopt;
  std::string keys = getBraceParam();
  // One optional argument is the note after; two are the notes before and after.
  cite_up = up;
  if (second)
    WriteCite(keys, first, second, command, starred);
  else
    WriteCite(keys, std::nullopt, first, command, starred);
  cite_up = false;
}

void CmdDefCitealias(int) {
  std::string key = *strdup_noblanks(getBraceParam());
  std::string alias = getBraceParam();
  cite_aliases[key] = alias;
}

void CmdCitetext(int) {
  std::string text = getBraceParam();
  StartTextHere();
  ReadNatStyle();
  WritePunct(natbib ? nat_open : "(");
  ConvertString(text);
  WritePunct(natbib ? nat_close : ")");
}

void CmdCites(int code) {
  if (BiblatexActive()) {
    CiteCommand c = static_cast<CiteCommand>(code & 0xff);
    BlxCite kind = c == CiteCommand::Parencite  ? BlxCite::Parencite
                   : c == CiteCommand::Textcite ? BlxCite::Textcite
                   : c == CiteCommand::Autocite ? BlxCite::Autocite
                                                : BlxCite::Cite;
    CmdBiblatexCite(static_cast<int>(kind) | kCiteMulti);
    return;
  }
  // \cites[pre][post]{a}[pre][post]{b}...: each key list with its own notes.
  CiteCommand command = static_cast<CiteCommand>(code & 0xff);
  struct Group {
    std::optional<std::string> pre, post;
    std::string keys;
  };
  std::vector<Group> groups;
  bool notes = false;
  for (;;) {
    char c = getNonSpace();
    if (c != '[' && c != '{') {
      ungetTexChar(c);
      break;
    }
    ungetTexChar(c);
    Group g;
    std::optional<std::string> a = getBracketParam();
    std::optional<std::string> b = a ? getBracketParam() : std::nullopt;
    g.keys = getBraceParam();
    g.pre = b ? a : std::nullopt;
    g.post = b ? b : a;
    notes = notes || g.pre || g.post;
    groups.push_back(std::move(g));
  }
  // Without notes the lists cite as one: [1, 2], not [1]; [2].
  if (!notes) {
    std::string all;
    for (const Group& g : groups) all += (all.empty() ? "" : ",") + g.keys;
    WriteCite(all, std::nullopt, std::nullopt, command);
    return;
  }
  for (size_t i = 0; i < groups.size(); i++) {
    if (i) fprintRTF("; ");
    WriteCite(groups[i].keys, groups[i].pre, groups[i].post, command);
  }
}

// Reads the keys so that they do not appear in the text.
void CmdNoCite(int) { getBraceParam(); }

namespace {
void ConvertBblText();
bool IsBiblatexData(const std::string& text) {
  return text.find("\\entry{") != std::string::npos && text.find("\\bibitem") == std::string::npos;
}
}  // namespace

void CmdBibliography(int) {
  // The argument names the BibTeX databases; it is not text of the document.
  getBraceParam();
  LoadBbl();
  if (!bbl_found) {
    diagnostics(1, "Cannot open bibliography file.  Create %s using BibTeX", g_bbl_name ? g_bbl_name->c_str() : "");
    return;
  }
  if (!biblatex && IsBiblatexData(bbl_text)) {
    // biber's data is no LaTeX text: its entries are written in biblatex's default style.
    diagnostics(1, "The .bbl file %s holds biblatex's data, but the document does not load biblatex",
                g_bbl_name->c_str());
    NoteBiblatexPackage(std::nullopt);
    biblatex = true;
    ReadBiblatexData(bbl_text, *g_bbl_name);
    PrintBiblatexEntries("");
    return;
  }
  ConvertBblText();
}

namespace {
void ConvertBblText() {
  // Styles put the definitions their entries use before the environment and between
  // its start and the first entry (\providecommand: only names nothing knows). They
  // are read as a package's are, and the entries converted with them expanded.
  std::string text = BblItemsAsBibitems(bbl_text);
  size_t begin = text.find("\\begin{thebibliography}");
  bool at_letter = AtIsLetter();
  if (begin != std::string::npos) {
    size_t p = begin + strlen("\\begin{thebibliography}");
    if (ArgAt(text, &p)) {
      // The first entry: \bibitem itself, not a name that begins so (\bibitemStop).
      size_t first = p;
      while ((first = text.find("\\bibitem", first)) != std::string::npos && first + 8 < text.size() &&
             (isalpha(static_cast<unsigned char>(text[first + 8])) || text[first + 8] == '@'))
        first += 8;
      if (first == std::string::npos) first = text.find("\\end{thebibliography}", p);
      if (first != std::string::npos) {
        ReadDefinitions(text.substr(0, begin) + text.substr(p, first - p), g_bbl_name.value_or("bibliography"));
        std::string entries = CloseOpenEntries(text.substr(first), g_bbl_name.value_or("bibliography"));
        text = text.substr(begin, p - begin) + RewriteStyleHelpers(ExpandUserCommands(entries, "\\bibitem"));
        // The .bbl says \makeatletter for its entries too.
        SetAtLetter(true);
      }
    }
  }
  ConvertString(std::move(text));
  SetAtLetter(at_letter);
}
}  // namespace

namespace {
// The list's heading is a heading paragraph where the classes set it: \section* in
// articles, \chapter* in books and reports (both heading 1), with the look it had.
void WriteBibliographyHeading(bool listed = false) {
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  bool chapters = HasChapters();
  // The style first, as it resets the paragraph; the paragraph's layout follows it.
  int outline = HeadingOutlineLevel(chapters ? 2 : 3);
  fprintRTF("{%s", listed ? HeadingParagraphStyle(outline).c_str()
                          : ContentsHeadingStyle(ContentsEntry::Bibliography, outline).c_str());
  // Set apart as the \section* or \chapter* that carries it.
  int before = chapters ? ClassSkip(Skip::ChapterBefore) : std::max(TakeSpaceBefore(), ClassSkip(Skip::SectionBefore));
  fprintRTF("%s", ParagraphSpacing(before, ClassSkip(chapters ? Skip::ChapterAfter : Skip::SectionAfter)).c_str());
  CmdStartParagraph(0);
  fprintRTF("\\fs28\\b ");
  ConvertBabelName(g_document_type == DOC_ARTICLE ? "REFNAME" : "BIBNAME");
  CmdEndParagraph(0);
  fprintRTF("}");
}
}  // namespace

// natbib wraps the letter that tells works of one year apart in this command, so
// "1984\natexlab{a}" comes out as "1984a".
void CmdNatexlab(int) { ConvertString(getBraceParam()); }

void CmdThebibliography(int code) {
  // Only the start of the environment does something; the argument read next is the widest label,
  // which is used for measuring in TeX and is dropped here.
  if (!(code & ON)) return;
  getBraceParam();
  WriteBibliographyHeading();
}

namespace {
// Starts a paragraph with a hanging indent: the left indent of 450 twips and a first line of -450
// put the label at 450 - 450 = 0 and later lines at 450. parindent is set just for the start and
// then restored.
void StartEntry() {
  CmdEndParagraph(0);
  int saved = getLength("parindent");
  setLength("parindent", -450);
  CmdStartParagraph(0);
  fprintRTF("\\li450 ");
  setLength("parindent", saved);
}
}  // namespace

void CmdBibitem(int) {
  int saved = getLength("parindent");
  StartEntry();
  setLength("parindent", -450);
  std::optional<std::string> label = getBracketParam();
  std::string key = *strdup_noblanks(getBraceParam());
  std::optional<AuxCitation> c = Lookup(key);
  diagnostics(4, "CmdBibitem <%s>", c ? c->label.c_str() : "");
  std::string name = CitationBookmarkName(key);
  if (BibStyleEntriesUnlabelled() || (c && AuthorYear(*c))) {
    // Author-year entries print no label; the citations link to the entry's start.
    if (!ExistsBookmark(name)) {
      BeginBookmark(name);
      EndBookmark(name, "");
    }
  } else {
    // The bookmark encloses exactly what the citations show: the .aux label, or the
    // entry's own label when LaTeX has not run yet.
    std::string shown = c ? c->label : label.value_or("");
    fprintRTF("[");
    if (ExistsBookmark(name)) {
      ConvertString(shown);
    } else {
      BeginBookmark(name);
      ConvertString(shown);
      EndBookmark(name, shown);
    }
    fprintRTF("]");
  }
  fprintRTF("\\tab ");
  setLength("parindent", saved);
  skipSpaces();
}

// Does nothing on purpose: the blocks of an entry run on in one paragraph.
void CmdNewblock(int) {}

void CmdPrintBibliography(int code) {
  LoadBbl();
  if (biblatex && bbl_found && !BiblatexActive() && !bbl_items.empty()) {
    // A .bbl of BibTeX's, with its \bibitem entries: written as LaTeX would read it.
    getBracketParam();
    diagnostics(1, "The .bbl file %s holds no biblatex data: run biber to make it", g_bbl_name->c_str());
    ConvertBblText();
    return;
  }
  CmdPrintBiblatexBibliography(code);
}
