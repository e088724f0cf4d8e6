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
  // The search runs on a copy of the position. *p moves only once a whole group has been read, so
  // after nullopt the caller still stands where it was and can look for something else there.
  size_t i = *p;
  while (i < s.size() && (IsBlank(s[i]) || s[i] == '%')) {
    // A comment runs to the end of its line. The newline itself is left for the next pass, which
    // takes it as a blank, so the {%, newline, {... layout of a list reads as adjoining groups.
    if (s[i] == '%') {
      while (i < s.size() && s[i] != '\n') i++;
    } else {
      i++;
    }
  }
  if (i >= s.size() || s[i] != '{') return std::nullopt;
  // The group's closing brace is looked up rather than the next } in the text, so nested braces
  // stay inside the argument. A group that is not closed counts as no argument at all.
  size_t close = GroupClose(s, i);
  if (close == std::string::npos) return std::nullopt;
  *p = close + 1;
  // The outer braces are dropped: for {ab} at i = 0 the close is 3 and substr(1, 2) gives ab. An
  // empty group gives an empty string, which is not the same answer as nullopt.
  return s.substr(i + 1, close - i - 1);
}

// The items of a name or literal list: {a}%{b}%...
std::vector<std::string> Items(const std::string& s) {
  std::vector<std::string> items;
  // Each successful Arg moves p past a group, so the loop ends at the first thing that is neither
  // blank, comment nor group. An empty group still adds an empty item, which keeps the places of
  // the others.
  size_t p = 0;
  while (std::optional<std::string> item = Arg(s, &p)) items.push_back(std::move(*item));
  return items;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again and the loop ends. from must not be empty, since an empty text is found at
// every position.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

// biber's name punctuation as the standard definitions print it: spaces that TeX
// breaks reluctantly, and ties between initials.
std::string NameText(std::string s) {
  // With the replacements below, D\bibinitperiod\bibinitdelim E\bibinitperiod becomes first
  // D.\bibinitdelim E. and then D.~E. with a tie between the initials.
  s = ReplaceAll(s, "\\bibinithyphendelim", ".-");
  s = ReplaceAll(s, "\\bibinitperiod", ".");
  // The form with the blank goes first. In TeX that blank ends the command's name and is not
  // printed, so replacing the bare command first would leave a tie followed by a stray space.
  s = ReplaceAll(s, "\\bibinitdelim ", "~");
  s = ReplaceAll(s, "\\bibinitdelim", "~");
  for (const char* d :
       {"\\bibnamedelima", "\\bibnamedelimb", "\\bibnamedelimc", "\\bibnamedelimd", "\\bibnamedelimi"}) {
    // A blank after the command is swallowed before the command itself turns into one.
    // Jean\bibnamedelima Paul thus becomes Jean Paul with a single space, whether or not the data
    // had a blank there.
    s = ReplaceAll(s, std::string(d) + " ", d);
    s = ReplaceAll(s, d, " ");
  }
  return s;
}

// "family={Knuth}, given={Donald}" -> the value of one part.
std::string Part(const std::string& parts, const std::string& name) {
  // The search text includes ={, so family does not match familyi={...}. A rejected match is left
  // by at++, and the search goes on from the next character.
  for (size_t at = 0; (at = parts.find(name + "={", at)) != std::string::npos; at++) {
    // The name must stand at the start or after a blank, a comma or a brace. Otherwise the tail of
    // a longer key, or of a word in a value, would pass for the part.
    if (at && !(IsBlank(parts[at - 1]) || parts[at - 1] == ',' || parts[at - 1] == '{')) continue;
    // This is the index of the opening brace, behind the name and the equals sign. For
    // family={Knuth} at 0 it is 7, the close is 13, and substr(8, 5) gives Knuth.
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
  // The rows are applied from top to bottom, and each command with a trailing blank stands before
  // its bare form, so that the blank goes with the command: 12\bibrangedash 15 becomes 12--15 and
  // not 12-- 15. A new row of that kind has to keep this order.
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
    // The command's name with its backslash is 11 characters long, so this is the index of its
    // opening brace.
    size_t open = at + 11;
    size_t close = GroupClose(s, open);
    if (close == std::string::npos) break;
    // The group keeps its braces, so \mkbibquote{x} becomes ``{x}''.
    s = s.substr(0, at) + "``" + s.substr(open, close - open + 1) + "''" + s.substr(close + 1);
    // The scan moves past the two opening marks and no further, so a \mkbibquote inside the quoted
    // text is found and converted on a later round.
    at += 2;
  }
  return s;
}

// "un=1,uniquepart=given,hash=..." -> the number of one option, 0 when absent.
int NumberOption(const std::string& options, const std::string& name) {
  for (const std::string& o : SplitAt(options, ',')) {
    // Blanks around the item go first, because the name is compared at the item's very start. That
    // anchoring, with the equals sign, keeps un from matching uniquepart=given: in
    // un=1,uniquepart=given it yields 1. A value that is not a number also gives 0.
    std::string item = *strdup_noblanks(o);
    if (item.rfind(name + "=", 0) == 0) return std::atoi(item.c_str() + name.size() + 1);
  }
  return 0;
}

// Reads the commands between an entry's header and its \endentry into e, going from backslash to
// backslash. The arguments of a known command are consumed whole, so a command inside a title is
// not mistaken for data. An unknown command is passed by its name alone, and the scan goes on
// inside whatever follows it.
void ReadEntryBody(const std::string& body, BblEntry* e) {
  for (size_t at = 0; at < body.size();) {
    size_t cmd = body.find('\\', at);
    if (cmd == std::string::npos) break;
    size_t p = cmd + 1;
    while (p < body.size() && std::isalpha(static_cast<unsigned char>(body[p]))) p++;
    std::string name = body.substr(cmd + 1, p - cmd - 1);
    // Set before the arguments are read. A branch that gives up with continue therefore resumes
    // right behind the command's name, and since at has passed the backslash the loop gets on with
    // every round.
    at = p;
    // \strng and \range have the same two arguments as \field. They are read to get past them, but
    // their values are not kept.
    if (name == "field" || name == "strng" || name == "range") {
      std::optional<std::string> key = Arg(body, &p);
      std::optional<std::string> value = key ? Arg(body, &p) : std::nullopt;
      // emplace keeps the first value when a field comes twice, whereas verbs further down takes
      // the last.
      if (value && name == "field") e->fields.emplace(*key, DataText(*value));
      at = p;
    } else if (name == "name") {
      // \name{role}{count}{options}{{{hash=...}{family={...}, given={...}}}...}
      std::optional<std::string> role = Arg(body, &p);
      // Each argument is read only if the one before it was there, so a damaged command ends in an
      // empty items and is skipped without leaving half a list behind.
      std::optional<std::string> count = role ? Arg(body, &p) : std::nullopt;
      std::optional<std::string> options = count ? Arg(body, &p) : std::nullopt;
      std::optional<std::string> items = options ? Arg(body, &p) : std::nullopt;
      if (!items) continue;
      at = p;
      BblNameList& list = e->names[*role];
      // ul is the number of names needed to tell this list from others; CiteNames works with it.
      list.uniquelist = NumberOption(*options, "ul");
      for (const std::string& item : Items(*items)) {
        size_t r = 0;
        // An item is itself two groups, the name's options and its parts. Both are read from the
        // same cursor r, so the options have to be taken first even where they are not needed.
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
        // un steers the short form in Names: 0 prints the family name alone, 1 puts the initials
        // before it, and 2 or more the full given name.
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
        // The flag's name without its first four letters is the role: moreauthor gives author.
        std::string role = flag->substr(4);
        if (e->names.count(role)) e->names[role].more = true;
        // List looks in this set to learn whether a literal list, say of publishers, ended in
        // others.
        e->more_lists.insert(role);
      }
      at = p;
    } else if (name == "inset") {
      if (std::optional<std::string> set = Arg(body, &p)) e->inset = *strdup_noblanks(*set);
      at = p;
    } else if (name == "set") {
      if (std::optional<std::string> members = Arg(body, &p))
        for (const std::string& m : SplitAt(*members, ','))
          if (!m.empty()) e->set_members.push_back(*strdup_noblanks(m));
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
      // What lies between here and \endverb is raw text in which braces and backslashes need not
      // balance, so it is cut out by searching for the end mark and not with Arg.
      size_t end = body.find("\\endverb", p);
      if (end == std::string::npos) break;
      std::string value;
      size_t line = p;
      while (line < end) {
        // \endverb does not contain \verb with its backslash, so the search cannot stop on the end
        // mark. The test against end keeps it from running into the next \verb of the entry.
        size_t v = body.find("\\verb", line);
        if (v == std::string::npos || v >= end) break;
        size_t start = v + 5;
        if (start < body.size() && body[start] == ' ') start++;
        size_t eol = body.find('\n', start);
        // A value whose last line is not closed by a newline ends at \endverb at the latest.
        if (eol == std::string::npos || eol > end) eol = end;
        // Several \verb lines are joined with nothing between them, so a long address broken over
        // lines comes out whole.
        value += body.substr(start, eol - start);
        line = eol;
      }
      while (!value.empty() && IsBlank(value.back())) value.pop_back();
      e->verbs[*key] = value;
      // Eight characters is the length of \endverb. Jumping behind it keeps the backslashes in the
      // value from being read as commands.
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
    {"shorthands", "Abbreviations", "Abkürzungen"},
};

// Callers index this with month - 1 and must have checked that the month lies between 1 and 12.
// The names that are written in full have no point and so need no \@.
const char* kMonthsEnglish[] = {"Jan.\\@", "Feb.\\@", "Mar.\\@",  "Apr.\\@", "May",     "June",
                                "July",    "Aug.\\@", "Sept.\\@", "Oct.\\@", "Nov.\\@", "Dec.\\@"};
const char* kMonthsGerman[] = {"Jan.\\@", "Feb.\\@", "März",    "Apr.\\@", "Mai",     "Juni",
                               "Juli",    "Aug.\\@", "Sep.\\@", "Okt.\\@", "Nov.\\@", "Dez.\\@"};

// Looks at the first byte and no further, so an empty text, or one that begins with a command, a
// brace or a digit, comes back unchanged.
std::string Capitalise(std::string s) {
  if (!s.empty() && std::islower(static_cast<unsigned char>(s[0]))) s[0] = static_cast<char>(std::toupper(s[0]));
  return s;
}

// ---------------------------------------------------------------- the punctuation buffer

class Units {
 public:
  // Writes text (nothing when empty) after the punctuation that is waiting.
  void Print(const std::string& text) {
    // Noted before the early return, because SetUnitStar asks about the latest Print, an empty one
    // included. An empty text leaves pending_ as it was, so the punctuation goes on waiting for
    // the next field that has something to say.
    last_printed_ = !text.empty();
    if (text.empty()) return;
    if (!out_.empty()) {
      std::string p = pending_;
      // American punctuation: a comma or full stop goes inside the closing quote.
      if (american_ && !p.empty() && (p[0] == ',' || p[0] == '.') && EndsWithQuote()) {
        // The mark is put before the two closing quote characters, and the rest of the punctuation
        // follows them: ``Title'' with a comma and a space waiting becomes ``Title,'' and then the
        // space.
        out_.insert(out_.size() - 2, 1, p[0]);
        p.erase(0, 1);
      }
      // A full stop after an abbreviation's point, or after ? and !, is not doubled.
      char last = LastChar();
      // The point alone is dropped and the space after it stays. With ed.\@ written and a full
      // stop and a space waiting, only the space is added.
      if (!p.empty() && p[0] == '.' && (last == '.' || last == '?' || last == '!')) p.erase(0, 1);
      out_ += p;
    }
    pending_.clear();
    out_ += text;
  }
  void NewUnit() { SetUnit(". "); }
  // A later call replaces what an earlier one left waiting, so of several units with nothing
  // printed between them the last decides. At the start of an entry nothing is stored, so an entry
  // cannot begin with punctuation.
  void SetUnit(const std::string& punct) {
    if (!out_.empty()) pending_ = punct;
  }
  // \setunit*: only when the last field printed something.
  void SetUnitStar(const std::string& punct) {
    // When the last field was empty, the older punctuation stays in force. In SeriesNumber a
    // missing series leaves the full stop waiting for the number, where SetUnit would have
    // replaced it with a space.
    if (last_printed_) pending_ = punct;
  }
  // Whether the next text begins a sentence (its bibliography word is capitalised).
  bool SentenceStart() const { return out_.empty() || (!pending_.empty() && pending_[0] == '.'); }
  // Closes the entry with a full stop unless it already ends in a point, a question mark or an
  // exclamation mark. Punctuation that still waits is left out, since no text follows it. An empty
  // entry stays empty.
  std::string Finish() {
    if (american_ && EndsWithQuote()) {
      // The character before the closing quotes decides here, as LastChar would see the quote
      // itself. ``Title'' becomes ``Title.'' while ``Why?'' stays as it is.
      char before = out_.size() > 2 ? out_[out_.size() - 3] : '\0';
      if (before != '.' && before != '?' && before != '!') out_.insert(out_.size() - 2, 1, '.');
      return out_;
    }
    if (!out_.empty()) {
      char last = LastChar();
      if (last != '.' && last != '?' && last != '!') out_ += ".";
    }
    return out_;
  }
  bool Empty() const { return out_.empty(); }
  void SetAmerican(bool on) { american_ = on; }
  const std::string& Text() const { return out_; }
  // Drops the punctuation that waits (a unit that ends the block without a mark).
  void ClearUnit() { pending_.clear(); }

 private:
  bool EndsWithQuote() const { return out_.size() >= 2 && out_.compare(out_.size() - 2, 2, "''") == 0; }
  // The last character that shows, behind closing braces, quotes' markup and \@.
  char LastChar() const {
    // Both endings are stripped in turn until neither is left, because they can nest: from
    // \emph{Vol.\@} the brace goes first, then \@, and the point is found.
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
  // out_ is the text so far, and pending_ the punctuation that Print will write before the next
  // text. Keeping them apart is what lets a field be missing without leaving a comma.
  std::string out_, pending_;
  bool last_printed_ = false;
  bool american_ = false;
};

// ---------------------------------------------------------------- fields

std::string Field(const BblEntry& e, const std::string& name) {
  // A missing field and an empty one both give an empty string, which Units::Print ignores, so the
  // drivers can pass the result on without a test.
  auto it = e.fields.find(name);
  return it == e.fields.end() ? std::string() : it->second;
}
// True for a field that is present but empty as well, unlike a test of Field's result.
bool Has(const BblEntry& e, const std::string& name) { return e.fields.count(name) != 0; }

std::string List(const BblEntry& e, const std::string& name, const BiblatexSettings& s) {
  auto it = e.lists.find(name);
  if (it == e.lists.end()) return "";
  std::string out;
  const std::vector<std::string>& items = it->second;
  for (size_t i = 0; i < items.size(); i++) {
    // The last item is joined with the word for and, the earlier ones with commas, and no serial
    // comma is set: A, B and C. Two items give A and B.
    if (i) out += i + 1 == items.size() ? " " + BibString("and", s) + " " : ", ";
    out += items[i];
  }
  if (e.more_lists.count(name)) out += " " + BibString("andothers", s);
  return out;
}

bool IsNumber(const std::string& s) {
  // An empty text, a sign, a blank or a letter makes the answer false, so callers can hand a text
  // that passes to atoi and get a value that means something.
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Tests the letters and not their order, so a word such as civil passes too.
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
  // Numbers ending in 11, 12 or 13 keep th. 112 % 100 is 12 and falls in the excluded range,
  // giving 112th, while 21 goes on to the last digit and gives 21st.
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
  // A missing month, or one that is not a number, becomes 0 and falls through to the year alone. A
  // day without a usable month is not printed.
  int month = std::atoi(Field(e, prefix + "month").c_str());
  std::string day = Field(e, prefix + "day");
  std::string text;
  // English gives May~4, 2020 and German 4.~Mai 2020; the tie keeps the day with its month.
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
  // An end year equal to the first adds nothing, so a conference within one year shows that year
  // once. Otherwise the result is 2019--2020; the end's month and day do not appear.
  if (!endyear.empty() && endyear != year) text += "--" + endyear;
  return text;
}

// The visit date of a URL, in the short numeric form: 05/04/2020, 04.05.2020.
std::string UrlDate(const BblEntry& e, const BiblatexSettings& s) {
  std::string year = Field(e, "urlyear");
  if (year.empty()) return "";
  // Pads one digit to two, 5 to 05. An empty value stays empty, which the tests below rely on.
  auto two = [](const std::string& v) { return v.size() == 1 ? "0" + v : v; };
  std::string month = two(Field(e, "urlmonth")), day = two(Field(e, "urlday"));
  // Without a month the day would have nothing to stand beside, so the year is given alone.
  if (month.empty()) return year;
  if (s.german) return (day.empty() ? "" : day + ".") + month + "." + year;
  return month + "/" + (day.empty() ? "" : day + "/") + year;
}

std::string Range(const std::string& pages) {
  // A run of hyphens of whatever length becomes one en dash: 12-15, 12--15 and 12---15 all give
  // 12--15. Every other character is copied.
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
  // A comma counts as well, since 3, 7 names more than one page and takes the plural word.
  return pages.find('-') != std::string::npos || pages.find(',') != std::string::npos ||
         pages.find("\\textendash") != std::string::npos;
}

std::string PagesText(const std::string& pages, const BiblatexSettings& s) {
  if (pages.empty()) return "";
  // The raw text decides between singular and plural, and Range then evens out its hyphens: 12-15
  // gives pp.\@~12--15 and 12 gives p.\@~12.
  return BibString(IsRange(pages) ? "pages" : "page", s) + "~" + Range(pages);
}

// ---------------------------------------------------------------- names

std::string GivenOf(const BblName& n, const BiblatexSettings& s) { return s.giveninits ? n.giveni : n.given; }

std::string GivenFamily(const BblName& n, const BiblatexSettings& s) {
  // The order is given name, prefix, family, suffix, as in Ludwig van Beethoven. Each part brings
  // its separator with it, so a missing one leaves no double space.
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
  // In the inverted form the prefix goes behind the given name, as in Beethoven, Ludwig van. It
  // also follows the family name after a comma when there is no given name.
  if (!n.prefix.empty()) given += (given.empty() ? "" : " ") + n.prefix;
  if (!given.empty()) out += ", " + given;
  return out;
}

// FirstInverted turns round the first name of a list and leaves the others in reading order.
// FamilyOnly is the form for citations, and adds a given name or initials where uniquename asks
// for them.
enum class NameForm { GivenFamily, FirstInverted, FamilyOnly, AllInverted };

// A name list with "et al." after min names where the list is longer than max.
std::string Names(const BblNameList& list, NameForm form, int max, int min, const BiblatexSettings& s) {
  size_t n = list.names.size();
  // Two things cut a list: more names than max, or data that ended in others. In the second case
  // all the names the data has are shown, followed by et al.
  bool cut = list.more || static_cast<int>(n) > max;
  // At least one name is shown even if min is 0 or less. With max 3, min 1 and five names, shown
  // is 1 and the result is the first name and et al.
  size_t shown = static_cast<int>(n) > max ? static_cast<size_t>(std::max(min, 1)) : n;
  // The caller's min may be larger than the list, and the loop below indexes names up to shown.
  if (shown > n) shown = n;
  std::string out;
  for (size_t i = 0; i < shown; i++) {
    const BblName& name = list.names[i];
    if (i) {
      // In a cut list no name counts as the last one, so it reads A, B et al. and not A and B et
      // al.
      bool final = i + 1 == shown && !cut;
      // English writes the serial comma before the last of three or more.
      if (final)
        out += ((shown > 2 || form == NameForm::AllInverted) && !s.german ? ", " : " ") + BibString("and", s) + " ";
      else
        out += ", ";
    }
    switch (form) {
      case NameForm::GivenFamily: out += GivenFamily(name, s); break;
      case NameForm::FirstInverted: out += i == 0 ? FamilyGiven(name, s) : GivenFamily(name, s); break;
      case NameForm::AllInverted: out += FamilyGiven(name, s); break;
      case NameForm::FamilyOnly:
        // uniquename: the initials or the given name where the family name is shared.
        if (name.uniquename == 1 && !name.giveni.empty()) out += name.giveni + " ";
        if (name.uniquename >= 2 && !name.given.empty()) out += name.given + " ";
        out += (name.prefix.empty() ? "" : name.prefix + " ") + name.family;
        break;
    }
  }
  // ieee sets a comma before "et al." after two names or more.
  if (cut && shown) out += (shown > 1 && s.layout == BibLayout::Ieee ? ", " : " ") + BibString("andothers", s);
  return out;
}

// A missing list and an empty one both give nullptr, so one test is enough for callers, and a list
// they do get has a first name. The pointer leads into e and holds as long as the entry's name
// lists are not changed.
const BblNameList* NameList(const BblEntry& e, const std::string& role) {
  auto it = e.names.find(role);
  return it == e.names.end() || it->second.names.empty() ? nullptr : &it->second;
}

// The entry's own options (maxbibnames=...) over the document's.
BiblatexSettings EntrySettings(const BblEntry& e, const BiblatexSettings& s) {
  if (e.options.empty()) return s;
  // The options are applied to a copy, so one entry's maxbibnames does not spread to the entries
  // after it.
  BiblatexSettings local = s;
  std::string list;
  // The pairs are written back as k=v,k=v so that ApplyBiblatexOptions reads them by the same
  // rules as the document's. It ignores keys it does not know, such as skiplab, and it also brings
  // the minimum down if the entry lowers the maximum.
  for (const auto& [k, v] : e.options) list += (list.empty() ? "" : ",") + k + "=" + v;
  ApplyBiblatexOptions(list, &local);
  return local;
}

// ---------------------------------------------------------------- titles

bool QuotedTitle(const std::string& type) {
  // Run's drivers pass the reduced type, CiteTitle the entry's own, so kindred types such as
  // bookinbook must stand here beside inbook. A type that is not listed gets an emphasised title.
  for (const char* t : {"article", "inbook", "incollection", "inproceedings", "patent", "thesis", "unpublished",
                        "suppbook", "suppcollection", "inreference", "bookinbook", "review", "suppperiodical"})
    if (type == t) return true;
  return false;
}

std::string JoinTitle(const std::string& title, const std::string& subtitle) {
  if (subtitle.empty()) return title;
  if (title.empty()) return subtitle;
  std::string t = title;
  // A title that ends in its own mark takes a space and no further point: Why? A Study. Both texts
  // are known not to be empty here, so back() is valid.
  char last = t.back();
  return t + (last == '?' || last == '!' || last == '.' ? " " : ". ") + subtitle;
}

// biblatex's parentheses alternate with brackets when they nest.
std::string Parens(const std::string& s, const BiblatexSettings& settings) {
  return settings.in_parens ? "[" + s + "]" : "(" + s + ")";
}

// An empty text has to stay empty. \emph{} would count as printed and draw the waiting punctuation
// into the entry.
std::string Emph(const std::string& s) { return s.empty() ? s : "\\emph{" + s + "}"; }
// Quotation marks around a text; the double marks inside it become single ones, as
// quotes nest.
std::string Quote(const std::string& s) {
  if (s.empty()) return s;
  std::string inner = ReplaceAll(ReplaceAll(s, "``", "`"), "''", "'");
  return "``" + inner + "''";
}

// A title in sentence case, as \MakeSentenceCase writes it: the first letter a
// capital, the others small, except in a braced group (a name the data protects) and
// in command names.
std::string SentenceCase(const std::string& s) {
  // first is true until the title's first letter has gone by, protect counts the open groups that
  // shield their letters, and after_command tells whether a brace that follows opens a command's
  // argument.
  std::string out;
  bool first = true, after_command = false;
  int protect = 0;
  std::vector<bool> groups;  // whether each open group protects its letters
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\\') {
      out += s[i];
      if (i + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[i + 1]))) {
        while (i + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[i + 1]))) out += s[++i];
        // The brace after a command holds its argument and does not protect: the letters in
        // \emph{Big Title} are changed, those in {NASA} are not.
        after_command = true;
      } else if (i + 1 < s.size()) {
        // An escape such as \& is copied together with its character, so an escaped brace does not
        // open or close a group.
        out += s[++i];
      }
      continue;
    }
    if (c == '{') {
      groups.push_back(!after_command);
      if (!after_command) protect++;
      after_command = false;
      out += s[i];
      continue;
    }
    if (c == '}') {
      // A closing brace without an opening one is copied and otherwise ignored, so the stack is
      // not popped when empty.
      if (!groups.empty()) {
        if (groups.back()) protect--;
        groups.pop_back();
      }
      out += s[i];
      continue;
    }
    // Any other character, a blank included, ends the link between a command and a brace, so the
    // group in \LaTeX {X} protects its letters.
    after_command = false;
    if (std::isalpha(c) && !protect) {
      out += static_cast<char>(first ? std::toupper(c) : std::tolower(c));
      first = false;
      continue;
    }
    // A protected letter or a byte outside ASCII uses up the capital too: {NASA} Report becomes
    // {NASA} report. Digits and punctuation do not, so in 3 Ways the W stays large.
    if (std::isalpha(c) || c >= 0x80) first = false;
    out += s[i];
  }
  return out;
}

