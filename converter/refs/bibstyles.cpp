// The helpers that BibTeX styles leave in the .bbl for their packages to define, and
// the citation commands of those packages. What a helper prints is data: a row of
// bibstyles.cfg, "\name,N,template", where #1..#9 are the arguments, ?n{...} is
// printed when argument n is not blank and !n{...} when it is. Only what needs a
// memory (jurabib's URLs, the first citation of a work) is code.

#include "refs/bibstyles.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <unordered_map>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/util.h"
#include "config/cfg.h"
#include "defs/definitions.h"
#include "defs/packages.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "refs/biblatex_cite.h"
#include "refs/notes.h"
#include "refs/xref.h"

namespace {

// None means no style package has been noted, and then BibStyleCitations() is false. When several
// are noted, the last one wins.
enum class Package { None, Apacite, Jurabib, Chicago, Harvard, Apalike };
Package package = Package::None;

// One parsed row of the table. params lies within 0..9, and text is the template with its trailing
// spaces and carriage returns removed.
struct Helper {
  int params = 0;
  std::string text;
};
// Set before the file is opened, so a missing table is reported once and not looked for again
// until ResetBibStyles.
bool helpers_read = false;
// Keyed by the name without its backslash. A key can include a group, such as "begin{env}" or
// "APACmonth{09}", and Rewrite looks these up separately.
std::unordered_map<std::string, Helper> helpers;
// Names of unknown helpers already reported, so that each gives one message however often it
// occurs.
std::set<std::string> reported;
// jurabib's \jburldef{key}{url}, used by \jburluse{key}.
std::unordered_map<std::string, std::string> urls;
// apacite and harvard name all authors the first time a work is cited.
std::set<std::string> cited;
// Also set when no .aux could be read; the lookups then find nothing, without trying the file
// again.
bool aux_read = false;
std::string aux_text;

// Helpers within helpers: ours nest a few deep, unknown ones as deep as the input
// nests them, up to where the converter's own nesting limit would stop it anyway.
constexpr int kMaxDepth = 32;
constexpr int kMaxUnknownDepth = 1000;

void ReadHelpers() {
  if (helpers_read) return;
  helpers_read = true;
  FILE* f = find_cfg("bibstyles.cfg");
  if (!f) {
    diagnostics(2, "No bibstyles.cfg: the styles' helpers are converted as they stand");
    return;
  }
  std::string line;
  // Only the first two commas split a row, so the template may hold commas itself: "\foo,2,#1, #2"
  // gives params 2 and the text "#1, #2". Lines that don't start with a backslash or lack the
  // second comma are passed over, and a repeated name replaces the earlier row.
  auto take = [&] {
    // "\name,N,template": the template runs to the line's end.
    size_t a = line.find(','), b = a == std::string::npos ? a : line.find(',', a + 1);
    if (line.size() > 1 && line[0] == '\\' && b != std::string::npos) {
      Helper h;
      h.params = atoi(line.substr(a + 1, b - a - 1).c_str());
      h.text = line.substr(b + 1);
      while (!h.text.empty() && (h.text.back() == ' ' || h.text.back() == '\r')) h.text.pop_back();
      if (h.params >= 0 && h.params <= 9) helpers[line.substr(1, a - 1)] = h;
    }
    line.clear();
  };
  for (int c; (c = fgetc(f)) != EOF;) {
    if (c == '\n')
      take();
    else
      line += static_cast<char>(c);
  }
  // The last row may end without a newline. After a final newline the line is empty and take
  // ignores it.
  take();
  fclose(f);
}

// Loads the table on first use. The pointer refers into the map and holds until ResetBibStyles
// clears it.
const Helper* FindHelper(const std::string& name) {
  ReadHelpers();
  auto it = helpers.find(name);
  return it == helpers.end() ? nullptr : &it->second;
}

// Braces and percent signs count as blank, so an argument such as "{}" or "{ }" is treated as not
// given by the ?n and !n tests.
bool Blank(const std::string& s) {
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r' && c != '{' && c != '}' && c != '%') return false;
  return true;
}

// A comment is skipped up to its newline, which the next round then takes as a blank.
void SkipBlanks(const std::string& s, size_t* p) {
  while (*p < s.size()) {
    char c = s[*p];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++*p;
    } else if (c == '%') {
      while (*p < s.size() && s[*p] != '\n') ++*p;
    } else {
      break;
    }
  }
}

