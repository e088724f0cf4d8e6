// The counter store and the commands that define, change and print counters.

#include "defs/counters.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "base/diagnostics.h"
#include "base/escape.h"
#include "base/output.h"
#include "defs/definitions.h"
#include "input/parser.h"

namespace {

// A counter refers to the others by name, in resets and in prefix, so a link may be set up before
// the counter it names exists. The defaults print a plain arabic number with no prefix.
struct Counter {
  int value = 0;
  std::vector<std::string> resets;  // the counters stepping this one sets to 0
  CounterStyle style = CounterStyle::Arabic;
  std::optional<std::string> prefix;  // printed before ".value"
  bool only_positive = false;         // the prefix only while its counter is above 0
  std::string separator = ".";
  std::optional<std::string> heading;  // how a heading shows it, when not as \thename
};
// A look-up with find leaves the map as it is, while one through Named adds a missing counter.
// Code that merely asks about a counter must use find, or existsCounter would answer true for it
// afterwards.
std::unordered_map<std::string, Counter> Counters;
// The class the counters were set for: its appendix numbers in its own way.
std::string counter_class;

// How deep a \thename may call other \the commands: a definition that calls itself
// stops here instead of running away.
constexpr int kMaxCounterTextDepth = 20;

Counter& Named(const std::string& name) { return Counters[name]; }

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\n"), e = s.find_last_not_of(" \t\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Declared ahead because the two printers call each other: CounterTextAt meets a \thename and asks
// TheCounterAt, which may find a text of the document's and hand it back to CounterTextAt. The
// depth passed along bounds both.
std::string TheCounterAt(const std::string& name, int depth);

std::string StyledValue(const std::string& name, CounterStyle style) {
  return FormatCounterValue(getCounter(name), style);
}

// A leading '@' is dropped before the comparison, so the internal \@arabic and the public \arabic
// give the same style. Case counts: roman and Roman are two styles.
std::optional<CounterStyle> StyleNamed(const std::string& command) {
  static const std::pair<const char*, CounterStyle> styles[] = {
      {"arabic", CounterStyle::Arabic}, {"roman", CounterStyle::Roman},      {"Roman", CounterStyle::RomanCapital},
      {"alph", CounterStyle::Alph},     {"Alph", CounterStyle::AlphCapital}, {"fnsymbol", CounterStyle::Fnsymbol}};
  std::string bare = command.rfind('@', 0) == 0 ? command.substr(1) : command;
  for (const auto& [n, s] : styles)
    if (bare == n) return s;
  return std::nullopt;
}

// A braced group at text[*at] (or a single token), with the position moved past it.
std::string Argument(const std::string& text, size_t* at) {
  while (*at < text.size() && text[*at] == ' ') (*at)++;
  if (*at >= text.size()) return "";
  // Without a brace the argument is one token: a plain character, or a backslash with the letters
  // and '@' after it. So \c@section comes back whole, and CounterOfArgument can strip its first
  // three characters.
  if (text[*at] != '{') {
    if (text[*at] != '\\') return std::string(1, text[(*at)++]);
    size_t start = (*at)++;
    while (*at < text.size() && (isalpha(static_cast<unsigned char>(text[*at])) || text[*at] == '@')) (*at)++;
    return text.substr(start, *at - start);
  }
  // The loop starts on the opening brace itself, which takes level to 1, and ends at the brace
  // that brings it back to 0: {a{b}} gives a{b}. A group left open gives all the text to its end.
  int level = 0;
  size_t start = *at + 1;
  for (; *at < text.size(); (*at)++) {
    // The character after a backslash is passed over, so \{ and \} do not count as braces. When
    // the text ends in a backslash this moves *at one past the size, which is why the length below
    // is taken with std::min.
    if (text[*at] == '\\') {
      (*at)++;
      continue;
    }
    if (text[*at] == '{') level++;
    if (text[*at] == '}' && --level == 0) break;
  }
  std::string arg = text.substr(start, std::min(*at, text.size()) - start);
  if (*at < text.size()) (*at)++;
  return arg;
}

// The counter an argument names: {name}, \c@name or \value{name}.
std::string CounterOfArgument(const std::string& text, size_t* at) {
  std::string arg = Argument(text, at);
  if (arg.rfind("\\c@", 0) == 0) return arg.substr(3);
  // Here the first call has read just the token \value; the name is the next argument, so a second
  // call fetches it and moves the position past it too.
  if (arg == "\\value") return Trimmed(Argument(text, at));
  return Trimmed(arg);
}

// Turns a number format into plain UTF-8 text in one pass, expanding commands by recursion. A cut
// at the depth limit loses the innermost text alone; what the outer levels have gathered is still
// returned.
std::string CounterTextAt(const std::string& text, int depth) {
  std::string out;
  if (depth > kMaxCounterTextDepth) {
    diagnostics(1, "The number format calls itself too deeply; it is cut here");
    return out;
  }
  // The header has no step: each branch moves i past what it has read, and a new branch must do so
  // too or the loop will not end.
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    // Braces only group here. Dropping them lets the argument of an unknown command be read on, so
    // \textbf{\arabic{section}} still yields the section number.
    if (c == '{' || c == '}') {
      i++;
      continue;
    }
    if (c == '~') {
      out += ' ';
      i++;
      continue;
    }
    if (c != '\\') {
      out += c;
      i++;
      continue;
    }
    size_t start = ++i;
    while (i < text.size() && (isalpha(static_cast<unsigned char>(text[i])) || text[i] == '@')) i++;
    if (i == start) {
      // \, \  and the like print a space; an escaped character prints itself.
      if (i < text.size()) out += (text[i] == ',' || text[i] == ' ') ? ' ' : text[i];
      i++;
      continue;
    }
    std::string command = text.substr(start, i - start);
    // The style commands are tested before the definitions, so a document's own \arabic is not
    // consulted here. CounterOfArgument moves i past the argument it takes.
    if (std::optional<CounterStyle> style = StyleNamed(command)) {
      out += StyledValue(CounterOfArgument(text, &i), *style);
    } else if (command == "value" || command == "number" || command == "the") {
      std::string counter = CounterOfArgument(text, &i);
      // \value, \number and \the share this branch, so \number\value{page} and \the\c@page both
      // give the plain value. The existence test makes an unknown counter 0 without the message
      // getCounter would print.
      out += std::to_string(existsCounter(counter) ? getCounter(counter) : 0);
    } else if (command.rfind("the", 0) == 0 && command.size() > 3 && existsDefinition(command) < 0 &&
               existsCounter(command.substr(3))) {
      // Reached when the document has no \thename of its own; one that it has is expanded by the
      // DefinitionText branch below.
      out += TheCounterAt(command.substr(3), depth + 1);
    } else if (command.rfind("p@", 0) == 0) {
      // A reference prefix is empty unless the document gives it a text.
      if (std::optional<std::string> body = DefinitionText(command)) out += CounterTextAt(*body, depth + 1);
    } else if (std::optional<std::string> body = DefinitionText(command)) {
      // DefinitionText gives a text just for a command without parameters that is no alias of a
      // built-in. The added level is what stops a text that names itself.
      out += CounterTextAt(*body, depth + 1);
    } else if (command == "space" || command == "quad" || command == "enspace") {
      out += ' ';
    } else if (command == "textendash") {
      out += "\xe2\x80\x93";
    }
    // Any other command (a font change, \relax) prints nothing of its own; the text
    // of its argument is read on as part of the number.
  }
  return out;
}