// Title and subtitle with the style's delimiter, each in sentence case on request.
std::string StyledTitle(const std::string& title, const std::string& subtitle, bool sentence, const char* delim) {
  // The subtitle goes through SentenceCase separately, so its own first letter is a capital. Deep
  // Learning and A Survey with a colon as the delimiter give Deep learning: A survey.
  std::string t = sentence ? SentenceCase(title) : title;
  std::string st = sentence ? SentenceCase(subtitle) : subtitle;
  if (st.empty()) return t;
  if (t.empty()) return st;
  char last = t.back();
  if (last == '?' || last == '!' || last == '.') return t + " " + st;
  return t + delim + st;
}

// The month names the styles with their own layout print.
const char* kMonthsIeee[] = {"Jan.\\@", "Feb.\\@", "Mar.\\@", "Apr.\\@", "May",     "Jun.\\@",
                             "Jul.\\@", "Aug.\\@", "Sep.\\@", "Oct.\\@", "Nov.\\@", "Dec.\\@"};
const char* kMonthsLong[] = {"January", "February", "March",     "April",   "May",      "June",
                             "July",    "August",   "September", "October", "November", "December"};

// A date as Month~day, year with the given month names.
std::string MonthDayYear(const BblEntry& e, const std::string& prefix, const char* const* months) {
  // Works like the English branch of DateText but takes its month names from the caller, whose
  // array must hold twelve of them. An end year is not printed.
  std::string year = Field(e, prefix + "year");
  if (year.empty()) return "";
  int month = std::atoi(Field(e, prefix + "month").c_str());
  std::string day = Field(e, prefix + "day");
  if (month < 1 || month > 12) return year;
  return std::string(months[month - 1]) + (day.empty() ? "" : "~" + day + ",") + " " + year;
}