// One TeX argument at *p: a group's inside, a control sequence or a character.
std::optional<std::string> ReadArg(const std::string& s, size_t* p) {
  // Work goes on in a copy: *p moves only when an argument was read, so on nullopt the caller's
  // position still stands before it.
  size_t i = *p;
  SkipBlanks(s, &i);
  if (i >= s.size() || s[i] == '}') return std::nullopt;
  if (s[i] == '{') {
    size_t close = GroupClose(s, i);
    if (close == std::string::npos) return std::nullopt;  // unclosed: the helper stays as it is
    *p = close + 1;
    return s.substr(i + 1, close - i - 1);
  }
  // Without a group the argument is one token: "\em x" gives "\em", "\&x" gives "\&", and "09"
  // gives just "0".
  size_t j = i + 1;
  if (s[i] == '\\') {
    while (j < s.size() && (isalpha(static_cast<unsigned char>(s[j])) || s[j] == '@')) j++;
    if (j == i + 1 && j < s.size()) j++;
  }
  *p = j;
  return s.substr(i, j - i);
}

// Fills a template in one pass. With the text "#1?2{, #2}", the arguments A and B give "A, B",
// while A and an empty second one give "A". Inserted arguments are not scanned again, so a # or ?
// within them stays literal.
std::string Fill(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    bool digit = i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9';
    size_t n = digit ? static_cast<size_t>(text[i + 1] - '1') : 0;
    if (c == '#' && digit) {
      if (n < args.size()) out += args[n];
      i++;
    } else if ((c == '?' || c == '!') && digit && i + 2 < text.size() && text[i + 2] == '{') {
      size_t close = GroupClose(text, i + 2);
      if (close == std::string::npos) {
        out += c;
        continue;
      }
      // An argument that was not supplied counts as blank, so its !n part is printed and its ?n
      // part is not.
      bool blank = n >= args.size() || Blank(args[n]);
      // True for ?n with text and for !n without. The inside is filled recursively, so conditions
      // can nest.
      if (blank == (c == '!')) out += Fill(text.substr(i + 3, close - i - 3), args);
      i = close;
    } else if (c == '\\' && i + 1 < text.size()) {
      // The character after a backslash is copied along with it, so "\#1" in a template stays as
      // it is and is not taken for an argument.
      out += c;
      out += text[++i];
    } else {
      out += c;
    }
  }
  return out;
}