// The document's \thename comes first, then the class's form, built by walking up the prefixes:
// for subsection 3 in section 2, the prefix section prints "2", and the result is "2" + "." + "3"
// = "2.3".
std::string TheCounterAt(const std::string& name, int depth) {
  if (std::optional<std::string> own = DefinitionText("the" + name)) return CounterTextAt(*own, depth);
  auto it = Counters.find(name);
  if (it == Counters.end()) return std::to_string(getCounter(name));
  const Counter& c = it->second;
  std::string value = FormatCounterValue(c.value, c.style);
  // With only_positive set, equation 5 prints as "5" while chapter is 0 and as "2.5" in chapter 2.
  if (!c.prefix || (c.only_positive && getCounter(*c.prefix) <= 0)) return value;
  // Two counters numbered within each other would follow their prefixes for ever; past the limit
  // the value stands without its prefix.
  if (depth > kMaxCounterTextDepth) return value;
  return TheCounterAt(*c.prefix, depth + 1) + c.separator + value;
}

// Zeroes the counters in the list of name, then those in their lists, and so on down. The depth
// limit ends the walk when two counters reset each other.
void ResetWithin(const std::string& name, int depth) {
  if (depth > kMaxCounterTextDepth) return;
  auto it = Counters.find(name);
  if (it == Counters.end()) return;
  // A copy: a reset list may name the counter itself.
  std::vector<std::string> resets = it->second.resets;
  for (const std::string& r : resets) {
    // Named may add an entry, and a rehash would invalidate the iterator above; from here on the
    // loop uses just the copied list.
    Named(r).value = 0;
    if (r != name) ResetWithin(r, depth + 1);
  }
}

