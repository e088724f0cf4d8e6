// biblatex's data and the standard styles' way of printing it. Entries are built as
// LaTeX text through a small model of biblatex's punctuation buffer: a unit's
// punctuation is only written when something follows it, so missing fields leave no
// stray commas.

#include "refs/biblatex.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/scan.h"
#include "base/util.h"

namespace {

// ---------------------------------------------------------------- reading the .bbl

bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The braced argument at or after *p (blanks and % comments skipped).
std::optional<std::string> Arg(const std::string& s, size_t* p) {
  size_t i = *p;
  while (i < s.size() && (IsBlank(s[i]) || s[i] == '%')) {
    if (s[i] == '%') {
      while (i < s.size() && s[i] != '\n') i++;
    } else {
      i++;
    }
  }
  if (i >= s.size() || s[i] != '{') return std::nullopt;
  size_t close = GroupClose(s, i);
  if (close == std::string::npos) return std::nullopt;
  *p = close + 1;
  return s.substr(i + 1, close - i - 1);
}

// The items of a name or literal list: {a}%{b}%...
std::vector<std::string> Items(const std::string& s) {
  std::vector<std::string> items;
  size_t p = 0;
  while (std::optional<std::string> item = Arg(s, &p)) items.push_back(std::move(*item));
  return items;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

// biber's name punctuation as the standard definitions print it: spaces that TeX
// breaks reluctantly, and ties between initials.
std::string NameText(std::string s) {
  s = ReplaceAll(s, "\\bibinithyphendelim", ".-");
  s = ReplaceAll(s, "\\bibinitperiod", ".");
  s = ReplaceAll(s, "\\bibinitdelim ", "~");
  s = ReplaceAll(s, "\\bibinitdelim", "~");
  for (const char* d :
       {"\\bibnamedelima", "\\bibnamedelimb", "\\bibnamedelimc", "\\bibnamedelimd", "\\bibnamedelimi"}) {
    s = ReplaceAll(s, std::string(d) + " ", d);
    s = ReplaceAll(s, d, " ");
  }
  return s;
}

// "family={Knuth}, given={Donald}" -> the value of one part.
std::string Part(const std::string& parts, const std::string& name) {
  for (size_t at = 0; (at = parts.find(name + "={", at)) != std::string::npos; at++) {
    if (at && !(IsBlank(parts[at - 1]) || parts[at - 1] == ',' || parts[at - 1] == '{')) continue;
    size_t open = at + name.size() + 1;
    size_t close = GroupClose(parts, open);
    if (close == std::string::npos) return "";
    return NameText(parts.substr(open + 1, close - open - 1));
  }
  return "";
}

// biblatex's own commands in the data, as the converter knows them.
std::string DataText(std::string s) {
  if (s.find('\\') == std::string::npos) return s;
  static const std::pair<const char*, const char*> kMacros[] = {
      {"\\bibrangedash ", "--"},   {"\\bibrangedash", "--"},
      {"\\bibrangessep ", ", "},   {"\\bibrangessep", ", "},
      {"\\hyphen ", "-"},          {"\\hyphen", "-"},
      {"\\mkbibemph", "\\emph"},   {"\\mkbibitalic", "\\textit"},
      {"\\mkbibbold", "\\textbf"}, {"\\mkbibacro", "\\textsc"},
  };
  for (const auto& [from, to] : kMacros) s = ReplaceAll(s, from, to);
  // \mkbibquote{x}: x in the language's quotation marks.
  for (size_t at = 0; (at = s.find("\\mkbibquote{", at)) != std::string::npos;) {
    size_t open = at + 11;
    size_t close = GroupClose(s, open);
    if (close == std::string::npos) break;
    s = s.substr(0, at) + "``" + s.substr(open, close - open + 1) + "''" + s.substr(close + 1);
    at += 2;
  }
  return s;
}

// "un=1,uniquepart=given,hash=..." -> the number of one option, 0 when absent.
int NumberOption(const std::string& options, const std::string& name) {
  for (const std::string& o : SplitAt(options, ',')) {
    std::string item = *strdup_noblanks(o);
    if (item.rfind(name + "=", 0) == 0) return std::atoi(item.c_str() + name.size() + 1);
  }
  return 0;
}

void ReadEntryBody(const std::string& body, BblEntry* e) {
  for (size_t at = 0; at < body.size();) {
    size_t cmd = body.find('\\', at);
    if (cmd == std::string::npos) break;
    size_t p = cmd + 1;
    while (p < body.size() && std::isalpha(static_cast<unsigned char>(body[p]))) p++;
    std::string name = body.substr(cmd + 1, p - cmd - 1);
    at = p;
    if (name == "field" || name == "strng" || name == "range") {
      std::optional<std::string> key = Arg(body, &p);
      std::optional<std::string> value = key ? Arg(body, &p) : std::nullopt;
      if (value && name == "field") e->fields.emplace(*key, DataText(*value));
      at = p;
    } else if (name == "name") {
      // \name{role}{count}{options}{{{hash=...}{family={...}, given={...}}}...}
      std::optional<std::string> role = Arg(body, &p);
      std::optional<std::string> count = role ? Arg(body, &p) : std::nullopt;
      std::optional<std::string> options = count ? Arg(body, &p) : std::nullopt;
      std::optional<std::string> items = options ? Arg(body, &p) : std::nullopt;
      if (!items) continue;
      at = p;
      BblNameList& list = e->names[*role];
      list.uniquelist = NumberOption(*options, "ul");
      for (const std::string& item : Items(*items)) {
        size_t r = 0;
        std::optional<std::string> name_options = Arg(item, &r);
        std::optional<std::string> parts = Arg(item, &r);
        if (!parts) continue;
        BblName n;
        n.family = Part(*parts, "family");
        n.given = Part(*parts, "given");
        n.prefix = Part(*parts, "prefix");
        n.suffix = Part(*parts, "suffix");
        n.familyi = Part(*parts, "familyi");
        n.giveni = Part(*parts, "giveni");
        if (name_options) n.uniquename = NumberOption(*name_options, "un");
        list.names.push_back(std::move(n));
      }
    } else if (name == "list") {
      std::optional<std::string> role = Arg(body, &p);
      std::optional<std::string> count = role ? Arg(body, &p) : std::nullopt;
      std::optional<std::string> items = count ? Arg(body, &p) : std::nullopt;
      if (!items) continue;
      at = p;
      std::vector<std::string>& list = e->lists[*role];
      for (std::string& item : Items(*items)) list.push_back(DataText(std::move(item)));
    } else if (name == "true") {
      // \true{moreauthor}: the list ended in "and others".
      if (std::optional<std::string> flag = Arg(body, &p); flag && flag->rfind("more", 0) == 0) {
        std::string role = flag->substr(4);
        if (e->names.count(role)) e->names[role].more = true;
        e->more_lists.insert(role);
      }
      at = p;
    } else if (name == "keyw") {
      if (std::optional<std::string> k = Arg(body, &p))
        for (const std::string& w : SplitAt(*k, ','))
          if (!w.empty()) e->keywords.push_back(*strdup_noblanks(w));
      at = p;
    } else if (name == "verb") {
      // \verb{url}\n \verb https://...\n \endverb
      std::optional<std::string> key = Arg(body, &p);
      if (!key) continue;
      size_t end = body.find("\\endverb", p);
      if (end == std::string::npos) break;
      std::string value;
      size_t line = p;
      while (line < end) {
        size_t v = body.find("\\verb", line);
        if (v == std::string::npos || v >= end) break;
        size_t start = v + 5;
        if (start < body.size() && body[start] == ' ') start++;
        size_t eol = body.find('\n', start);
        if (eol == std::string::npos || eol > end) eol = end;
        value += body.substr(start, eol - start);
        line = eol;
      }
      while (!value.empty() && IsBlank(value.back())) value.pop_back();
      e->verbs[*key] = value;
      at = end + 8;
    }
  }
}

// ---------------------------------------------------------------- words

struct Word {
  const char* key;
  const char* english;
  const char* german;
};
// The bibliography strings the standard styles print, in their abbreviated forms; an
// abbreviation's point ends no sentence (\@), so the space after it stays narrow.
const Word kWords[] = {
    {"and", "and", "und"},
    {"andothers", "et~al.\\@", "u.~a.\\@"},
    {"in", "in", "in"},
    {"byeditor", "ed.\\@ by", "hrsg.\\@ von"},
    {"bytranslator", "trans.\\@ by", "übers.\\@ von"},
    {"edition", "ed.\\@", "Aufl.\\@"},
    {"volume", "vol.\\@", "Bd.\\@"},
    {"page", "p.\\@", "S.\\@"},
    {"pages", "pp.\\@", "S.\\@"},
    {"pagetotal", "pp.\\@", "S.\\@"},
    {"techreport", "tech.\\@ rep.\\@", "Techn.\\@ Ber.\\@"},
    {"resreport", "research rep.\\@", "Forschungsber.\\@"},
    {"phdthesis", "PhD thesis", "Diss.\\@"},
    {"mathesis", "MA thesis", "Magisterarb.\\@"},
    {"urlseen", "visited on", "besucht am"},
    {"editor", "ed.\\@", "Hrsg.\\@"},
    {"editors", "eds.\\@", "Hrsg.\\@"},
    {"number", "no.\\@", "Nr.\\@"},
};

const char* kMonthsEnglish[] = {"Jan.\\@", "Feb.\\@", "Mar.\\@",  "Apr.\\@", "May",     "June",
                                "July",    "Aug.\\@", "Sept.\\@", "Oct.\\@", "Nov.\\@", "Dec.\\@"};
const char* kMonthsGerman[] = {"Jan.\\@", "Feb.\\@", "März",    "Apr.\\@", "Mai",     "Juni",
                               "Juli",    "Aug.\\@", "Sep.\\@", "Okt.\\@", "Nov.\\@", "Dez.\\@"};

std::string Capitalise(std::string s) {
  if (!s.empty() && std::islower(static_cast<unsigned char>(s[0]))) s[0] = static_cast<char>(std::toupper(s[0]));
  return s;
}

// ---------------------------------------------------------------- the punctuation buffer

class Units {
 public:
  // Writes text (nothing when empty) after the punctuation that is waiting.
  void Print(const std::string& text) {
    last_printed_ = !text.empty();
    if (text.empty()) return;
    if (!out_.empty()) {
      std::string p = pending_;
      // A full stop after an abbreviation's point, or after ? and !, is not doubled.
      char last = LastChar();
      if (!p.empty() && p[0] == '.' && (last == '.' || last == '?' || last == '!')) p.erase(0, 1);
      out_ += p;
    }
    pending_.clear();
    out_ += text;
  }
  void NewUnit() { SetUnit(". "); }
  void SetUnit(const std::string& punct) {
    if (!out_.empty()) pending_ = punct;
  }
  // \setunit*: only when the last field printed something.
  void SetUnitStar(const std::string& punct) {
    if (last_printed_) pending_ = punct;
  }
  // Whether the next text begins a sentence (its bibliography word is capitalised).
  bool SentenceStart() const { return out_.empty() || (!pending_.empty() && pending_[0] == '.'); }
  std::string Finish() {
    if (!out_.empty()) {
      char last = LastChar();
      if (last != '.' && last != '?' && last != '!') out_ += ".";
    }
    return out_;
  }
  bool Empty() const { return out_.empty(); }

 private:
  // The last character that shows, behind closing braces, quotes' markup and \@.
  char LastChar() const {
    size_t i = out_.size();
    for (;;) {
      if (i >= 2 && out_.compare(i - 2, 2, "\\@") == 0) {
        i -= 2;
      } else if (i > 0 && out_[i - 1] == '}') {
        i--;
      } else {
        break;
      }
    }
    return i ? out_[i - 1] : '\0';
  }
  std::string out_, pending_;
  bool last_printed_ = false;
};

// ---------------------------------------------------------------- fields

std::string Field(const BblEntry& e, const std::string& name) {
  auto it = e.fields.find(name);
  return it == e.fields.end() ? std::string() : it->second;
}
bool Has(const BblEntry& e, const std::string& name) { return e.fields.count(name) != 0; }

std::string List(const BblEntry& e, const std::string& name, const BiblatexSettings& s) {
  auto it = e.lists.find(name);
  if (it == e.lists.end()) return "";
  std::string out;
  const std::vector<std::string>& items = it->second;
  for (size_t i = 0; i < items.size(); i++) {
    if (i) out += i + 1 == items.size() ? " " + BibString("and", s) + " " : ", ";
    out += items[i];
  }
  if (e.more_lists.count(name)) out += " " + BibString("andothers", s);
  return out;
}

bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsRoman(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::strchr("ivxlcdmIVXLCDM", c)) return false;
  return true;
}

std::string Ordinal(const std::string& n, const BiblatexSettings& s) {
  if (s.german) return n + ".";
  int v = std::atoi(n.c_str());
  const char* suffix = "th";
  if (v % 100 < 11 || v % 100 > 13) {
    if (v % 10 == 1) suffix = "st";
    if (v % 10 == 2) suffix = "nd";
    if (v % 10 == 3) suffix = "rd";
  }
  return n + suffix;
}

// A date from its fields with the prefix ("", "url", "event", "orig").
std::string DateText(const BblEntry& e, const std::string& prefix, const BiblatexSettings& s) {
  std::string year = Field(e, prefix + "year");
  if (year.empty()) return "";
  int month = std::atoi(Field(e, prefix + "month").c_str());
  std::string day = Field(e, prefix + "day");
  std::string text;
  if (month >= 1 && month <= 12) {
    const char* m = s.german ? kMonthsGerman[month - 1] : kMonthsEnglish[month - 1];
    if (s.german)
      text = (day.empty() ? "" : day + ".~") + m + " " + year;
    else
      text = std::string(m) + (day.empty() ? "" : "~" + day + ",") + " " + year;
  } else {
    text = year;
  }
  std::string endyear = Field(e, prefix + "endyear");
  if (!endyear.empty() && endyear != year) text += "--" + endyear;
  return text;
}

// The visit date of a URL, in the short numeric form: 05/04/2020, 04.05.2020.
std::string UrlDate(const BblEntry& e, const BiblatexSettings& s) {
  std::string year = Field(e, "urlyear");
  if (year.empty()) return "";
  auto two = [](const std::string& v) { return v.size() == 1 ? "0" + v : v; };
  std::string month = two(Field(e, "urlmonth")), day = two(Field(e, "urlday"));
  if (month.empty()) return year;
  if (s.german) return (day.empty() ? "" : day + ".") + month + "." + year;
  return month + "/" + (day.empty() ? "" : day + "/") + year;
}

std::string Range(const std::string& pages) {
  std::string out;
  for (size_t i = 0; i < pages.size(); i++) {
    if (pages[i] == '-') {
      while (i + 1 < pages.size() && pages[i + 1] == '-') i++;
      out += "--";
    } else {
      out += pages[i];
    }
  }
  return out;
}

bool IsRange(const std::string& pages) {
  return pages.find('-') != std::string::npos || pages.find(',') != std::string::npos ||
         pages.find("\\textendash") != std::string::npos;
}

std::string PagesText(const std::string& pages, const BiblatexSettings& s) {
  if (pages.empty()) return "";
  return BibString(IsRange(pages) ? "pages" : "page", s) + "~" + Range(pages);
}

// ---------------------------------------------------------------- names

std::string GivenOf(const BblName& n, const BiblatexSettings& s) { return s.giveninits ? n.giveni : n.given; }

std::string GivenFamily(const BblName& n, const BiblatexSettings& s) {
  std::string out = GivenOf(n, s);
  if (!n.prefix.empty()) out += (out.empty() ? "" : " ") + n.prefix;
  out += (out.empty() ? "" : " ") + n.family;
  if (!n.suffix.empty()) out += ", " + n.suffix;
  return out;
}

std::string FamilyGiven(const BblName& n, const BiblatexSettings& s) {
  std::string out = n.family;
  if (!n.suffix.empty()) out += ", " + n.suffix;
  std::string given = GivenOf(n, s);
  if (!n.prefix.empty()) given += (given.empty() ? "" : " ") + n.prefix;
  if (!given.empty()) out += ", " + given;
  return out;
}

enum class NameForm { GivenFamily, FirstInverted, FamilyOnly };

// A name list with "et al." after min names where the list is longer than max.
std::string Names(const BblNameList& list, NameForm form, int max, int min, const BiblatexSettings& s) {
  size_t n = list.names.size();
  bool cut = list.more || static_cast<int>(n) > max;
  size_t shown = static_cast<int>(n) > max ? static_cast<size_t>(std::max(min, 1)) : n;
  if (shown > n) shown = n;
  std::string out;
  for (size_t i = 0; i < shown; i++) {
    const BblName& name = list.names[i];
    if (i) {
      bool final = i + 1 == shown && !cut;
      // English writes the serial comma before the last of three or more.
      if (final)
        out += (shown > 2 && !s.german ? ", " : " ") + BibString("and", s) + " ";
      else
        out += ", ";
    }
    switch (form) {
      case NameForm::GivenFamily: out += GivenFamily(name, s); break;
      case NameForm::FirstInverted: out += i == 0 ? FamilyGiven(name, s) : GivenFamily(name, s); break;
      case NameForm::FamilyOnly:
        // uniquename: the initials or the given name where the family name is shared.
        if (name.uniquename == 1 && !name.giveni.empty()) out += name.giveni + " ";
        if (name.uniquename >= 2 && !name.given.empty()) out += name.given + " ";
        out += (name.prefix.empty() ? "" : name.prefix + " ") + name.family;
        break;
    }
  }
  if (cut && shown) out += " " + BibString("andothers", s);
  return out;
}

const BblNameList* NameList(const BblEntry& e, const std::string& role) {
  auto it = e.names.find(role);
  return it == e.names.end() || it->second.names.empty() ? nullptr : &it->second;
}

// The entry's own options (maxbibnames=...) over the document's.
BiblatexSettings EntrySettings(const BblEntry& e, const BiblatexSettings& s) {
  if (e.options.empty()) return s;
  BiblatexSettings local = s;
  std::string list;
  for (const auto& [k, v] : e.options) list += (list.empty() ? "" : ",") + k + "=" + v;
  ApplyBiblatexOptions(list, &local);
  return local;
}

// ---------------------------------------------------------------- titles

bool QuotedTitle(const std::string& type) {
  for (const char* t : {"article", "inbook", "incollection", "inproceedings", "patent", "thesis", "unpublished",
                        "suppbook", "suppcollection", "inreference", "bookinbook", "review", "suppperiodical"})
    if (type == t) return true;
  return false;
}

std::string JoinTitle(const std::string& title, const std::string& subtitle) {
  if (subtitle.empty()) return title;
  if (title.empty()) return subtitle;
  std::string t = title;
  char last = t.back();
  return t + (last == '?' || last == '!' || last == '.' ? " " : ". ") + subtitle;
}

// biblatex's parentheses alternate with brackets when they nest.
std::string Parens(const std::string& s, const BiblatexSettings& settings) {
  return settings.in_parens ? "[" + s + "]" : "(" + s + ")";
}

std::string Emph(const std::string& s) { return s.empty() ? s : "\\emph{" + s + "}"; }
std::string Quote(const std::string& s) { return s.empty() ? s : "``" + s + "''"; }

// ---------------------------------------------------------------- the drivers

class Driver {
 public:
  Driver(const BblEntry& e, const BiblatexSettings& s, EntryForm form, const BblEntry* previous)
      : e_(e), s_(EntrySettings(e, s)), form_(form), previous_(previous) {}