// APA's date: 1959a, June 12 (the year alone for a journal's article).
std::string ApaDateText(const BblEntry& e, bool with_month) {
  std::string year = Field(e, "year");
  std::string extra = Field(e, "extradate");
  // The number of the entry among those that share names and year becomes a letter: 1 gives a, 2
  // gives b. With no year the letter is set off by a hyphen, as in n.d.-b.
  std::string letter = extra.empty() ? "" : std::string(1, static_cast<char>('a' + std::atoi(extra.c_str()) - 1));
  if (year.empty()) return "n.d." + std::string(letter.empty() ? "" : "-" + letter);
  std::string out = year + letter;
  int month = std::atoi(Field(e, "month").c_str());
  if (with_month && month >= 1 && month <= 12) {
    out += std::string(", ") + kMonthsLong[month - 1];
    if (Has(e, "day")) out += " " + Field(e, "day");
  }
  return out;
}

// Digits in groups of three, with thin spaces: 2\,292\,387.
std::string GroupedDigits(const std::string& n) {
  // Numbers of up to four digits stay together, and a text with anything but digits in it, a
  // patent number with a country code for instance, is returned untouched.
  if (!IsNumber(n) || n.size() <= 4) return n;
  std::string out;
  for (size_t i = 0; i < n.size(); i++) {
    // The distance to the end decides: with seven digits it is divisible by three at i = 1 and i =
    // 4, which gives 2\,292\,387. The test of i prevents a leading space.
    if (i && (n.size() - i) % 3 == 0) out += "\\,";
    out += n[i];
  }
  return out;
}

// ---------------------------------------------------------------- the drivers