// Writes a printed number: its ASCII as text, the footnote symbols as Unicode.
void WriteCounterText(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      size_t j = i;
      while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80) j++;
      WriteRtfEscaped(std::string_view(text).substr(i, j - i), RtfMode::Text);
      i = j;
      continue;
    }
    // The lead byte gives the length of the UTF-8 sequence, and the mask keeps its payload bits.
    // For the dagger, e2 80 a0, the length is 3 and the mask 0x0f: 2, then 0x80, then 0x2020.
    int len = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
    char32_t u = b & (0x3f >> (len - 1));
    // The test against the size keeps a sequence cut off at the end of the text from being read
    // past it.
    for (int k = 1; k < len && i + k < text.size(); k++)
      u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    fprintRTF("%s", UnicodeCharRtf(u).c_str());
    i += len;
  }
}

}  // namespace

// The class name goes as well, or AppendixCounters would go on using the rules of the class set
// before.
void ResetCounters() {
  Counters.clear();
  counter_class.clear();
}

// Sets the value and nothing else: the counters in its reset list keep theirs. stepCounter is the
// call that resets them.
void setCounter(const std::string& name, int value) { Named(name).value = value; }

void incrementCounter(const std::string& name) { Named(name).value++; }

bool existsCounter(const std::string& name) { return Counters.count(name) != 0; }

// An unknown counter is reported and read as 0, but not created. Callers that expect unknown names
// test existsCounter first to avoid the message.
int getCounter(const std::string& name) {
  auto it = Counters.find(name);
  if (it == Counters.end()) {
    diagnostics(1, "No counter of type <%s>", name.c_str());
    return 0;
  }
  return it->second.value;
}

// Calling this for a counter that exists sets it back to 0 but keeps its style, prefix and reset
// list. An unknown within is created by addToReset.
void newCounter(const std::string& name, const std::optional<std::string>& within) {
  Counter& c = Named(name);
  c.value = 0;
  if (within && !within->empty()) {
    addToReset(name, *within);
  }
}

// The value goes up before the resets, so a counter that stands in its own reset list ends at 0.
void stepCounter(const std::string& name) {
  Named(name).value++;
  ResetWithin(name, 0);
}

// Adding the same pair twice leaves one entry, so a single removal undoes it. This governs
// resetting alone; the printed prefix is set by SetCounterPrinting.
void addToReset(const std::string& counter, const std::string& within) {
  Counter& w = Named(within);
  if (std::find(w.resets.begin(), w.resets.end(), counter) == w.resets.end()) w.resets.push_back(counter);
}

void removeFromReset(const std::string& counter, const std::string& within) {
  auto it = Counters.find(within);
  if (it == Counters.end()) return;
  auto& r = it->second.resets;
  r.erase(std::remove(r.begin(), r.end(), counter), r.end());
}