  std::string Run() {
    const std::string& t = e_.type;
    std::string type = t;
    if (type == "mvbook" || type == "bookinbook" || type == "suppbook") type = type == "mvbook" ? "book" : "inbook";
    if (type == "mvcollection" || type == "reference" || type == "mvreference") type = "collection";
    if (type == "suppcollection" || type == "inreference") type = "incollection";
    if (type == "mvproceedings") type = "proceedings";
    if (type == "review" || type == "suppperiodical") type = "article";
    if (type == "techreport") type = "report";
    if (type == "phdthesis" || type == "mastersthesis") type = "thesis";
    if (type == "www") type = "online";

    bool by_type_names = type == "book" || type == "misc" || type == "online" || type == "booklet";
    if (type == "collection" || type == "proceedings")
      EditorAsAuthor();
    else if (type == "report" || type == "thesis" || type == "patent")
      Author();
    else if (type == "manual")
      AuthorOrEditor(false);
    else
      AuthorOrEditor(by_type_names);
    u_.SetUnit(". ");
    Title(type);
    u_.NewUnit();
    if (type == "article") {
      ByTranslator();
      u_.NewUnit();
      u_.Print(Field(e_, "version"));
      u_.NewUnit();
      In();
      Journal();
      u_.NewUnit();
      ByEditor(false);
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
      u_.SetUnit(", ");
      u_.Print(PagesText(Field(e_, "pages"), s_));
      u_.NewUnit();
      if (s_.isbn) u_.Print(Acronym("issn", Field(e_, "issn")));
    } else if (type == "book" || type == "collection" || type == "inbook" || type == "incollection" ||
               type == "inproceedings" || type == "proceedings") {
      bool in = type == "inbook" || type == "incollection" || type == "inproceedings";
      if (in) {
        In();
        u_.Print(Emph(JoinTitle(Field(e_, "booktitle"), Field(e_, "booksubtitle"))));
        u_.NewUnit();
      }
      if (type == "inproceedings" || type == "proceedings") {
        u_.Print(Field(e_, "eventtitle"));
        u_.NewUnit();
      }
      ByEditor(type != "collection" && type != "proceedings");
      u_.NewUnit();
      if (type != "inproceedings" && type != "proceedings") {
        u_.Print(Edition());
        u_.NewUnit();
      }
      if (!Field(e_, "volume").empty())
        u_.Print(BibString("volume", s_, u_.SentenceStart()) + "~" + Field(e_, "volume") + Field(e_, "part"));
      u_.NewUnit();
      SeriesNumber();
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
      u_.NewUnit();
      if (type == "inproceedings" || type == "proceedings") {
        u_.Print(List(e_, "organization", s_));
        u_.NewUnit();
      }
      PlaceDate("publisher");
      u_.NewUnit();
      ChapterPages();
      u_.NewUnit();
      if (!in) u_.Print(PageTotal());
      u_.NewUnit();
      if (s_.isbn) u_.Print(Acronym("isbn", Field(e_, "isbn")));
    } else if (type == "thesis") {
      u_.Print(Field(e_, "note"));
      u_.NewUnit();
      u_.Print(TypeText(u_.SentenceStart()));
      u_.NewUnit();
      PlaceDate("institution");
      u_.NewUnit();
      ChapterPages();
      u_.NewUnit();
      u_.Print(PageTotal());
      u_.NewUnit();
      if (s_.isbn) u_.Print(Acronym("isbn", Field(e_, "isbn")));
    } else if (type == "report") {
      u_.Print(TypeText(u_.SentenceStart()));
      u_.SetUnitStar(" ");
      u_.Print(Field(e_, "number"));
      u_.NewUnit();
      u_.Print(Field(e_, "version"));
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
      u_.NewUnit();
      PlaceDate("institution");
      u_.NewUnit();
      ChapterPages();
      u_.NewUnit();
      u_.Print(PageTotal());
      u_.NewUnit();
      if (s_.isbn) u_.Print(Acronym("isrn", Field(e_, "isrn")));
    } else if (type == "online") {
      ByEditor(true);
      u_.NewUnit();
      u_.Print(Field(e_, "version"));
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
      u_.NewUnit();
      u_.Print(List(e_, "organization", s_));
      u_.NewUnit();
      Date();
    } else if (type == "manual") {
      ByEditor(false);
      u_.NewUnit();
      u_.Print(Edition());
      u_.NewUnit();
      SeriesNumber();
      u_.NewUnit();
      u_.Print(TypeText(u_.SentenceStart()));
      u_.NewUnit();
      u_.Print(Field(e_, "version"));
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
      u_.NewUnit();
      u_.Print(List(e_, "organization", s_));
      u_.NewUnit();
      PlaceDate("publisher");
      u_.NewUnit();
      ChapterPages();
      u_.NewUnit();
      u_.Print(PageTotal());
      u_.NewUnit();
      if (s_.isbn) u_.Print(Acronym("isbn", Field(e_, "isbn")));
    } else if (type == "patent") {
      u_.Print(TypeText(u_.SentenceStart()));
      u_.SetUnitStar(" ");
      u_.Print(Field(e_, "number"));
      std::string location = List(e_, "location", s_);
      if (!location.empty()) {
        u_.SetUnitStar(" ");
        u_.Print(Parens(location, s_));
      }
      u_.NewUnit();
      if (const BblNameList* holder = NameList(e_, "holder"))
        u_.Print(Names(*holder, NameForm::GivenFamily, s_.maxbibnames, s_.minbibnames, s_));
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
      u_.NewUnit();
      Date();
    } else {
      // misc, booklet, unpublished and the types the standard styles print as misc
      ByEditor(true);
      u_.NewUnit();
      u_.Print(Field(e_, "howpublished"));
      u_.NewUnit();
      u_.Print(TypeText(u_.SentenceStart()));
      u_.NewUnit();
      u_.Print(Field(e_, "version"));
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
      u_.NewUnit();
      PlaceDate(type == "booklet" || type == "unpublished" ? "" : "organization");
      u_.NewUnit();
      if (type == "booklet") {
        ChapterPages();
        u_.NewUnit();
        u_.Print(PageTotal());
        u_.NewUnit();
      }
    }
    u_.NewUnit();
    DoiEprintUrl();
    u_.NewUnit();
    u_.Print(Field(e_, "addendum"));
    u_.NewUnit();
    u_.Print(Field(e_, "pubstate"));
    return u_.Finish();
  }