class Driver {
 public:
  // The entry and the previous one are held by reference and pointer and must outlive the driver,
  // while the settings are a copy with the entry's own options applied. A driver serves for one
  // Run, since its buffer and its flags are not reset.
  Driver(const BblEntry& e, const BiblatexSettings& s, EntryForm form, const BblEntry* previous)
      : e_(e), s_(EntrySettings(e, s)), form_(form), previous_(previous) {}

  std::string Run() {
    const std::string& t = e_.type;
    std::string type = t;
    // The kindred types are reduced to the few the drivers know. e_.type keeps the original name,
    // which TypeText still needs to tell a doctoral thesis from a master's.
    if (type == "mvbook" || type == "bookinbook" || type == "suppbook") type = type == "mvbook" ? "book" : "inbook";
    if (type == "mvcollection" || type == "reference" || type == "mvreference") type = "collection";
    if (type == "suppcollection" || type == "inreference") type = "incollection";
    if (type == "mvproceedings") type = "proceedings";
    if (type == "review" || type == "suppperiodical") type = "article";
    if (type == "techreport") type = "report";
    if (type == "phdthesis" || type == "mastersthesis") type = "thesis";
    if (type == "www") type = "online";
    // The layouts with an order of their own leave here. Everything below is the standard styles'
    // order.
    if (s_.layout == BibLayout::Ieee) return RunIeee(type);
    if (s_.layout == BibLayout::Apa) return RunApa(type);
    if (s_.layout == BibLayout::AcmNumeric || s_.layout == BibLayout::AcmAuthorYear) return RunAcm(type);

    // For these types an editor or translator may take the author's place. Other types that reach
    // the last branch have their editor printed later, by ByEditor.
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
      // Replaces the full stop left by the units before, so the pages follow the volume and date
      // after a comma. The same comma is used after a note.
      u_.SetUnit(", ");
      u_.Print(PagesText(Field(e_, "pages"), s_));
      u_.NewUnit();
      if (s_.isbn) u_.Print(Acronym("issn", Field(e_, "issn")));
    } else if (type == "book" || type == "collection" || type == "inbook" || type == "incollection" ||
               type == "inproceedings" || type == "proceedings") {
      bool in = type == "inbook" || type == "incollection" || type == "inproceedings";
      if (in) {
        In();
        std::string book = JoinTitle(Field(e_, "booktitle"), Field(e_, "booksubtitle"));
        // MainTitle prints the book's title itself when there is a main title. When it returns
        // false it has printed nothing, and the book's title is still to be written.
        if (!MainTitle(book)) u_.Print(Emph(book));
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
      // MainTitle may have set the volume before the title already, and then it must not come
      // again here.
      if (!Field(e_, "volume").empty() && !volume_done_)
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
      // The number follows its type after a space. If no type was printed, the full stop from
      // before stays in place and the number starts a unit of its own.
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
    // The standard layout ends every type alike: identifiers and address, then the addendum, then
    // the state of publication.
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
    // A bibliography sorted by family name leads with it. An entry printed in another form, as in
    // a full citation, keeps all names in reading order.
    return form_ == EntryForm::Bibliography && s_.inverted_first ? NameForm::FirstInverted : NameForm::GivenFamily;
  }

  std::string BibNames(const BblNameList& list) { return Names(list, BibForm(), s_.maxbibnames, s_.minbibnames, s_); }

  // The dash for an author list the entry before began with as well.
  bool Repeated(const std::string& role) const {
    if (!s_.dashed || form_ != EntryForm::Bibliography || !previous_) return false;
    const BblNameList* a = NameList(e_, role);
    const BblNameList* b = NameList(*previous_, role);
    // Lists of different length, or of which just one ended in others, do not count as the same
    // authors even if the names they have agree.
    if (!a || !b || a->names.size() != b->names.size() || a->more != b->more) return false;
    for (size_t i = 0; i < a->names.size(); i++)
      if (a->names[i].family != b->names[i].family || a->names[i].given != b->names[i].given) return false;
    return true;
  }

  void PrintNames(const std::string& role, const std::string& suffix) {
    const BblNameList* list = NameList(e_, role);
    if (!list) return;
    // The suffix, such as the word for editors, is part of the same text, so it is printed behind
    // the dash too and no waiting punctuation can get between them.
    if (Repeated(role))
      u_.Print("---" + suffix);
    else
      u_.Print(BibNames(*list) + suffix);
    names_done_ = true;
  }

  void LabelDate() {
    // Where the style sets the date after the names it is printed here, and Date and Journal then
    // leave it out by the same test.
    if (!DateAfterNames()) return;
    std::string date = DateText(e_, "", s_);
    std::string extra = Field(e_, "extradate");
    // The letter that tells apart works of the same authors and year, added inside the
    // parentheses: 1984 with extradate 1 gives (1984a). A missing date is replaced by n.d.
    // afterwards and takes no letter.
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
      // Marks the editors as printed, so that ByEditor does not name them a second time after the
      // title.
      editor_done_ = true;
    }
    LabelDate();
  }