// Copies the text while replacing helper commands. The order of the tests matters: environments
// and glue come first, then the document's own definitions, the URL store, the table, and last the
// names nobody knows. Wherever only the name is copied, i moves just past it, so the arguments are
// scanned by the same loop and helpers inside them are still replaced.
std::string Rewrite(const std::string& s, int depth) {
  if (depth > kMaxUnknownDepth) return s;
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      out += s[i++];
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() && (isalpha(static_cast<unsigned char>(s[j])) || s[j] == '@')) j++;
    // The pair is copied as a unit, so in "\\\\name" the second backslash is not read as the start
    // of a command. The min covers a lone backslash at the end of the text.
    if (j == i + 1) {  // a control symbol
      size_t end = std::min(i + 2, s.size());
      out.append(s, i, end - i);
      i = end;
      continue;
    }
    std::string name = s.substr(i + 1, j - i - 1);
    // Environments are looked up under keys such as "begin{env}". The row's text is used without
    // filling in arguments. With no row, just the command name is copied and its group follows as
    // ordinary text.
    if (name == "begin" || name == "end") {
      size_t p = j;
      std::optional<std::string> env = ReadArg(s, &p);
      if (const Helper* h = env ? FindHelper(name + "{" + *env + "}") : nullptr) {
        out += Rewrite(h->text, depth + 1);
        i = p;
      } else {
        out.append(s, i, j - i);
        i = j;
      }
      continue;
    }
    size_t p = j;
    if (name == "hskip" || name == "spaceskip" || name == "xspaceskip") {
      // Glue for TeX's line breaking (IEEEtran's "\hskip 1em plus 0.5em minus 0.4em\relax"
      // between blocks, its \spaceskip settings): a space at most.
      static const std::string dim = R"([-+]?[0-9.]*\s*(?:\\fontdimen\s*[0-9]+\s*\\font|fil+|[a-z]{2}))";
      static const std::regex glue("^\\s*=?\\s*" + dim + "(?:\\s*plus\\s*" + dim + ")?(?:\\s*minus\\s*" + dim +
                                   ")?\\s*(?:\\\\relax)?");
      std::smatch m;
      // The pattern is anchored at the start of this window, so only glue directly after the
      // command matches. If none does, the name goes on to the tests below.
      std::string window = s.substr(p, 200);
      if (std::regex_search(window, m, glue)) {
        // The two settings print nothing; only \hskip stands for a visible gap.
        if (name == "hskip") out += ' ';
        i = p + m.length(0);
        continue;
      }
    }
    // The document's own definition of a helper wins over ours.
    if (existsDefinition(name) >= 0) {
      out.append(s, i, j - i);
      i = j;
      continue;
    }
    if (name == "jburldef") {
      std::optional<std::string> key = ReadArg(s, &p);
      std::optional<std::string> url = key ? ReadArg(s, &p) : std::nullopt;
      if (url) {
        // The definition itself prints nothing. It must be rewritten before the \jburluse that
        // needs it, and a later one for the same key replaces the URL.
        urls[*key] = *url;
        i = p;
        continue;
      }
    }
    // The filled template is rewritten again, so a row that leads back to its own name would
    // recurse; past kMaxDepth the table is no longer consulted, which ends that.
    if (const Helper* h = depth <= kMaxDepth ? FindHelper(name) : nullptr) {
      std::vector<std::string> args;
      // The key is exchanged for its stored URL, which becomes argument 1. An unknown key leaves
      // no argument, so a row that wants one is not applied.
      if (name == "jburluse") {
        std::optional<std::string> key = ReadArg(s, &p);
        auto url = key ? urls.find(*key) : urls.end();
        if (url != urls.end()) args.push_back(url->second);
      } else {
        for (int k = 0; k < h->params; k++) {
          std::optional<std::string> a = ReadArg(s, &p);
          if (!a) break;
          args.push_back(*a);
        }
      }
      // A row for the argument itself: \APACmonth{09}.
      if (h->params == 1 && args.size() == 1)
        if (const Helper* one = FindHelper(name + "{" + args[0] + "}")) h = one;
      // Compared after the switch to a more specific row, which may take fewer arguments than the
      // general one. With too few arguments the command's name is copied unchanged and scanning
      // resumes right after it.
      if (h->params <= static_cast<int>(args.size())) {
        // TeX drops the blanks after a control word.
        if (h->params == 0)
          while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) p++;
        // Rewritten after filling, because both the template and the arguments may contain further
        // helpers.
        out += Rewrite(Fill(h->text, args), depth + 1);
        i = p;
        continue;
      }
      out.append(s, i, j - i);
      i = j;
      continue;
    }
    if (!IsKnownCommandName(name)) {
      // A helper nobody defines: its last argument is what such helpers print.
      if (reported.insert(name).second)
        diagnostics(1, "Bibliography helper \\%s is not known: its last argument's text is kept", name.c_str());
      std::optional<std::string> last;
      // Takes all groups that directly follow, whatever their number, and remembers the last. With
      // no group at all the name is dropped and nothing is printed.
      for (;;) {
        size_t q = p;
        SkipBlanks(s, &q);
        if (q >= s.size() || s[q] != '{') break;
        size_t close = GroupClose(s, q);
        if (close == std::string::npos) break;
        last = s.substr(q + 1, close - q - 1);
        p = close + 1;
      }
      if (last) {
        // Kept as the group it was; within another such helper only where it holds
        // commands (a font switch must end with it), so that nesting does not pile up.
        std::string kept = Rewrite(*last, depth + 1);
        // For an unknown \foo, "\foo{a}{b}" becomes "{b}" at the top level. Inside another helper
        // it becomes plain "b", while a last argument "\em b" still keeps its braces.
        out += depth > 0 && kept.find('\\') == std::string::npos ? kept : "{" + kept + "}";
      }
      i = p;
      continue;
    }
    // A command the converter knows: its name passes through, to be carried out when the text is
    // converted.
    out.append(s, i, j - i);
    i = j;
  }
  return out;
}