 private:
  bool DateAfterNames() const { return s_.date_after_names; }

  NameForm BibForm() const {
    return form_ == EntryForm::Bibliography && s_.inverted_first ? NameForm::FirstInverted : NameForm::GivenFamily;
  }

  std::string BibNames(const BblNameList& list) { return Names(list, BibForm(), s_.maxbibnames, s_.minbibnames, s_); }

  // The dash for an author list the entry before began with as well.
  bool Repeated(const std::string& role) const {
    if (!s_.dashed || form_ != EntryForm::Bibliography || !previous_) return false;
    const BblNameList* a = NameList(e_, role);
    const BblNameList* b = NameList(*previous_, role);
    if (!a || !b || a->names.size() != b->names.size() || a->more != b->more) return false;
    for (size_t i = 0; i < a->names.size(); i++)
      if (a->names[i].family != b->names[i].family || a->names[i].given != b->names[i].given) return false;
    return true;
  }

  void PrintNames(const std::string& role, const std::string& suffix) {
    const BblNameList* list = NameList(e_, role);
    if (!list) return;
    if (Repeated(role))
      u_.Print("---{}---{}---" + suffix);
    else
      u_.Print(BibNames(*list) + suffix);
    names_done_ = true;
  }

  void LabelDate() {
    if (!DateAfterNames()) return;
    std::string date = DateText(e_, "", s_);
    std::string extra = Field(e_, "extradate");
    if (!date.empty() && !extra.empty()) date += static_cast<char>('a' + std::atoi(extra.c_str()) - 1);
    if (date.empty()) date = "n.d.";
    u_.SetUnit(" ");
    u_.Print(Parens(date, s_));
    date_done_ = true;
  }