  void AuthorOrEditor(bool editor_too) {
    if (NameList(e_, "author")) {
      PrintNames("author", "");
    } else if (editor_too || e_.type == "manual") {
      // The fallbacks are tried in order, editor and then translator, and each sets its flag so
      // that ByEditor and ByTranslator later skip the one that stands in front.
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

  // The title of a multi-volume work and the volume before the volume's own title:
  // Main Title. Vol. 2: Title.
  bool MainTitle(const std::string& title) {
    std::string main = JoinTitle(Field(e_, "maintitle"), Field(e_, "mainsubtitle"));
    // Nothing has been printed yet at this point, which is what lets callers fall back on the
    // plain title.
    if (main.empty()) return false;
    u_.Print(Emph(main));
    u_.NewUnit();
    if (Has(e_, "volume")) {
      u_.Print(BibString("volume", s_, u_.SentenceStart()) + "~" + Field(e_, "volume") + Field(e_, "part"));
      // The colon ties the volume to its own title. Without a volume field the full stop from
      // NewUnit separates the two titles instead.
      u_.SetUnit(": ");
      volume_done_ = true;
    }
    u_.Print(Emph(title));
    return true;
  }

  void Title(const std::string& type) {
    std::string title = JoinTitle(Field(e_, "title"), Field(e_, "subtitle"));
    std::string addon = Field(e_, "titleaddon");
    // Without a title the addon is dropped as well.
    if (title.empty()) return;
    bool own_volume = type == "book" || type == "collection" || type == "proceedings";
    if (!(own_volume && MainTitle(title))) u_.Print(QuotedTitle(type) ? Quote(title) : Emph(title));
    if (!addon.empty()) {
      u_.NewUnit();
      u_.Print(addon);
    }
  }

  void In() {
    u_.Print(BibString("in", s_, u_.SentenceStart()) + ":");
    // A space replaces the usual full stop, so the journal or book follows the colon directly.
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
    // An article calls ByTranslator before the journal and again through ByEditor after it. The
    // flag makes the second call print nothing.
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
    // Volume 12 and number 3 are joined as 12.3. Without a volume the space set before it still
    // waits, so the number follows the journal's name after that space.
    u_.SetUnitStar(".");
    u_.Print(Field(e_, "number"));
    u_.SetUnit(", ");
    u_.Print(Field(e_, "eid"));
    u_.SetUnit(" ");
    std::string issue = Field(e_, "issue");
    std::string date = DateAfterNames() ? "" : DateText(e_, "", s_);
    // Issue and date share one pair of parentheses, as in (Spring 2020), with a space between them
    // only if both are there.
    std::string both = issue + (issue.empty() || date.empty() ? "" : " ") + date;
    if (!both.empty()) u_.Print(Parens(both, s_));
    u_.NewUnit();
  }

  std::string Edition() {
    std::string ed = Field(e_, "edition");
    if (ed.empty()) return "";
    // A bare number is made an ordinal, 2 to 2nd~ed.\@, while an edition given in words is printed
    // as the data has it.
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
    // The mark behind the place depends on what comes next: Berlin: Publisher, 2010 with a
    // publisher, Berlin, 2010 without. The starred units matter, because with neither place nor
    // publisher the full stop before the date has to stay.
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
    // The plain SetUnit acts even when the chapter is missing, so the pages follow the place and
    // date after a comma and do not begin a new sentence.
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
    // The entry's type field comes first; the name of the entry type helps out only where that
    // field is missing. A key from the word table is translated, and other text is returned as
    // written, without a capital.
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
    // The value read by \verb is preferred to the plain field.
    std::string doi_text = doi != e_.verbs.end() ? doi->second : Field(e_, "doi");
    if (s_.doi && !doi_text.empty()) u_.Print("{\\scshape doi}: \\url{" + doi_text + "}");
    u_.NewUnit();
    auto eprint = e_.verbs.find("eprint");
    std::string ep = eprint != e_.verbs.end() ? eprint->second : Field(e_, "eprint");
    if (s_.eprint && !ep.empty()) {
      std::string type = Field(e_, "eprinttype");
      std::string lower;
      // The archive's name is compared in small letters, so arXiv and arxiv are the same. An
      // archive not listed below is printed with the spelling the data gave it.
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
      // The visit date stands beside the address after a space. It is printed inside this branch,
      // so without an address it does not appear.
      u_.SetUnitStar(" ");
      if (!seen.empty()) u_.Print(Parens(BibString("urlseen", s_) + " " + seen, s_));
    }
  }

  // ---------------------------------------------------------------- ieee

  std::string EditorsWord(const BblNameList& list, bool capital) {
    std::string w = BibString(list.names.size() > 1 ? "editors" : "editor", s_, capital);
    return w;
  }

  // Location: Publisher, Date
  void IeeePublication(const std::string& who, bool with_date) {
    std::string loc = List(e_, "location", s_), pub = who.empty() ? "" : List(e_, who, s_);
    // Place and publisher are joined into one text, so the colon between them does not pass
    // through the buffer and a missing half takes the colon with it.
    u_.Print(loc.empty() ? pub : pub.empty() ? loc : loc + ": " + pub);
    u_.SetUnit(", ");
    if (with_date) u_.Print(MonthDayYear(e_, "", kMonthsIeee));
    u_.SetUnit(", ");
  }

  std::string RunIeee(const std::string& type) {
    // Must come before the first quoted title: from here on, commas and full stops go inside the
    // closing quotes.
    u_.SetAmerican(true);
    PrintNames("author", "");
    // For a part of a book the editors belong to the book and are named behind its title, so they
    // do not take the missing author's place here.
    if (!names_done_ && type != "inbook" && type != "incollection" && type != "inproceedings")
      if (const BblNameList* ed = NameList(e_, "editor")) {
        PrintNames("editor", ", " + EditorsWord(*ed, true));
        editor_done_ = true;
      }
    bool book_like = type == "book" || type == "collection" || type == "proceedings";
    bool italic = book_like || type == "misc" || type == "manual";
    u_.SetUnit(type == "online" ? ". " : ", ");
    // Books and collections keep the capitals of the data, and the other types are set in sentence
    // case. A subtitle follows after a comma.
    std::string title = StyledTitle(Field(e_, "title"), Field(e_, "subtitle"), !book_like, ", ");
    u_.Print(italic ? Emph(title) : Quote(title));
    u_.SetUnit(", ");
    std::string date = MonthDayYear(e_, "", kMonthsIeee);
    if (type == "article") {
      u_.Print(Emph(JoinTitle(Field(e_, "journaltitle"), Field(e_, "journalsubtitle"))));
      u_.SetUnit(", ");
      // The word and its value are one text, so the field has to be tested first; otherwise the
      // word alone would be printed.
      if (Has(e_, "volume")) u_.Print(BibString("volume", s_) + "~" + Field(e_, "volume"));
      u_.SetUnit(", ");
      if (Has(e_, "number")) u_.Print(BibString("number", s_) + "~" + Field(e_, "number"));
      u_.SetUnit(", ");
      u_.Print(PagesText(Field(e_, "pages"), s_));
      u_.SetUnit(", ");
      u_.Print(date);
      u_.SetUnit(", ");
      u_.Print(Field(e_, "note"));
      u_.SetUnit(", ");
      if (s_.isbn) u_.Print(Acronym("issn", Field(e_, "issn")));
    } else if (book_like) {
      std::string series = Field(e_, "series");
      if (!series.empty()) {
        // The series in parentheses belongs to the title and follows it after a space, in place of
        // the comma set above.
        u_.SetUnit(" ");
        u_.Print(Parens(series + (Has(e_, "number") ? " " + Field(e_, "number") : ""), s_));
      }
      u_.SetUnit(", ");
      u_.Print(Edition());
      u_.SetUnit(", ");
      if (!editor_done_)
        if (const BblNameList* ed = NameList(e_, "editor")) {
          u_.Print(BibString("byeditor", s_) + " " +
                   Names(*ed, NameForm::GivenFamily, s_.maxbibnames, s_.minbibnames, s_));
          u_.SetUnit(", ");
        }
      if (const BblNameList* tr = NameList(e_, "translator"))
        u_.Print(BibString("bytranslator", s_) + " " +
                 Names(*tr, NameForm::GivenFamily, s_.maxbibnames, s_.minbibnames, s_));
      u_.SetUnit(", ");
      u_.Print(Field(e_, "note"));
      u_.SetUnit(". ");
      IeeePublication("publisher", true);
      if (Has(e_, "volume")) u_.Print(BibString("volume", s_) + "~" + Field(e_, "volume"));
      u_.SetUnit(", ");
      u_.Print(PageTotal());
      u_.SetUnit(", ");
      if (s_.isbn) u_.Print(Acronym("isbn", Field(e_, "isbn")));
    } else if (type == "inbook" || type == "incollection" || type == "inproceedings") {
      std::string book = JoinTitle(Field(e_, "booktitle"), Field(e_, "booksubtitle"));
      if (!book.empty()) u_.Print(BibString("in", s_) + " " + Emph(book));
      u_.SetUnit(". ");
      if (const BblNameList* ed = NameList(e_, "editor")) {
        // With editors the full stop set just before gives way to a comma; without them the
        // publisher's part begins after the full stop.
        u_.SetUnit(", ");
        u_.Print(Names(*ed, NameForm::GivenFamily, s_.maxbibnames, s_.minbibnames, s_) + ", " + EditorsWord(*ed, true));
        u_.SetUnit(", ");
      }
      IeeePublication("publisher", true);
      u_.Print(PagesText(Field(e_, "pages"), s_));
    } else if (type == "report") {
      u_.Print(List(e_, "institution", s_));
      u_.SetUnit(", ");
      u_.Print(List(e_, "location", s_));
      u_.SetUnit(", ");
      std::string t = Field(e_, "type");
      std::string word = t == "techreport" || t.empty() ? "Tech.~Rep." : TypeText(true);
      u_.Print(word + (Has(e_, "number") ? " " + Field(e_, "number") : ""));
      u_.SetUnit(", ");
      u_.Print(date);
    } else if (type == "thesis") {
      std::string t = Field(e_, "type");
      if (t.empty() && e_.type == "phdthesis") t = "phdthesis";
      if (t.empty() && e_.type == "mastersthesis") t = "mathesis";
      // The two common kinds of thesis have wordings of their own in this layout and bypass the
      // word table. Any other type text comes from TypeText.
      u_.Print(t == "phdthesis" ? "Ph.D. dissertation" : t == "mathesis" ? "M.S. thesis" : TypeText(true));
      u_.SetUnit(", ");
      u_.Print(List(e_, "institution", s_));
      u_.SetUnit(", ");
      IeeePublication("", true);
    } else if (type == "online") {
      u_.SetUnit(". ");
      if (!date.empty()) u_.Print(Parens(date, s_));
      u_.SetUnit(", ");
    } else if (type == "patent") {
      u_.Print(GroupedDigits(Field(e_, "number")));
      u_.SetUnit(", ");
      u_.Print(date);
    } else {
      // misc, manual and the rest
      u_.Print(Edition());
      u_.SetUnit(", ");
      u_.Print(Field(e_, "howpublished"));
      u_.SetUnit(", ");
      u_.Print(Field(e_, "note"));
      u_.SetUnit(", ");
      u_.Print(List(e_, "organization", s_));
      u_.SetUnit(", ");
      IeeePublication("publisher", true);
    }
    u_.SetUnit(". ");
    auto doi = e_.verbs.find("doi");
    if (s_.doi && doi != e_.verbs.end() && !doi->second.empty())
      u_.Print("{\\scshape doi}: \\url{" + doi->second + "}");
    u_.SetUnit(". ");
    PrintEprint();
    u_.SetUnit(type == "online" ? ", " : ". ");
    auto url = e_.verbs.find("url");
    if (s_.url && url != e_.verbs.end() && !url->second.empty()) {
      u_.Print("[Online]. Available: " + Url(url->second));
      std::string seen = UrlDate(e_, s_);
      u_.SetUnit(" ");
      if (!seen.empty()) u_.Print(Parens(BibString("urlseen", s_) + " " + seen, s_));
    }
    u_.SetUnit(", ");
    u_.Print(Field(e_, "addendum"));
    return u_.Finish();
  }

  void PrintEprint() {
    auto eprint = e_.verbs.find("eprint");
    std::string ep = eprint != e_.verbs.end() ? eprint->second : Field(e_, "eprint");
    // When nothing is printed the waiting punctuation stays as it was, so callers need no test of
    // their own.
    if (!s_.eprint || ep.empty()) return;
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

  // ---------------------------------------------------------------- ACM

  std::string RunAcm(const std::string& type) {
    bool ay = s_.layout == BibLayout::AcmAuthorYear;
    // The chapter of a book is printed under the book's author.
    bool names = type != "inbook";
    if (names) PrintNames("author", "");
    if (names && !names_done_ && (type == "collection" || type == "proceedings" || type == "book"))
      if (const BblNameList* ed = NameList(e_, "editor")) {
        PrintNames("editor", ", " + std::string(ed->names.size() > 1 ? "editors" : "editor"));
        editor_done_ = true;
      }
    u_.SetUnit(". ");
    std::string extra = Field(e_, "extradate");
    std::string letter = extra.empty() ? "" : std::string(1, static_cast<char>('a' + std::atoi(extra.c_str()) - 1));
    std::string date = DateText(e_, "", s_);
    // The author-year layout prints the date beside the names and uses n.d. for a missing one, but
    // prints no date here when nobody was named. The numbered layout prints the year regardless of
    // names.
    if (ay) {
      if (names_done_) u_.Print(date.empty() ? "n.d." : date + letter);
    } else {
      u_.Print(Field(e_, "year") + letter);
    }
    u_.NewUnit();
    bool quoted = ay && QuotedTitle(type);
    bool sentence = !ay && (type == "article" || type == "inbook" || type == "incollection" ||
                            type == "inproceedings" || type == "patent" || type == "online" || type == "misc");
    std::string title = StyledTitle(Field(e_, "title"), Field(e_, "subtitle"), sentence, ". ");
    // Titles come out in three ways: quoted in the author-year layout for the types QuotedTitle
    // lists, plain for numbered articles, parts of books and patents, and emphasised otherwise.
    bool plain = sentence && type != "online" && type != "misc";
    u_.Print(quoted ? Quote(title) : plain ? title : Emph(title));
    u_.NewUnit();
    auto in_book = [&]() {
      std::string book = JoinTitle(Field(e_, "booktitle"), Field(e_, "booksubtitle"));
      // Returning before NewUnit keeps a lone In from being printed for an entry without a book
      // title.
      if (book.empty()) return;
      if (type == "inbook")
        u_.Print(Emph(book));
      else
        u_.Print(std::string(ay ? "In: " : "In ") + Emph(book));
      u_.NewUnit();
    };
    auto editors = [&]() {
      if (editor_done_) return;
      const BblNameList* ed = NameList(e_, "editor");
      if (!ed) return;
      std::string list = Names(*ed, NameForm::GivenFamily, s_.maxbibnames, s_.minbibnames, s_);
      u_.Print(ay ? BibString("byeditor", s_, true) + " " + list
                  : list + ", " + (ed->names.size() > 1 ? "editors" : "editor"));
      u_.NewUnit();
    };
    // Publisher first and then the place, the reverse of PlaceDate. The comma may still be waiting
    // on return, so each caller sets the unit it wants next.
    auto publisher = [&](const std::string& who) {
      u_.Print(List(e_, who, s_));
      u_.SetUnit(", ");
      u_.Print(List(e_, "location", s_));
    };
    if (type == "article") {
      u_.Print(Emph(JoinTitle(Field(e_, "journaltitle"), Field(e_, "journalsubtitle"))));
      u_.SetUnit(", ");
      u_.Print(Field(e_, "volume"));
      u_.SetUnit(", ");
      u_.Print(Field(e_, "number"));
      u_.SetUnit(", ");
      if (!date.empty()) u_.Print(Parens(date, s_));
      u_.SetUnit(", ");
      // This layout gives page numbers without the word for pages, so Range is called directly and
      // not PagesText.
      u_.Print(Range(Field(e_, "pages")));
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
    } else if (type == "book" || type == "collection" || type == "proceedings") {
      if (const BblNameList* tr = NameList(e_, "translator"))
        u_.Print(BibString("bytranslator", s_, true) + " " +
                 Names(*tr, NameForm::GivenFamily, s_.maxbibnames, s_.minbibnames, s_));
      u_.NewUnit();
      editors();
      std::string ed = Edition();
      if (!ed.empty()) u_.Print(Parens(ed, s_));
      u_.NewUnit();
      std::string series = Field(e_, "series"), number = Field(e_, "number");
      if (!series.empty()) {
        if (number.empty())
          u_.Print(series);
        else
          u_.Print(ay ? series + " " + number : "Number " + number + " in " + series);
      }
      u_.NewUnit();
      if (Has(e_, "volume")) u_.Print(BibString("volume", s_, true) + "~" + Field(e_, "volume"));
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
      u_.NewUnit();
      publisher("publisher");
      u_.NewUnit();
      u_.Print(PageTotal());
      u_.NewUnit();
      if (s_.isbn) u_.Print(Acronym("isbn", Field(e_, "isbn")));
    } else if (type == "inbook" || type == "incollection" || type == "inproceedings") {
      in_book();
      editors();
      publisher("publisher");
      u_.SetUnit(", ");
      if (type == "inproceedings" && !date.empty()) u_.Print(Parens(date, s_));
      u_.SetUnit(", ");
      u_.Print(Range(Field(e_, "pages")));
    } else if (type == "report" || type == "thesis") {
      u_.Print(TypeText(true));
      u_.SetUnitStar(" ");
      if (type == "report") u_.Print(Field(e_, "number"));
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
      u_.NewUnit();
      publisher("institution");
    } else if (type == "patent") {
      if (!date.empty()) u_.Print(Parens(date, s_));
      u_.NewUnit();
      std::string location = List(e_, "location", s_);
      u_.Print("Patent No.~" + Field(e_, "number") + (location.empty() ? "" : " " + Parens(location, s_)));
    } else if (type == "manual") {
      std::string ed = Edition();
      if (!ed.empty()) u_.Print(Parens(ed, s_));
      u_.NewUnit();
      u_.Print(List(e_, "organization", s_));
      u_.NewUnit();
      u_.Print(List(e_, "publisher", s_));
      u_.NewUnit();
      u_.Print(List(e_, "location", s_));
    } else {
      // online, misc and the rest
      u_.Print(Field(e_, "howpublished"));
      u_.NewUnit();
      u_.Print(Field(e_, "note"));
      u_.NewUnit();
      u_.Print(List(e_, "organization", s_));
      u_.NewUnit();
      if (!date.empty()) u_.Print(Parens(date, s_));
    }
    u_.NewUnit();
    auto doi = e_.verbs.find("doi");
    if (s_.doi && doi != e_.verbs.end() && !doi->second.empty())
      u_.Print("{\\scshape doi}: \\url{" + doi->second + "}");
    u_.NewUnit();
    PrintEprint();
    u_.NewUnit();
    auto url = e_.verbs.find("url");
    if (s_.url && url != e_.verbs.end() && !url->second.empty()) {
      std::string seen = DateText(e_, "url", s_);
      u_.Print(seen.empty() ? Url(url->second) : "Retrieved " + seen + " from " + Url(url->second));
    }
    u_.NewUnit();
    u_.Print(Field(e_, "addendum"));
    return u_.Finish();
  }

  // ---------------------------------------------------------------- APA

  // Family, G., Family, G., & Family, G. (or G. Family & G. Family in an editor list).
  std::string ApaNames(const BblNameList& list, bool inverted) {
    size_t n = list.names.size();
    size_t max = static_cast<size_t>(std::max(s_.maxbibnames, 1));
    bool cut = list.more || n > max;
    // One place is kept for the last name: with a maximum of 20 and 25 names, 19 are shown, then
    // the ellipsis and the twenty-fifth. The inner maximum of 2 keeps at least one name in front
    // when the limit is 1.
    size_t shown = n > max ? std::max(max, static_cast<size_t>(2)) - 1 : n;
    std::string out;
    for (size_t i = 0; i < shown; i++) {
      const BblName& name = list.names[i];
      if (i) {
        bool final = i + 1 == shown && !cut;
        // Inverted names contain commas themselves, so the ampersand is preceded by a comma even
        // between two names. In reading order two names are joined by the ampersand alone.
        if (inverted)
          out += final ? ", \\& " : ", ";
        else
          out += final ? (shown > 2 ? ", \\& " : " \\& ") : ", ";
      }
      out += inverted ? FamilyGiven(name, s_) : GivenFamily(name, s_);
    }
    // More than the count: one name fewer than it (nineteen of twenty), an ellipsis
    // and the last name.
    if (cut && shown) {
      out += ", . . .";
      // If the data ended in others, the real last name is unknown, so the ellipsis stands without
      // a name behind it.
      if (n > shown && !list.more)
        out += " " + (inverted ? FamilyGiven(list.names.back(), s_) : GivenFamily(list.names.back(), s_));
    }
    return out;
  }

  std::string ApaDate(const std::string& type) { return ApaDateText(e_, type != "article"); }

  std::string RunApa(const std::string& type) {
    const BblNameList* authors = NameList(e_, "author");
    const BblNameList* eds = NameList(e_, "editor");
    if (authors) {
      u_.Print(ApaNames(*authors, true));
    } else if (eds && type != "inbook" && type != "incollection" && type != "inproceedings") {
      u_.Print(ApaNames(*eds, true) + " " + Parens(eds->names.size() > 1 ? "Eds.\\@" : "Ed.\\@", s_));
      editor_done_ = true;
    }
    u_.SetUnit(" ");
    u_.Print(Parens(ApaDate(type), s_));
    u_.NewUnit();
    bool in = type == "inbook" || type == "incollection" || type == "inproceedings";
    std::string title = StyledTitle(Field(e_, "title"), Field(e_, "subtitle"), true, ": ");
    u_.Print(type == "article" || in ? title : Emph(title));
    std::string note = Field(e_, "note");
    std::vector<std::string> parts;  // what the parentheses after the title hold
    if (type == "book" || type == "collection" || type == "proceedings" || type == "manual") {
      std::string people;
      if (const BblNameList* tr = NameList(e_, "translator")) people = ApaNames(*tr, false) + ", Trans.\\@";
      // Editors already printed in the author's place are skipped here. Otherwise they go in front
      // of the translators, with a semicolon between the two groups.
      if (eds && !editor_done_)
        people = ApaNames(*eds, false) + (eds->names.size() > 1 ? ", Eds.\\@" : ", Ed.\\@") +
                 (people.empty() ? "" : "; " + people);
      std::string rest = Edition();
      // Edition and volume share the parentheses with the people: a second edition with volume 3
      // and no names gives (2nd~ed.\@, Vol.~3).
      if (Has(e_, "volume")) rest += (rest.empty() ? "" : ", ") + std::string("Vol.~") + Field(e_, "volume");
      std::string all = people + (people.empty() || rest.empty() ? "" : "; ") + rest;
      if (!all.empty()) {
        u_.SetUnit(" ");
        u_.Print(Parens(all, s_));
      }
    } else if (type == "report") {
      std::string t = TypeText(false);
      if (Has(e_, "number")) t += (t.empty() ? "" : " ") + std::string("No.~") + Field(e_, "number");
      u_.SetUnit(" ");
      if (!t.empty()) u_.Print(Parens(t, s_));
    } else if (type == "patent") {
      u_.SetUnit(" ");
      if (Has(e_, "number")) u_.Print(Parens("No.~" + Field(e_, "number"), s_));
    } else if (type == "thesis") {
      std::string t = Field(e_, "type");
      if (t.empty() && e_.type == "phdthesis") t = "phdthesis";
      std::string word = t == "phdthesis"  ? "Doctoral dissertation"
                         : t == "mathesis" ? "Master's thesis"
                                           : TypeText(true);
      std::string inst = List(e_, "institution", s_);
      u_.SetUnit(" ");
      u_.Print("[" + word + (inst.empty() ? "" : ", " + inst) + "]");
    }
    if (!note.empty() && (type == "article" || type == "misc" || type == "online" || type == "book")) {
      u_.SetUnit(" ");
      u_.Print("[" + note + "]");
    }
    u_.NewUnit();
    if (type == "article") {
      u_.Print(Emph(JoinTitle(Field(e_, "journaltitle"), Field(e_, "journalsubtitle"))));
      u_.SetUnit(", ");
      std::string vol = Field(e_, "volume");
      // The number is attached to the volume in one text and stands outside the emphasis. It is
      // printed only together with a volume.
      if (!vol.empty()) u_.Print(Emph(vol) + (Has(e_, "number") ? " (" + Field(e_, "number") + ")" : ""));
      u_.SetUnit(", ");
      u_.Print(Range(Field(e_, "pages")));
    } else if (in) {
      std::string book = StyledTitle(Field(e_, "booktitle"), Field(e_, "booksubtitle"), true, ": ");
      std::string who =
          eds ? ApaNames(*eds, false) + " " + Parens(eds->names.size() > 1 ? "Eds.\\@" : "Ed.\\@", s_) + ", " : "";
      std::string pages = Field(e_, "pages");
      std::string p =
          pages.empty() ? "" : " " + Parens(BibString(IsRange(pages) ? "pages" : "page", s_) + "~" + Range(pages), s_);
      // Editors, title and pages are composed into one text because their commas and parentheses
      // do not follow the buffer's units; each piece brings its own separators.
      u_.Print("In " + who + Emph(book) + p);
      u_.NewUnit();
      u_.Print(List(e_, "publisher", s_));
    } else if (type == "report" || type == "thesis") {
      // A thesis has its institution in the brackets after the title already, so the place is
      // given here instead.
      u_.Print(List(e_, type == "report" ? "institution" : "location", s_));
    } else if (type == "patent") {
      u_.Print(List(e_, "location", s_));
    } else if (type == "manual") {
      u_.Print(List(e_, "organization", s_));
      u_.NewUnit();
      u_.Print(List(e_, "publisher", s_));
      u_.NewUnit();
      u_.Print(List(e_, "location", s_));
    } else {
      u_.Print(List(e_, "publisher", s_));
    }
    u_.NewUnit();
    // A link ends the entry without a point; an addendum after it follows a space.
    bool link = false;
    auto doi = e_.verbs.find("doi");
    // The DOI, written as an address, takes precedence; the url is looked at only when no DOI is
    // printed.
    if (s_.doi && doi != e_.verbs.end() && !doi->second.empty()) {
      u_.Print(Url("https://doi.org/" + doi->second));
      link = true;
    } else if (auto url = e_.verbs.find("url"); s_.url && url != e_.verbs.end() && !url->second.empty()) {
      std::string seen = MonthDayYear(e_, "url", kMonthsLong);
      u_.Print(seen.empty() ? Url(url->second) : "Retrieved " + seen + ", from " + Url(url->second));
      link = true;
    }
    std::string addendum = Field(e_, "addendum");
    // Text returns the entry as it stands, whereas Finish would add a full stop that could be
    // taken for part of the address.
    if (link && addendum.empty()) return u_.Text();
    // Replaces the full stop that NewUnit may have left waiting, for the same reason.
    if (link) u_.SetUnit(" ");
    u_.Print(addendum);
    return u_.Finish();
  }

  const BblEntry& e_;
  BiblatexSettings s_;
  EntryForm form_;
  const BblEntry* previous_;
  Units u_;
  // Steps that print someone in front of the title set these flags, and the later steps ask them
  // before printing the same people again.
  bool names_done_ = false, date_done_ = false, editor_done_ = false, translator_done_ = false;
  bool volume_done_ = false;
};

}  // namespace

namespace {

// ---------------------------------------------------------------- the styles

// What a style prints, by the start of its name (the last matching row wins); -1
// leaves a number at biblatex's default.
struct StyleRow {
  const char* prefix;
  BibLabel label;
  CiteFamily cite;
  bool date_after_names;
  bool inverted_first;  // "Family, Given" first, and dashes for repeated authors
  BibLayout layout;
  // Zero would be taken as unset too, since ApplyBiblatexOptions copies a number only when it is
  // greater than 0.
  int maxbibnames, maxcitenames, mincitenames;
  bool giveninits;
  bool cite_ampersand, cite_name_comma, cite_brackets;
};
// The values are given by position and must follow the order of StyleRow's fields. The row for
// apa, for example, reads: up to 20 names in the bibliography, 2 in citations, the default
// minimum, initials, ampersand, comma after the names, round brackets.
const StyleRow kStyleRows[] = {
    {"numeric", BibLabel::Number, CiteFamily::Numeric, false, false, BibLayout::Standard, -1, -1, -1, false, false,
     false, false},
    {"alphabetic", BibLabel::Alpha, CiteFamily::Alphabetic, false, false, BibLayout::Standard, -1, -1, -1, false, false,
     false, false},
    {"authoryear", BibLabel::None, CiteFamily::AuthorYear, true, true, BibLayout::Standard, -1, -1, -1, false, false,
     false, false},
    {"authortitle", BibLabel::None, CiteFamily::AuthorTitle, false, true, BibLayout::Standard, -1, -1, -1, false, false,
     false, false},
    {"verbose", BibLabel::None, CiteFamily::Verbose, false, true, BibLayout::Standard, -1, -1, -1, false, false, false,
     false},
    {"ieee", BibLabel::Number, CiteFamily::Numeric, false, false, BibLayout::Ieee, 6, 3, 3, true, false, false, false},
    {"apa", BibLabel::None, CiteFamily::AuthorYear, true, true, BibLayout::Apa, 20, 2, -1, true, true, true, false},
    {"acmnumeric", BibLabel::Number, CiteFamily::Numeric, false, false, BibLayout::AcmNumeric, 9999, 2, -1, false,
     false, false, false},
    {"acmauthoryear", BibLabel::None, CiteFamily::AuthorYear, false, false, BibLayout::AcmAuthorYear, 9999, 2, -1,
     false, false, false, true},
};

}  // namespace

// ---------------------------------------------------------------- interface

std::vector<BblSection> ParseBiblatexBbl(const std::string& text, bool* cut_off) {
  *cut_off = false;
  std::vector<BblSection> sections;
  size_t at = 0;
  // Finds a section by its number or adds it. The reference leads into the vector and is lost when
  // another section is added, so it is fetched anew at each use and not kept over the loop.
  auto section_for = [&](int number) -> BblSection& {
    for (BblSection& s : sections)
      if (s.number == number) return s;
    sections.push_back(BblSection{number, {}, {}});
    return sections.back();
  };
  // Entries that come before any \refsection belong to section 0.
  int current = 0;
  bool in_list = false, in_other_list = false, in_shorthands = false;
  bool first_list_done = false;
  // The keys already read in this section. A key may come again in another section, so the set is
  // emptied at each \refsection.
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
      // The section is created at once, so one without entries is in the result too.
      section_for(current);
      first_list_done = false;
      seen.clear();
      at = p;
    } else if (name == "datalist") {
      // The bibliography's list is an [entry] list; a [list] list (shorthands) holds
      // only some of the entries.
      in_list = !first_list_done && text.compare(p, 7, "[entry]") == 0;
      // Keeps the entry branch below from reading the entries of such a list before the
      // bibliography's own list has come.
      in_other_list = !in_list;
      in_shorthands = text.compare(p, 17, "[list]{shorthand:") == 0;
    } else if (name == "enddatalist") {
      // Once an [entry] list is complete, further lists of the section are passed over, so the
      // same entries in another sorting are not read again.
      if (in_list) first_list_done = true;
      in_list = false;
      in_other_list = false;
      in_shorthands = false;
    } else if (name == "entry" && in_shorthands) {
      // Of a shorthand list the keys alone are kept, in their order; the data comes from the main
      // list. The scan then jumps behind \endentry, nine characters long, or to the end of the
      // text if it is missing.
      if (std::optional<std::string> key = Arg(text, &p)) section_for(current).shorthands.push_back(*key);
      size_t end = text.find("\\endentry", p);
      at = end == std::string::npos ? text.size() : end + 9;
    } else if (name == "entry" && (in_list || (!first_list_done && !in_other_list))) {
      std::optional<std::string> key = Arg(text, &p);
      std::optional<std::string> type = key ? Arg(text, &p) : std::nullopt;
      std::optional<std::string> options = type ? Arg(text, &p) : std::nullopt;
      size_t end = options ? text.find("\\endentry", p) : std::string::npos;
      // An entry must end before the next one begins.
      size_t next = options ? text.find("\\entry{", p) : std::string::npos;
      // A missing header argument, a missing \endentry, or a new \entry before it means that the
      // text breaks off within this entry. Reading stops, and the entries completed before it are
      // still numbered and returned.
      if (!options || end == std::string::npos || (next != std::string::npos && next < end)) {
        *cut_off = true;
        break;
      }
      at = end + 9;
      // at already points behind this entry, so a repeated key is skipped whole and the first one
      // counts.
      if (!seen.insert(*key).second) continue;
      BblEntry e;
      e.key = *key;
      e.type = *type;
      for (const std::string& o : SplitAt(*options, ',')) {
        // An option without an equals sign is not stored.
        size_t eq = o.find('=');
        if (eq != std::string::npos) e.options[*strdup_noblanks(o.substr(0, eq))] = *strdup_noblanks(o.substr(eq + 1));
      }
      ReadEntryBody(text.substr(p, end - p), &e);
      BblSection& s = section_for(current);
      e.section = current;
      // The place in the section, counted from 1, is a first value. A labelnumber in the data
      // replaces it, and the pass after the loop settles the rest.
      e.number = static_cast<int>(s.entries.size()) + 1;
      if (std::string n = Field(e, "labelnumber"); IsNumber(n)) e.number = std::atoi(n.c_str());
      s.entries.push_back(std::move(e));
    }
  }
  // Entries without labels of their own (a set's members) take no number; the
  // members take their set's, and their places in it.
  for (BblSection& sec : sections) {
    int n = 0;
    for (BblEntry& e : sec.entries) {
      auto skiplab = e.options.find("skiplab");
      if (skiplab != e.options.end() && skiplab->second == "true") continue;
      // A number from the data moves the counter, and entries without one count on from it: after
      // an entry with label 4, the next unlabelled one becomes 5.
      if (std::string label = Field(e, "labelnumber"); IsNumber(label))
        n = e.number;
      else
        e.number = ++n;
    }
    std::map<std::string, size_t> by_key;
    for (size_t i = 0; i < sec.entries.size(); i++) by_key.emplace(sec.entries[i].key, i);
    for (const BblEntry& set : sec.entries) {
      for (size_t m = 0; m < set.set_members.size(); m++) {
        auto it = by_key.find(set.set_members[m]);
        // A member that is not in this section, or is a set itself, is left as it is.
        if (it == by_key.end() || !sec.entries[it->second].set_members.empty()) continue;
        BblEntry& member = sec.entries[it->second];
        member.number = set.number;
        // Places count from 1, since CiteLabel takes 0 to mean that the entry is in no set.
        member.set_index = static_cast<int>(m) + 1;
        member.inset = set.key;
      }
    }
  }
  return sections;
}