// ---- citations ----

struct Work {
  // What the .aux tells about a cited work. Fields its format doesn't supply stay empty, and found
  // decides whether the rest may be used.
  std::string full, brief, year, title;
  std::string entry;  // jurabib keeps the whole entry in the .aux too
  bool found = false;
};

// Returns the insides of up to most consecutive groups from p. It stops at the first thing that is
// not a closed group, so callers must check the size before indexing.
std::vector<std::string> GroupsFrom(const std::string& s, size_t p, size_t most) {
  std::vector<std::string> groups;
  while (groups.size() < most) {
    size_t q = p;
    SkipBlanks(s, &q);
    if (q >= s.size() || s[q] != '{') break;
    size_t close = GroupClose(s, q);
    if (close == std::string::npos) break;
    groups.push_back(s.substr(q + 1, close - q - 1));
    p = close + 1;
  }
  return groups;
}

std::vector<std::string> AuxGroups(const std::string& command, const std::string& key, size_t most) {
  if (!aux_read) {
    aux_read = true;
    if (g_aux_name)
      if (std::optional<std::string> t = ReadSideFile(*g_aux_name, false)) aux_text = std::move(*t);
  }
  // The closing brace belongs to the search text, so the key "ab" does not match an entry for
  // "abc". The first match in the file is used.
  std::string head = "\\" + command + "{" + key + "}";
  size_t at = aux_text.find(head);
  if (at == std::string::npos) return {};
  return GroupsFrom(aux_text, at + head.size(), most);
}

// Harvard has its own .aux command. For the others the shape of the \bibcite value decides: a
// leading \citeauthoryear, a leading group, or a plain label. An entry that is missing or has too
// few groups returns with found false.
Work FindWork(const std::string& key) {
  Work w;
  if (package == Package::Harvard) {
    // \harvardcite{key}{full}{short}{year}
    std::vector<std::string> g = AuxGroups("harvardcite", key, 3);
    if (g.size() == 3) w.full = g[0], w.brief = g[1], w.year = g[2], w.found = true;
    // TeX writes the control space as \^^M into the .aux.
    for (std::string* s : {&w.full, &w.brief})
      for (size_t at = 0; (at = s->find("\\^^M", at)) != std::string::npos;) s->replace(at, 4, "\\ ");
    return w;
  }
  std::vector<std::string> value = AuxGroups("bibcite", key, 1);
  if (value.empty()) return w;
  const std::string& v = value[0];
  const std::string cay = "\\citeauthoryear";
  if (v.compare(0, cay.size(), cay) == 0) {
    // apacite and chicago: \citeauthoryear{full}{short}{year}
    std::vector<std::string> g = GroupsFrom(v, cay.size(), 3);
    if (g.size() == 3) w.full = g[0], w.brief = g[1], w.year = g[2], w.found = true;
  } else if (!v.empty() && v[0] == '{') {
    // jurabib: {short}{}{{..}{..}{type}{year}...}{{title}...}...
    std::vector<std::string> g = GroupsFrom(v, 0, 6);
    // The whole entry needs all six groups; when the fifth has text, it goes in front as "fifth:
    // sixth".
    if (g.size() > 5) w.entry = Blank(g[4]) ? g[5] : g[4] + ": " + g[5];
    if (!g.empty()) w.brief = w.full = g[0], w.found = true;
    if (g.size() > 2) {
      std::vector<std::string> data = GroupsFrom(g[2], 0, 4);
      if (data.size() > 3) w.year = data[3];
    }
    if (g.size() > 3) {
      std::vector<std::string> title = GroupsFrom(g[3], 0, 1);
      if (!title.empty()) w.title = title[0];
    }
  } else {
    w.brief = w.full = v;  // apalike: the label is "Author, Year"
    w.found = true;
  }
  return w;
}