  void Author() {
    PrintNames("author", "");
    LabelDate();
  }

  void EditorAsAuthor() {
    const BblNameList* ed = NameList(e_, "editor");
    if (ed) {
      PrintNames("editor", ", " + BibString(ed->names.size() > 1 ? "editors" : "editor", s_));
      editor_done_ = true;
    }
    LabelDate();
  }

  void AuthorOrEditor(bool editor_too) {
    if (NameList(e_, "author")) {
      PrintNames("author", "");
    } else if (editor_too || e_.type == "manual") {
      if (const BblNameList* ed = NameList(e_, "editor")) {
        PrintNames("editor", ", " + BibString(ed->names.size() > 1 ? "editors" : "editor", s_));
        editor_done_ = true;
      } else if (NameList(e_, "translator")) {
        PrintNames("translator", "");
        translator_done_ = true;
      }
    }
    LabelDate();
  }

  void Title(const std::string& type) {
    std::string title = JoinTitle(Field(e_, "title"), Field(e_, "subtitle"));
    std::string addon = Field(e_, "titleaddon");
    if (title.empty()) return;
    u_.Print(QuotedTitle(type) ? Quote(title) : Emph(title));
    if (!addon.empty()) {
      u_.NewUnit();
      u_.Print(addon);
    }
  }