void ApplyBiblatexOptions(const std::string& options, BiblatexSettings* s) {
  auto style_defaults = [s](const std::string& style, bool bib, bool cite) {
    // A style name that matches no row is treated as numeric.
    const StyleRow* row = &kStyleRows[0];
    // Rows match by the start of the name, so authoryear-comp finds authoryear. The loop does not
    // stop at a hit, which is how the last matching row wins.
    for (const StyleRow& r : kStyleRows)
      if (style.rfind(r.prefix, 0) == 0) row = &r;
    if (bib) {
      s->bibstyle = style;
      s->label = row->label;
      s->date_after_names = row->date_after_names;
      s->inverted_first = row->inverted_first;
      // Dashes go with the standard layout alone: apa inverts the first name too but starts
      // without them. A dashed option given with the style is applied later and has the last word.
      s->dashed = row->inverted_first && row->layout == BibLayout::Standard;
      s->layout = row->layout;
      // Rows with -1 leave the present value, so a limit set by an earlier call survives a change
      // to such a style.
      if (row->maxbibnames > 0) s->maxbibnames = row->maxbibnames;
      s->giveninits = row->giveninits;
    }
    if (cite) {
      s->citestyle = style;
      s->cite = row->cite;
      s->compress = style.find("-comp") != std::string::npos;
      if (row->maxcitenames > 0) s->maxcitenames = row->maxcitenames;
      if (row->mincitenames > 0) s->mincitenames = row->mincitenames;
      s->cite_ampersand = row->cite_ampersand;
      s->cite_name_comma = row->cite_name_comma;
      s->cite_brackets = row->cite_brackets;
    }
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& item : SplitAt(options, ',')) {
    std::string o = *strdup_noblanks(item);
    if (o.empty()) continue;
    size_t eq = o.find('=');
    // A key without a value means true, as in a bare giveninits. With no equals sign eq is npos,
    // and substr(0, npos) is the whole item.
    pairs.emplace_back(o.substr(0, eq), eq == std::string::npos ? "true" : o.substr(eq + 1));
  }
  // The style first: its defaults give way to the options that follow it.
  for (const auto& [k, v] : pairs) {
    if (k == "style") style_defaults(v, true, true);
  }
  // After the common style, since bibstyle and citestyle each replace one half of what it set.
  for (const auto& [k, v] : pairs) {
    if (k == "bibstyle") style_defaults(v, true, false);
    if (k == "citestyle") style_defaults(v, false, true);
  }
  for (const auto& [k, v] : pairs) {
    int n = std::atoi(v.c_str());
    // The general limits come before the specific ones whatever their order in the text. From
    // maxbibnames=3,maxnames=5,style=ieee the style first gives 6 and 3, maxnames makes both 5,
    // and maxbibnames then makes the first one 3.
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
    if (k == "subentry") s->subentry = on;
    // Any other language switches the German words off again.
    if (k == "language") s->german = v == "german" || v == "ngerman" || v == "austrian" || v == "naustrian";
  }
  // A shortened list must not show more names than the longest full one, so a minimum above its
  // maximum is lowered. This runs last, when all limits have their final values.
  if (s->minbibnames > s->maxbibnames) s->minbibnames = s->maxbibnames;
  if (s->mincitenames > s->maxcitenames) s->mincitenames = s->maxcitenames;
}