std::string FormatCounterValue(int n, CounterStyle style) {
  switch (style) {
    case CounterStyle::Arabic: return std::to_string(n);
    case CounterStyle::Roman:
    case CounterStyle::RomanCapital: {
      // LaTeX prints nothing for a roman zero or a negative number.
      static const std::pair<int, const char*> digits[] = {
          {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
          {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
      std::string out;
      // The table must stay in falling order with the pairs such as "xl" in their places, since
      // the largest value that fits is taken each time: 49 gives "xl", leaving 9, then "ix", so
      // "xlix".
      for (const auto& [v, s] : digits)
        for (; n >= v; n -= v) out += s;
      if (style == CounterStyle::RomanCapital)
        for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return out;
    }
    case CounterStyle::Alph:
    case CounterStyle::AlphCapital:
      // \alph knows the letters a to z and nothing beyond.
      if (n < 1 || n > 26) {
        diagnostics(1, "Counter too large: %d has no letter", n);
        return "";
      }
      // Counting starts at 1, hence the minus one: 3 gives 'a' + 2, which is 'c'.
      return std::string(1, static_cast<char>((style == CounterStyle::Alph ? 'a' : 'A') + n - 1));
    case CounterStyle::Fnsymbol: {
      static const char* const symbols[] = {"*",
                                            "\xe2\x80\xa0",
                                            "\xe2\x80\xa1",
                                            "\xc2\xa7",
                                            "\xc2\xb6",
                                            "\xe2\x80\x96",
                                            "**",
                                            "\xe2\x80\xa0\xe2\x80\xa0",
                                            "\xe2\x80\xa1\xe2\x80\xa1"};
      // The bounds match the nine entries of the table, indexed from n - 1: 2 gives the dagger and
      // 7 gives "**". A longer table needs a new limit here.
      if (n < 1 || n > 9) {
        diagnostics(1, "Counter too large: %d has no footnote symbol", n);
        return "";
      }
      return symbols[n - 1];
    }
  }
  // Reached when the style is none of the enumerators, which the cast from an int code in
  // CmdCounterStyle allows.
  return std::to_string(n);
}

// Replaces all four printing fields, so leaving out the prefix removes the one there was. The
// heading and the reset list stay; to change the style alone, use SetCounterStyle.
void SetCounterPrinting(const std::string& name, CounterStyle style, const std::optional<std::string>& prefix,
                        bool only_positive, const std::string& separator) {
  Counter& c = Named(name);
  c.style = style;
  c.prefix = prefix;
  c.only_positive = only_positive;
  c.separator = separator;
}

// A \thename text from the document outranks the class's heading form, and the caller then gets
// none. Otherwise the stored text is expanded at each call, so "\\Alph{subsection}." with the
// value 2 gives "B.".
std::optional<std::string> HeadingNumber(const std::string& name) {
  auto it = Counters.find(name);
  if (it == Counters.end() || !it->second.heading || DefinitionText("the" + name)) return std::nullopt;
  return CounterText(*it->second.heading);
}

void SetCounterStyle(const std::string& name, CounterStyle style) { Named(name).style = style; }

std::string TheCounter(const std::string& name) { return TheCounterAt(name, 0); }

std::string CounterText(const std::string& text) { return CounterTextAt(text, 0); }

void RegisterDefaultCounters() {
  static const char* const counters[] = {"page",          "chapter",   "section",      "subsection",
                                         "subsubsection", "paragraph", "subparagraph", "figure",
                                         "table",         "equation",  "footnote",     "mpfootnote"};
  for (const char* c : counters) setCounter(c, 0);
  // LaTeX numbers the first page 1.
  setCounter("page", 1);
  // Must follow the loop above, since the class settings are cleared on the counters that exist at
  // that moment.
  SetClassCounters("article", false);
  // An article's depths, as LaTeX counts them (part -1, chapter 0, section 1 ...);
  // the class sets its own.
  setCounter("secnumdepth", 3);
  setCounter("tocdepth", 3);
}

void AppendixCounters(bool chapters) {
  const char* top = chapters ? "chapter" : "section";
  // With the value at 0, the next step makes the first appendix A. Just the style is changed after
  // this, so the prefixes still work and an article's first subsection there prints as A.1.
  setCounter(top, 0);
  SetCounterStyle(top, CounterStyle::AlphCapital);
  if (counter_class.rfind("revtex", 0) == 0) {
    // REVTeX numbers an appendix's equations A1, A2, ... and its subsections 1, 2, ...
    setCounter("subsection", 0);
    setCounter("subsubsection", 0);
    SetCounterPrinting("subsection", CounterStyle::Arabic);
    SetCounterPrinting("subsubsection", CounterStyle::Alph);
    Named("subsubsection").heading = "\\thesubsubsection.";
    addToReset("equation", "section");
    // The empty separator joins the two numbers: section A and equation 1 give "A1". The reset
    // link added before it makes the equations start again with each section.
    SetCounterPrinting("equation", CounterStyle::Arabic, std::string("section"), false, "");
  }
}

// Wipes the printing and reset links of all counters, the user's included, but leaves their
// values. Links and formats that are to last must therefore be set after this call, and
// counter_class is kept for AppendixCounters.
void SetClassCounters(const std::string& cls, bool chapters) {
  counter_class = cls;
  static const char* const units[] = {"part",          "chapter",   "section",     "subsection",
                                      "subsubsection", "paragraph", "subparagraph"};
  for (auto& [name, c] : Counters) {
    c.resets.clear();
    c.prefix.reset();
    c.only_positive = false;
    c.style = CounterStyle::Arabic;
    c.separator = ".";
    c.heading.reset();
  }
  // Each unit resets the one below it and is printed after it.
  for (int i = 2; i < 7; i++) {
    addToReset(units[i], units[i - 1]);
    // Starts at the subsection: whether a section carries a prefix depends on the class and is
    // decided below.
    if (i > 2) SetCounterPrinting(units[i], CounterStyle::Arabic, units[i - 1]);
  }
  // RegisterDefaultCounters does not list part; this call creates it, at 0, if it is not there
  // yet.
  SetCounterStyle("part", CounterStyle::RomanCapital);
  SetCounterStyle("mpfootnote", CounterStyle::Alph);
  if (chapters) {
    // The chapter classes number within chapters, without the prefix before the
    // first chapter.
    SetCounterPrinting("section", CounterStyle::Arabic, std::string("chapter"));
    for (const char* c : {"equation", "figure", "table", "footnote"}) {
      addToReset(c, "chapter");
      // Footnotes start again in each chapter but print their bare number, so they get the reset
      // without the prefix.
      if (std::string(c) != "footnote") SetCounterPrinting(c, CounterStyle::Arabic, std::string("chapter"), true);
    }
  } else {
    addToReset("section", "part");
  }
  if (cls == "IEEEtran") {
    // Sections I, II, ...; a subsection is headed "A." and referred to as I-A, a
    // subsubsection headed "1)" and referred to as I-A1.
    SetCounterStyle("section", CounterStyle::RomanCapital);
    SetCounterPrinting("subsection", CounterStyle::AlphCapital, std::string("section"), false, "-");
    SetCounterPrinting("subsubsection", CounterStyle::Arabic, std::string("subsection"), false, "");
    Named("section").heading = "\\thesection.";
    Named("subsection").heading = "\\Alph{subsection}.";
    Named("subsubsection").heading = "\\arabic{subsubsection})";
  } else if (cls.rfind("revtex", 0) == 0) {
    SetCounterStyle("table", CounterStyle::RomanCapital);
    // Sections I, II, ..., subsections A, B, ... and subsubsections 1, 2, ... each
    // headed with a point.
    SetCounterStyle("section", CounterStyle::RomanCapital);
    // No prefix is passed, which removes the one set in the loop above: \thesubsection prints "A"
    // and not "I.A".
    SetCounterPrinting("subsection", CounterStyle::AlphCapital);
    SetCounterPrinting("subsubsection", CounterStyle::Arabic);
    for (const char* unit : {"section", "subsection", "subsubsection"})
      Named(unit).heading = std::string("\\the") + unit + ".";
  }
}

// \value{name} stands where TeX reads a number (\ifnum, \setcounter): read alone, it
// prints nothing.
void CmdCounter(int code) {
  // The name is read whatever the code, so that it does not turn into text; for COUNTER_VALUE that
  // is all that happens.
  std::string name = Trimmed(getBraceParam());
  diagnostics(4, "Entering CmdCounter(), <%s>", name.c_str());
  if (code == COUNTER_NEW) {
    std::optional<std::string> within = getBracketParam();
    newCounter(name, within ? std::optional<std::string>(Trimmed(*within)) : std::nullopt);
  } else if (code == COUNTER_STEP || code == COUNTER_REFSTEP) {
    stepCounter(name);
  } else if (code == COUNTER_SET || code == COUNTER_ADD) {
    std::string value_text = getBraceParam();
    int value = 0;
    size_t open = value_text.find('{'), close = value_text.find('}');
    // A brace pair in the value marks a \value{name}, and the counter between the braces supplies
    // the number. Otherwise the text must begin with an integer, or the counter is left untouched.
    if (open != std::string::npos && close != std::string::npos && close > open) {
      std::string counter = value_text.substr(open + 1, close - open - 1);
      diagnostics(4, "CmdCounter() processing \\value{%s}", counter.c_str());
      value = getCounter(counter);
    } else if (sscanf(value_text.c_str(), "%d", &value) != 1) {
      diagnostics(1, "Bad parameter in set/addcounter{%s}{%s}", name.c_str(), value_text.c_str());
      return;
    }
    if (code == COUNTER_SET)
      setCounter(name, value);
    else
      setCounter(name, (existsCounter(name) ? getCounter(name) : 0) + value);
  }
}

void CmdCounterWithin(int code) {
  std::string counter = Trimmed(getBraceParam());
  std::string within = Trimmed(getBraceParam());
  if (counter.empty() || within.empty()) return;
  // Both must exist already, because addToReset and SetCounterPrinting would otherwise create a
  // counter from a misspelled name.
  if (!existsCounter(within) || !existsCounter(counter)) {
    diagnostics(1, "No counter '%s' to number '%s' within; the numbering stays as it was",
                existsCounter(within) ? counter.c_str() : within.c_str(), counter.c_str());
    return;
  }
  switch (code) {
    case WITHIN_NUMBERWITHIN:
    case WITHIN_COUNTERWITHIN:
      addToReset(counter, within);
      // The unstarred forms change the printing as well as the reset: equation 3 in section 2
      // prints as "2.3". The starred forms and \@addtoreset leave the printed form alone.
      SetCounterPrinting(counter, CounterStyle::Arabic, within);
      break;
    case WITHIN_COUNTERWITHIN_STAR:
    case WITHIN_ADDTORESET: addToReset(counter, within); break;
    case WITHIN_COUNTERWITHOUT:
      removeFromReset(counter, within);
      SetCounterPrinting(counter, CounterStyle::Arabic);
      break;
    case WITHIN_COUNTERWITHOUT_STAR:
    case WITHIN_REMOVEFROMRESET: removeFromReset(counter, within); break;
    default: break;
  }
}

void CmdCounterStyle(int code) {
  std::string arg = getBraceParam();
  std::string counter = arg.rfind("\\c@", 0) == 0 ? arg.substr(3) : Trimmed(arg);
  if (counter.empty()) return;
  // The code is cast straight to a CounterStyle, so the order of that enum is part of the command
  // table's contract. An unknown counter counts as 0.
  WriteCounterText(
      FormatCounterValue(existsCounter(counter) ? getCounter(counter) : 0, static_cast<CounterStyle>(code)));
}

bool WriteTheCounter(const std::string& name) {
  // False tells the caller that nothing was written. A word such as "therefore" fails as long as
  // no counter is called "refore", and "the" alone fails on its length.
  if (name.size() <= 3 || name.compare(0, 3, "the") != 0 || !existsCounter(name.substr(3))) return false;
  WriteCounterText(TheCounter(name.substr(3)));
  return true;
}