  void In() {
    u_.Print(BibString("in", s_, u_.SentenceStart()) + ":");
    u_.SetUnit(" ");
  }

  void ByEditor(bool translator_too) {
    if (!editor_done_)
      if (const BblNameList* ed = NameList(e_, "editor"))
        u_.Print(BibString("byeditor", s_, u_.SentenceStart()) + " " +
                 Names(*ed, NameForm::GivenFamily, s_.maxbibnames, s_.minbibnames, s_));
    u_.NewUnit();
    (void)translator_too;
    ByTranslator();
  }

  void ByTranslator() {
    if (translator_done_) return;
    if (const BblNameList* tr = NameList(e_, "translator")) {
      u_.Print(BibString("bytranslator", s_, u_.SentenceStart()) + " " +
               Names(*tr, NameForm::GivenFamily, s_.maxbibnames, s_.minbibnames, s_));
      translator_done_ = true;
    }
  }

  void Journal() {
    u_.Print(Emph(JoinTitle(Field(e_, "journaltitle"), Field(e_, "journalsubtitle"))));
    u_.SetUnitStar(" ");
    if (Has(e_, "series")) {
      u_.NewUnit();
      u_.Print(Field(e_, "series"));
      u_.SetUnit(" ");
    }
    u_.Print(Field(e_, "volume"));
    u_.SetUnitStar(".");
    u_.Print(Field(e_, "number"));
    u_.SetUnit(", ");
    u_.Print(Field(e_, "eid"));
    u_.SetUnit(" ");
    std::string issue = Field(e_, "issue");
    std::string date = DateAfterNames() ? "" : DateText(e_, "", s_);
    std::string both = issue + (issue.empty() || date.empty() ? "" : " ") + date;
    if (!both.empty()) u_.Print(Parens(both, s_));
    u_.NewUnit();
  }