std::string BibString(const std::string& key, const BiblatexSettings& s, bool capital) {
  for (const Word& w : kWords)
    if (key == w.key) return capital ? Capitalise(s.german ? w.german : w.english) : (s.german ? w.german : w.english);
  // An unknown key comes back as it is, without a capital, so a missing word shows up in the
  // output as its key.
  return key;
}

std::string BiblatexEntryText(const BblEntry& e, const BiblatexSettings& s, EntryForm form, const BblEntry* previous) {
  return Driver(e, s, form, previous).Run();
}

std::string CiteNames(const BblEntry& e, const BiblatexSettings& s, bool capital) {
  BiblatexSettings local = EntrySettings(e, s);
  std::string source = Field(e, "labelnamesource");
  // The data names the list that serves as the label. If that list is absent the author and then
  // the editor are tried, and an entry with none of them gives an empty text.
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
  // At the start of a sentence a prefix in small letters gets a capital: van Beethoven becomes Van
  // Beethoven.
  return capital ? Capitalise(names) : names;
}

std::string CiteYear(const BblEntry& e) {
  // The year chosen for the label goes before the plain one. Where neither is there the answer is
  // n.d. without a letter.
  std::string year = Field(e, "labelyear");
  if (year.empty()) year = Field(e, "year");
  if (year.empty()) return "n.d.";
  std::string extra = Field(e, "extradate");
  if (!extra.empty()) year += static_cast<char>('a' + std::atoi(extra.c_str()) - 1);
  return year;
}