void ConvertStyled(const std::string& s) { ConvertString(RewriteStyleHelpers(s)); }

// Links the text to the key's bookmark. ConvertStyled is the writer, so helpers within names and
// titles are rewritten before conversion.
void Link(const std::string& key, const std::string& text) {
  WriteInternalLink(CitationBookmarkName(key), ConvertStyled, text);
}

// Writes one work of a citation; WriteStyleCite adds the outer brackets and the separators. A key
// without usable .aux data gets an ordinary citation field and is not marked as cited.
void WriteOne(const std::string& key, const std::optional<std::string>& post, StyleCite kind, bool last,
              const std::optional<std::string>& commentator) {
  Work w = FindWork(key);
  if (!w.found) {
    WriteCitationField(key, std::nullopt, false);
    return;
  }
  // Citing a work in whatever form counts, even by year alone, so the next citation of it is no
  // longer the first.
  bool first = cited.insert(key).second;
  bool full_first = package == Package::Apacite || package == Package::Harvard || package == Package::Chicago;
  std::string author = kind == StyleCite::Full || (first && full_first) ? w.full : w.brief;
  // apacite's "&" between authors is "and" in running text.
  if (kind == StyleCite::Text || kind == StyleCite::Possessive || kind == StyleCite::Author)
    for (size_t at = 0; (at = author.find("\\BBA", at)) != std::string::npos; at += 5)
      if (at + 4 >= author.size() || !isalpha(static_cast<unsigned char>(author[at + 4]))) author.insert(at + 4, "B");
  // The note belongs to the citation as a whole, so it is written only after the last key.
  std::string note = post && !post->empty() && last ? *post : "";
  const char* sep = package == Package::Apacite || package == Package::Apalike ? ", " : " ";
  switch (kind) {
    case StyleCite::Field: Link(key, w.title); break;
    // Only jurabib data fills entry; for the other packages the author stands in for it.
    case StyleCite::FootFull: Link(key, w.entry.empty() ? author : w.entry); break;
    case StyleCite::Author: Link(key, author); break;
    case StyleCite::Year:
    case StyleCite::YearNoParen: Link(key, w.year); break;
    case StyleCite::Text:
    case StyleCite::Possessive:
      // The note goes inside the brackets, as in "Smith (2001, p. 5)", so this case returns before
      // the common note code below would write it again.
      Link(key, author + (kind == StyleCite::Possessive ? "'s" : ""));
      fprintRTF(" (");
      Link(key, w.year);
      if (!note.empty()) {
        fprintRTF(", ");
        ConvertString(note);
      }
      fprintRTF(")");
      return;
    default:
      // Jurabib's short form is the author without the year, and its note follows after a space
      // rather than a comma: "Smith 5".
      if (package == Package::Jurabib) {
        // Two notes: the first names the commentator of a commentary, "Soergel/Leptien".
        Link(key, commentator && !commentator->empty() ? author + "/" + *commentator : author);
        if (!note.empty()) {
          fprintRTF(" ");
          ConvertString(note);
        }
        return;
      }
      // An apalike label already contains the year, so none is added. For the others the result is
      // "Smith, 2001" or "Smith 2001", depending on sep.
      Link(key, package == Package::Apalike || w.year.empty() ? author : author + sep + w.year);
      break;
  }
  if (!note.empty()) {
    fprintRTF(", ");
    ConvertString(note);
  }
}

}  // namespace