  std::string Edition() {
    std::string ed = Field(e_, "edition");
    if (ed.empty()) return "";
    if (IsNumber(ed)) return Ordinal(ed, s_) + "~" + BibString("edition", s_);
    return ed;
  }

  void SeriesNumber() {
    u_.Print(Field(e_, "series"));
    u_.SetUnitStar(" ");
    u_.Print(Field(e_, "number"));
    u_.NewUnit();
  }

  void Date() {
    if (!DateAfterNames()) u_.Print(DateText(e_, "", s_));
  }

  void PlaceDate(const std::string& who) {
    u_.Print(List(e_, "location", s_));
    std::string names = who.empty() ? "" : List(e_, who, s_);
    if (names.empty())
      u_.SetUnitStar(", ");
    else
      u_.SetUnitStar(": ");
    u_.Print(names);
    u_.SetUnitStar(", ");
    Date();
    u_.NewUnit();
  }

  void ChapterPages() {
    u_.Print(Field(e_, "chapter"));
    u_.SetUnit(", ");
    u_.Print(Field(e_, "eid"));
    u_.SetUnit(", ");
    u_.Print(PagesText(Field(e_, "pages"), s_));
    u_.NewUnit();
  }

  std::string PageTotal() {
    std::string total = Field(e_, "pagetotal");
    return total.empty() ? "" : total + "~" + BibString("pagetotal", s_);
  }

  std::string TypeText(bool capital) {
    std::string type = Field(e_, "type");
    if (type.empty()) {
      if (e_.type == "phdthesis") type = "phdthesis";
      if (e_.type == "mastersthesis") type = "mathesis";
      if (e_.type == "techreport") type = "techreport";
    }
    if (type == "techreport" || type == "resreport" || type == "phdthesis" || type == "mathesis")
      return BibString(type, s_, capital);
    return type;
  }

  std::string Acronym(const std::string& name, const std::string& value) {
    if (value.empty()) return "";
    return "{\\scshape " + name + "}: " + value;
  }

  static std::string Url(const std::string& url) { return "\\url{" + url + "}"; }

  void DoiEprintUrl() {
    auto doi = e_.verbs.find("doi");
    std::string doi_text = doi != e_.verbs.end() ? doi->second : Field(e_, "doi");
    if (s_.doi && !doi_text.empty()) u_.Print("{\\scshape doi}: \\url{" + doi_text + "}");
    u_.NewUnit();
    auto eprint = e_.verbs.find("eprint");
    std::string ep = eprint != e_.verbs.end() ? eprint->second : Field(e_, "eprint");
    if (s_.eprint && !ep.empty()) {
      std::string type = Field(e_, "eprinttype");
      std::string lower;
      for (char c : type) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "arxiv")
        u_.Print("arXiv: " + ep);
      else if (lower == "jstor")
        u_.Print("JSTOR: " + ep);
      else if (lower == "pubmed")
        u_.Print("PMID: " + ep);
      else if (!type.empty())
        u_.Print(type + ": " + ep);
      else
        u_.Print("eprint: " + ep);
    }
    u_.NewUnit();
    auto url = e_.verbs.find("url");
    if (s_.url && url != e_.verbs.end() && !url->second.empty()) {
      u_.Print("{\\scshape url}: " + Url(url->second));
      std::string seen = UrlDate(e_, s_);
      u_.SetUnitStar(" ");
      if (!seen.empty()) u_.Print(Parens(BibString("urlseen", s_) + " " + seen, s_));
    }
  }

  const BblEntry& e_;
  BiblatexSettings s_;
  EntryForm form_;
  const BblEntry* previous_;
  Units u_;
  bool names_done_ = false, date_done_ = false, editor_done_ = false, translator_done_ = false;
};

}  // namespace