std::string CiteDate(const BblEntry& e, const BiblatexSettings& s) {
  if (s.layout == BibLayout::Apa) return ApaDateText(e, true);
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
    // An entry without an alphabetic label falls through to its number, so a citation does not
    // come out empty.
    if (!label.empty()) return label;
  }
  // A member of a set takes the set's number and a letter for its place: number 3 and place 2 give
  // 3b. The remainder keeps the letter within a to z, so place 27 begins again at a.
  if (e.set_index && s.subentry) return std::to_string(e.number) + static_cast<char>('a' + (e.set_index - 1) % 26);
  return std::to_string(e.number);
}

std::string CiteUrl(const BblEntry& e) {
  auto url = e.verbs.find("url");
  return url == e.verbs.end() ? "" : "\\url{" + url->second + "}";
}

std::string CiteFieldText(const BblEntry& e, const std::string& field, const BiblatexSettings& s) {
  // The kinds of data are tried in turn: names, literal lists, verbatim values, then the title
  // with its markup and last the plain field. The limits are those for citations, not the
  // bibliography's.
  if (const BblNameList* list = NameList(e, field))
    return Names(*list, s.layout == BibLayout::Apa ? NameForm::AllInverted : NameForm::GivenFamily, s.maxcitenames,
                 s.mincitenames, s);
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
  // plain collects the note with its dashes reduced to hyphens, and the loop ends as soon as a
  // character does not fit a page number.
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
      // The command has 11 characters, and the loop's own i++ adds the last step. 12\textendash 15
      // is thus collected as 12-15, the blank that ends the command's name being skipped on the
      // next line.
      i += 10;
      if (i + 1 < n.size() && n[i + 1] == ' ') i++;
    } else if (c == ' ' && i + 1 < n.size() && (n[i + 1] == '-' || (i && n[i - 1] == '-'))) {
      // "5 - 7"
    } else {
      page = false;
    }
  }
  // A note with a hyphen at either end, such as 12-, is no complete range and is returned as the
  // author wrote it, without a word for pages.
  if (!page || plain.empty() || plain.front() == '-' || plain.back() == '-') return n;
  // The loop let digits and roman letters mix, so the part before the first hyphen or comma is
  // tested as a whole: 3d passes the loop but is neither a number nor a numeral, and stays text.
  std::string first = plain.substr(0, plain.find_first_of("-,"));
  if (!IsNumber(first) && !IsRoman(first)) return n;
  return BibString(range ? "pages" : "page", s) + "~" + Range(plain);
}

std::string VolumeText(const std::string& volume, const std::string& pages, const BiblatexSettings& s) {
  std::string out = BibString("volume", s) + "~" + volume;
  // PostnoteText adds the word for pages where the text is a page number, so volume 2 with 5-7
  // gives vol.\@~2, pp.\@~5--7. Without pages the volume stands alone.
  std::string p = PostnoteText(pages, s);
  if (!p.empty()) out += ", " + p;
  return out;
}