// Other names leave the current choice as it is.
void NoteBibStylePackage(const std::string& name) {
  if (name == "apacite")
    package = Package::Apacite;
  else if (name == "jurabib")
    package = Package::Jurabib;
  else if (name == "chicago")
    package = Package::Chicago;
  else if (name == "harvard")
    package = Package::Harvard;
  else if (name == "apalike")
    package = Package::Apalike;
}

bool BibStyleCitations() { return package != Package::None; }

bool BibStyleEntriesUnlabelled() { return package != Package::None; }

// Turns harvard's items into plain ones: "\harvarditem[Smith]{Smith and Lee}{2001}{sm01} Text"
// becomes "\bibitem{sm01} Text". The label and the first two groups are dropped, since citations
// take author and year from the .aux.
std::string BblItemsAsBibitems(const std::string& text) {
  std::string out;
  const std::string item = "\\harvarditem";
  size_t from = 0;
  for (size_t at; (at = text.find(item, from)) != std::string::npos;) {
    size_t p = at + item.size();
    // A longer command name that merely begins with \harvarditem is copied as it stands.
    if (p < text.size() && isalpha(static_cast<unsigned char>(text[p]))) {
      out.append(text, from, p - from);
      from = p;
      continue;
    }
    SkipBlanks(text, &p);
    if (p < text.size() && text[p] == '[') {
      size_t close = OptionalCloseFrom(text, p + 1);
      // An unclosed label moves p to the end of the text, so no groups are found and the rest is
      // copied unchanged.
      p = close == std::string::npos ? text.size() : close + 1;
    }
    std::vector<std::string> g = GroupsFrom(text, p, 3);
    if (g.size() < 3) {
      out.append(text, from, p - from);
      from = p;
      continue;
    }
    out.append(text, from, at - from);
    out += "\\bibitem{" + g[2] + "}";
    // Past the three groups.
    for (int k = 0; k < 3; k++) {
      SkipBlanks(text, &p);
      // GroupsFrom has just found these same three groups closed, so GroupClose finds each end
      // here as well.
      p = GroupClose(text, p) + 1;
    }
    from = p;
  }
  out.append(text, from, std::string::npos);
  return out;
}

// Starts at depth 0, where an unknown helper's text keeps its braces.
std::string RewriteStyleHelpers(const std::string& text) { return Rewrite(text, 0); }

std::string CloseOpenEntries(const std::string& text, const std::string& shown) {
  // Each entry runs to the next \bibitem or the list's end; a brace it leaves open
  // would swallow the entries after it.
  std::string out;
  bool warned = false;
  size_t from = 0;
  while (from < text.size()) {
    // Searching from the next character keeps the \bibitem at from itself from being found, so
    // each round moves forward. Text before the first \bibitem forms a piece of its own.
    size_t next = text.find("\\bibitem", from + 1);
    size_t end = text.find("\\end{thebibliography}", from + 1);
    // npos is the largest size_t, so min picks the mark that exists, or npos when neither does.
    size_t stop = std::min(next, end);
    if (stop == std::string::npos) stop = text.size();
    // Counted afresh for each entry. Escaped braces and those in comments don't count, and a
    // surplus closing brace is ignored rather than set against a later opening one.
    int depth = 0;
    for (size_t i = from; i < stop; i++) {
      if (text[i] == '\\')
        i++;
      else if (text[i] == '%')
        while (i + 1 < stop && text[i + 1] != '\n') i++;
      else if (text[i] == '{')
        depth++;
      else if (text[i] == '}' && depth > 0)
        depth--;
    }
    out.append(text, from, stop - from);
    if (depth > 0) {
      if (!warned) diagnostics(1, "%s: an entry leaves a brace open; it is closed at the entry's end", shown.c_str());
      warned = true;
      // One closing brace for each still open: "\bibitem{a} {\em Title" ends at depth 1 and gets a
      // single one.
      out.append(static_cast<size_t>(depth), '}');
      out += '\n';
    }
    from = stop;
  }
  return out;
}