namespace {

// ---------------------------------------------------------------- the styles

// What a style prints, by the start of its name (the last matching row wins).
// Styles beyond biblatex's own are written as the standard style nearest them.
struct StyleRow {
  const char* prefix;
  BibLabel label;
  CiteFamily cite;
  bool date_after_names;
  bool inverted_first;  // "Family, Given" first, and dashes for repeated authors
};
const StyleRow kStyleRows[] = {
    {"numeric", BibLabel::Number, CiteFamily::Numeric, false, false},
    {"alphabetic", BibLabel::Alpha, CiteFamily::Alphabetic, false, false},
    {"authoryear", BibLabel::None, CiteFamily::AuthorYear, true, true},
    {"authortitle", BibLabel::None, CiteFamily::AuthorTitle, false, true},
    {"verbose", BibLabel::None, CiteFamily::Verbose, false, true},
    {"ieee", BibLabel::Number, CiteFamily::Numeric, false, false},
    {"apa", BibLabel::None, CiteFamily::AuthorYear, true, true},
    {"acmnumeric", BibLabel::Number, CiteFamily::Numeric, false, false},
    {"acmauthoryear", BibLabel::None, CiteFamily::AuthorYear, true, true},
};

}  // namespace

// ---------------------------------------------------------------- interface

std::vector<BblSection> ParseBiblatexBbl(const std::string& text, bool* cut_off) {
  *cut_off = false;
  std::vector<BblSection> sections;
  size_t at = 0;
  auto section_for = [&](int number) -> BblSection& {
    for (BblSection& s : sections)
      if (s.number == number) return s;
    sections.push_back(BblSection{number, {}});
    return sections.back();
  };
  int current = 0;
  bool in_list = false, in_other_list = false;
  bool first_list_done = false;
  std::set<std::string> seen;
  while (at < text.size()) {
    size_t cmd = text.find('\\', at);
    if (cmd == std::string::npos) break;
    size_t p = cmd + 1;
    while (p < text.size() && std::isalpha(static_cast<unsigned char>(text[p]))) p++;
    std::string_view name(text.data() + cmd + 1, p - cmd - 1);
    at = p;
    if (name == "refsection") {
      if (std::optional<std::string> n = Arg(text, &p)) current = std::atoi(n->c_str());
      section_for(current);
      first_list_done = false;
      seen.clear();
      at = p;
    } else if (name == "datalist") {
      // The bibliography's list is an [entry] list; a [list] list (shorthands) holds
      // only some of the entries.
      in_list = !first_list_done && text.compare(p, 7, "[entry]") == 0;
      in_other_list = !in_list;
    } else if (name == "enddatalist") {
      if (in_list) first_list_done = true;
      in_list = false;
      in_other_list = false;
    } else if (name == "entry" && (in_list || (!first_list_done && !in_other_list))) {
      std::optional<std::string> key = Arg(text, &p);
      std::optional<std::string> type = key ? Arg(text, &p) : std::nullopt;
      std::optional<std::string> options = type ? Arg(text, &p) : std::nullopt;
      size_t end = options ? text.find("\\endentry", p) : std::string::npos;
      // An entry must end before the next one begins.
      size_t next = options ? text.find("\\entry{", p) : std::string::npos;
      if (!options || end == std::string::npos || (next != std::string::npos && next < end)) {
        *cut_off = true;
        break;
      }
      at = end + 9;
      if (!seen.insert(*key).second) continue;
      BblEntry e;
      e.key = *key;
      e.type = *type;
      for (const std::string& o : SplitAt(*options, ',')) {
        size_t eq = o.find('=');
        if (eq != std::string::npos) e.options[*strdup_noblanks(o.substr(0, eq))] = *strdup_noblanks(o.substr(eq + 1));
      }
      ReadEntryBody(text.substr(p, end - p), &e);
      BblSection& s = section_for(current);
      e.section = current;
      e.number = static_cast<int>(s.entries.size()) + 1;
      if (std::string n = Field(e, "labelnumber"); IsNumber(n)) e.number = std::atoi(n.c_str());
      s.entries.push_back(std::move(e));
    }
  }
  return sections;
}

void ApplyBiblatexOptions(const std::string& options, BiblatexSettings* s) {
  auto style_defaults = [s](const std::string& style, bool bib, bool cite) {
    const StyleRow* row = &kStyleRows[0];
    for (const StyleRow& r : kStyleRows)
      if (style.rfind(r.prefix, 0) == 0) row = &r;
    if (bib) {
      s->bibstyle = style;
      s->label = row->label;
      s->date_after_names = row->date_after_names;
      s->inverted_first = row->inverted_first;
      s->dashed = row->inverted_first;
    }
    if (cite) {
      s->citestyle = style;
      s->cite = row->cite;
      s->compress = style.find("-comp") != std::string::npos;
    }
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& item : SplitAt(options, ',')) {
    std::string o = *strdup_noblanks(item);
    if (o.empty()) continue;
    size_t eq = o.find('=');
    pairs.emplace_back(o.substr(0, eq), eq == std::string::npos ? "true" : o.substr(eq + 1));
  }
  // The style first: its defaults give way to the options that follow it.
  for (const auto& [k, v] : pairs) {
    if (k == "style") style_defaults(v, true, true);
  }
  for (const auto& [k, v] : pairs) {
    if (k == "bibstyle") style_defaults(v, true, false);
    if (k == "citestyle") style_defaults(v, false, true);
  }
  for (const auto& [k, v] : pairs) {
    int n = std::atoi(v.c_str());
    if (k == "maxnames") s->maxbibnames = s->maxcitenames = n;
    if (k == "minnames") s->minbibnames = s->mincitenames = n;
  }
  for (const auto& [k, v] : pairs) {
    int n = std::atoi(v.c_str());
    bool on = v == "true" || v == "1";
    if (k == "maxbibnames") s->maxbibnames = n;
    if (k == "minbibnames") s->minbibnames = n;
    if (k == "maxcitenames") s->maxcitenames = n;
    if (k == "mincitenames") s->mincitenames = n;
    if (k == "giveninits" || k == "firstinits") s->giveninits = on;
    if (k == "dashed") s->dashed = on;
    if (k == "isbn") s->isbn = on;
    if (k == "url") s->url = on;
    if (k == "doi") s->doi = on;
    if (k == "eprint") s->eprint = on;
    if (k == "language") s->german = v == "german" || v == "ngerman" || v == "austrian" || v == "naustrian";
  }
  if (s->minbibnames > s->maxbibnames) s->minbibnames = s->maxbibnames;
  if (s->mincitenames > s->maxcitenames) s->mincitenames = s->maxcitenames;
}

std::string BibString(const std::string& key, const BiblatexSettings& s, bool capital) {
  for (const Word& w : kWords)
    if (key == w.key) return capital ? Capitalise(s.german ? w.german : w.english) : (s.german ? w.german : w.english);
  return key;
}

std::string BiblatexEntryText(const BblEntry& e, const BiblatexSettings& s, EntryForm form, const BblEntry* previous) {
  return Driver(e, s, form, previous).Run();
}

std::string CiteNames(const BblEntry& e, const BiblatexSettings& s, bool capital) {
  BiblatexSettings local = EntrySettings(e, s);
  std::string source = Field(e, "labelnamesource");
  const BblNameList* list = NameList(e, source.empty() ? "author" : source);
  if (!list) list = NameList(e, "author");
  if (!list) list = NameList(e, "editor");
  if (!list) return "";
  // uniquelist: as many names as tell this list from another that begins alike.
  int max = local.maxcitenames, min = local.mincitenames;
  int count = static_cast<int>(list->names.size());
  if (list->uniquelist >= count && !list->more)
    max = count;
  else if (list->uniquelist > min)
    min = list->uniquelist;
  std::string names = Names(*list, NameForm::FamilyOnly, max, min, local);
  return capital ? Capitalise(names) : names;
}

std::string CiteYear(const BblEntry& e) {
  std::string year = Field(e, "labelyear");
  if (year.empty()) year = Field(e, "year");
  if (year.empty()) return "n.d.";
  std::string extra = Field(e, "extradate");
  if (!extra.empty()) year += static_cast<char>('a' + std::atoi(extra.c_str()) - 1);
  return year;
}

std::string CiteDate(const BblEntry& e, const BiblatexSettings& s) {
  std::string d = DateText(e, "", s);
  std::string extra = Field(e, "extradate");
  if (!d.empty() && !extra.empty()) d += static_cast<char>('a' + std::atoi(extra.c_str()) - 1);
  return d;
}

std::string CiteTitle(const BblEntry& e, bool full) {
  std::string title = Field(e, "labeltitle");
  if (title.empty() && !full) title = Field(e, "shorttitle");
  if (title.empty()) title = Field(e, "title");
  if (full) title = JoinTitle(Field(e, "title"), Field(e, "subtitle"));
  if (full && Has(e, "subtitle")) title = Field(e, "title");
  return QuotedTitle(e.type) ? Quote(title) : Emph(title);
}

std::string CiteLabel(const BblEntry& e, const BiblatexSettings& s) {
  if (s.label == BibLabel::Alpha || s.cite == CiteFamily::Alphabetic) {
    std::string label = Field(e, "labelalpha");
    std::string extra = Field(e, "extraalpha");
    if (!extra.empty()) label += static_cast<char>('a' + std::atoi(extra.c_str()) - 1);
    if (!label.empty()) return label;
  }
  return std::to_string(e.number);
}

std::string CiteUrl(const BblEntry& e) {
  auto url = e.verbs.find("url");
  return url == e.verbs.end() ? "" : "\\url{" + url->second + "}";
}

std::string CiteFieldText(const BblEntry& e, const std::string& field, const BiblatexSettings& s) {
  if (const BblNameList* list = NameList(e, field))
    return Names(*list, NameForm::GivenFamily, s.maxcitenames, s.mincitenames, s);
  if (e.lists.count(field)) return List(e, field, s);
  auto verb = e.verbs.find(field);
  if (verb != e.verbs.end()) return verb->second;
  if (field == "title") return CiteTitle(e, false);
  return Field(e, field);
}

std::string PostnoteText(const std::string& note, const BiblatexSettings& s) {
  std::string n = note;
  while (!n.empty() && IsBlank(n.front())) n.erase(0, 1);
  while (!n.empty() && IsBlank(n.back())) n.pop_back();
  if (n.empty()) return "";
  // A number, a roman numeral or a range of them is a page; anything else stays.
  std::string plain;
  bool range = false, page = true;
  for (size_t i = 0; i < n.size() && page; i++) {
    char c = n[i];
    if (std::isdigit(static_cast<unsigned char>(c)) || std::strchr("ivxlcdmIVXLCDM", c)) {
      plain += c;
    } else if (c == '-' || c == ',') {
      range = true;
      plain += c;
    } else if (n.compare(i, 11, "\\textendash") == 0) {
      range = true;
      plain += '-';
      i += 10;
      if (i + 1 < n.size() && n[i + 1] == ' ') i++;
    } else if (c == ' ' && i + 1 < n.size() && (n[i + 1] == '-' || (i && n[i - 1] == '-'))) {
      // "5 - 7"
    } else {
      page = false;
    }
  }
  if (!page || plain.empty() || plain.front() == '-' || plain.back() == '-') return n;
  std::string first = plain.substr(0, plain.find_first_of("-,"));
  if (!IsNumber(first) && !IsRoman(first)) return n;
  return BibString(range ? "pages" : "page", s) + "~" + Range(plain);
}

std::string VolumeText(const std::string& volume, const std::string& pages, const BiblatexSettings& s) {
  std::string out = BibString("volume", s) + "~" + volume;
  std::string p = PostnoteText(pages, s);
  if (!p.empty()) out += ", " + p;
  return out;
}