// With apacite, the keys a and b, the notes "see" and "p. 5" and the kind Paren, this writes "(see
// Smith, 2001; Lee, 2002, p. 5)". For jurabib the first note is not printed in front but handed to
// WriteOne as the commentator, and Paren gets no brackets.
void WriteStyleCite(const std::vector<std::string>& keys, const std::optional<std::string>& pre,
                    const std::optional<std::string>& post, StyleCite kind) {
  StartTextHere();
  bool paren = kind == StyleCite::Paren || kind == StyleCite::Year || kind == StyleCite::Full;
  if (package == Package::Jurabib && kind == StyleCite::Paren) paren = false;
  if (paren) fprintRTF("(");
  if (pre && !pre->empty() && package != Package::Jurabib) {
    ConvertString(*pre);
    fprintRTF(" ");
  }
  for (size_t i = 0; i < keys.size(); i++) {
    if (i) fprintRTF(kind == StyleCite::Text || kind == StyleCite::Possessive ? ", " : "; ");
    WriteOne(keys[i], post, kind, i + 1 == keys.size(), package == Package::Jurabib ? pre : std::nullopt);
  }
  if (paren) fprintRTF(")");
}

// code is a StyleCite value. The three kinds that biblatex also has are handed over before an
// argument is read, so that its own command finds them all in place.
void CmdStyleCite(int code) {
  StyleCite kind = static_cast<StyleCite>(code);
  if ((package == Package::None || BiblatexActive()) &&
      (kind == StyleCite::Full || kind == StyleCite::Field || kind == StyleCite::FootFull)) {
    CmdBiblatexCite(static_cast<int>(kind == StyleCite::Full    ? BlxCite::Fullcite
                                     : kind == StyleCite::Field ? BlxCite::Citefield
                                                                : BlxCite::Footfullcite));
    return;
  }
  // A single bracket is the note after the citation; only with two is the first one the note
  // before it. Hence first and second change roles in the calls below.
  std::optional<std::string> first = getBracketParam();
  std::optional<std::string> second = first ? getBracketParam() : std::nullopt;
  // The field name comes before the keys and has to be read here, or it would be taken for the key
  // list.
  std::string field = kind == StyleCite::Field ? getBraceParam() : "";
  std::string list = getBraceParam();
  std::vector<std::string> keys;
  // Blanks are removed and empty items dropped, so "a, ,b" gives the keys a and b.
  for (const std::string& k : SplitAt(*strdup_noblanks(list), ','))
    if (!k.empty()) keys.push_back(k);
  if (keys.empty()) return;
  if (kind == StyleCite::FootFull) {
    // The footnote has to be open before the citation is written and closed after the full stop,
    // so that both land inside it.
    StartFootnoteText();
    WriteStyleCite(keys, second ? first : std::nullopt, second ? second : first, kind);
    fprintRTF(".");
    EndFootnoteText();
    return;
  }
  WriteStyleCite(keys, second ? first : std::nullopt, second ? second : first, kind);
}

void ResetBibStyles() {
  package = Package::None;
  // Clearing the two read flags along with their data makes the next use load the table and the
  // .aux again.
  helpers_read = false;
  helpers.clear();
  reported.clear();
  urls.clear();
  cited.clear();
  aux_read = false;
  aux_text.clear();
}
