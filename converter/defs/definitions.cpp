// The definition store of the user's commands and the substitution of their
// arguments, with the readers of \def, \newcommand, \renewcommand and relatives.

#include "defs/definitions.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/scan.h"
#include "defs/counters.h"
#include "defs/packages.h"
#include "input/parser.h"

namespace {

struct Definition {
  std::string name;                        // without the backslash
  std::string def;                         // the replacement text as written
  int params;                              // 0 to 9
  std::optional<std::string> opt_default;  // the first argument is optional when set
  bool at_letter = false;                  // made where '@' is a letter (a package file)
  bool runaway = false;                    // found to expand without end in a formula
  std::string builtin;                     // \let to a built-in command: its name
};

// Entries are appended and replaced in place, never removed. Every command and, in
// the splitter, every character of a command name is looked up, so each look-up is
// one hash probe whatever the number of definitions: the names in a map for exact
// look-ups, and the hash of every prefix of every name for the prefix test.
std::vector<Definition> Definitions;

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
std::unordered_map<std::string, int, NameHash, std::equal_to<>> DefinitionIndex;
std::unordered_set<uint64_t> DefinitionPrefixes;
// The texts of \DeclareMathOperator, true for the starred form (limits below and
// above): a formula reader that meets the box of one knows it for an operator.
std::unordered_map<std::string, bool, NameHash, std::equal_to<>> OperatorTexts;

// FNV-1a, extended one character at a time, so that the hashes of all prefixes of a
// name come from one pass over it.
constexpr uint64_t kPrefixSeed = 14695981039346656037ull;
uint64_t ExtendPrefixHash(uint64_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 1099511628211ull; }

uint64_t PrefixHash(std::string_view s) {
  uint64_t h = kPrefixSeed;
  for (char c : s) h = ExtendPrefixHash(h, c);
  return h;
}

// The logos keep their built-in conversion.
bool Refused(const std::string& name) {
  static const char* const kRefused[] = {"LaTeX", "TeX", "AmSTeX", "BibTex", "LaTeXe", "AmSLaTeX"};
  for (const char* r : kRefused)
    if (name == r) return true;
  return false;
}

// A heading redefined through LaTeX's \@startsection (or \secdef) changes only its
// spacing and font: the built-in heading stays, rather than LaTeX's internals
// turning into text.
bool RestylesHeading(const std::string& name, const std::string& def) {
  static const char* const kHeadings[] = {"part",          "chapter",   "section",     "subsection",
                                          "subsubsection", "paragraph", "subparagraph"};
  size_t b = def.find_first_not_of(" \t\n");
  if (b == std::string::npos) return false;
  if (def.compare(b, 14, "\\@startsection") != 0 && def.compare(b, 7, "\\secdef") != 0) return false;
  for (const char* h : kHeadings)
    if (name == h) return true;
  return false;
}

// A control word written right before an argument that begins with a letter, or at
// the end of a body that letters follow, would run into them (\ntt#1 with "amsmath"
// is not \nttamsmath): TeX reads the body's tokens before it substitutes, so a blank,
// which the reader drops after a command name, keeps them apart (EndsInControlWord).

// The same test for a text that only grows and is asked again after each piece: the
// answer is carried over and only the new characters are looked at, so that a body
// such as #1#1#1... with a word for #1 is not scanned back over all its letters each
// time. (A run of backslashes is passed over at most once, for the letters after it.)
class ControlWordEnd {
 public:
  bool Ends(const std::string& text) {
    size_t i = text.size();
    while (i > seen_ && isalpha(static_cast<unsigned char>(text[i - 1]))) i--;
    // New letters that only lengthen the run of letters already there change nothing.
    bool lengthened = i == seen_ && seen_ > 0 && isalpha(static_cast<unsigned char>(text[seen_ - 1]));
    if (!lengthened) ends_ = EndsInControlWord(text);
    seen_ = text.size();
    return ends_;
  }

 private:
  size_t seen_ = 0;  // the length of the text when last asked
  bool ends_ = false;
};

// A runaway recursive definition with arguments doubles its text at every level, and
// nested uses of one that repeats its argument multiply it at every level: each
// expansion stays small, but the source stack's depth limit would come only after
// memory or time is exhausted. So all the expansions of a document together stop at
// a bound: a base some thirty times what the most of several hundred real documents
// expanded to, reached in a fraction of a second, and a share that grows with the
// files read, so that a large document that uses its macros throughout still
// converts whole.
constexpr size_t kMaxExpansion = size_t{1} << 22;
constexpr size_t kExpansionPerInputByte = 16;
size_t ExpandedSoFar = 0;

size_t ExpansionBound() { return kMaxExpansion + kExpansionPerInputByte * FileBytesRead(); }

// Ends the run when an expansion of this size would pass the bound.
void CheckExpansionBound(size_t size) {
  size_t bound = ExpansionBound();
  if (ExpandedSoFar > bound || size > bound - ExpandedSoFar)
    diagnostics(0,
                "Expansion of a macro grows past %zu characters, counted with all the expansions before it; "
                "is it defined by itself?",
                bound);
}

void Append(const std::string& name, const std::string& def, int params, const std::optional<std::string>& opt) {
  DefinitionIndex.emplace(name, static_cast<int>(Definitions.size()));
  uint64_t h = kPrefixSeed;
  for (char c : name) DefinitionPrefixes.insert(h = ExtendPrefixHash(h, c));
  Definitions.push_back({name, def, params, opt, AtIsLetter(), false, ""});
}

// Replaces (or stores) a definition, as \def does in TeX: from here on the new text counts.
void Replace(const std::string& name, const std::string& def, int params, const std::optional<std::string>& opt) {
  if (Refused(name)) return;
  int i = existsDefinition(name);
  if (i < 0) {
    Append(name, def, params, opt);
    return;
  }
  Definitions[i].def = def;
  Definitions[i].params = params;
  Definitions[i].opt_default = opt;
  Definitions[i].runaway = false;
  Definitions[i].at_letter = AtIsLetter();
  Definitions[i].builtin.clear();
}

void ReplaceAll(std::string* s, const std::string& from, const std::string& to, bool eat_blanks) {
  size_t at = 0;
  while ((at = s->find(from, at)) != std::string::npos) {
    size_t end = at + from.size();
    if (eat_blanks)
      while (end < s->size() && ((*s)[end] == ' ' || (*s)[end] == '\n')) end++;
    s->replace(at, end - at, to);
    at += to.size();
  }
}

// The number of parameters from a bracket such as [2]; none given is 0.
int ParamCount(const std::optional<std::string>& bracket) {
  if (!bracket) return 0;
  size_t p = 0;
  while (p < bracket->size() && (*bracket)[p] == ' ') p++;
  if (p >= bracket->size() || !isdigit(static_cast<unsigned char>((*bracket)[p])))
    diagnostics(0, "non-numeric number of parameters in newcommand");
  return (*bracket)[p] - '0';
}

// The command name of \newcommand{\name} or \newcommand\name, without its backslash.
std::string ReadDefinedName() {
  std::string name = getBraceParam();
  UpdateLineNumber(name);
  size_t b = 0, e = name.size();
  while (b < e && isspace(static_cast<unsigned char>(name[b]))) b++;
  while (e > b && isspace(static_cast<unsigned char>(name[e - 1]))) e--;
  name = name.substr(b, e - b);
  return name.empty() ? name : name.substr(1);
}

bool SkipStar() {
  char c = getNonSpace();
  if (c == '*') return true;
  ungetTexChar(c);
  return false;
}

}  // namespace

int DefinitionCount() { return static_cast<int>(Definitions.size()); }

bool DefinitionAtLetter(int index) { return index >= 0 && index < DefinitionCount() && Definitions[index].at_letter; }

void ResetDefinitions() {
  Definitions.clear();
  DefinitionIndex.clear();
  DefinitionPrefixes.clear();
  OperatorTexts.clear();
  ExpandedSoFar = 0;
}

bool strequal(const char* a, const char* b) { return a && b && std::string_view(a) == std::string_view(b); }

void newDefinition(const std::string& name, const std::string& def, int params,
                   const std::optional<std::string>& opt_default) {
  diagnostics(3, "Adding macro <%s>=<%s>", name.c_str(), def.c_str());
  if (Refused(name)) return;
  if (existsDefinition(name) >= 0) {
    diagnostics(3, "macro <%s> is already defined; the first definition stays", name.c_str());
    return;
  }
  Append(name, def, params, opt_default);
}

void renewDefinition(const std::string& name, const std::string& def, int params,
                     const std::optional<std::string>& opt_default) {
  diagnostics(3, "renewDefinition seeking <%s>\n", name.c_str());
  if (Refused(name)) return;
  if (existsDefinition(name) < 0) {
    newDefinition(name, def, params, opt_default);
    // \thec of a counter c exists, though as no definition of the document's.
    bool counter_format = name.size() > 3 && name.compare(0, 3, "the") == 0 && existsCounter(name.substr(3));
    if (!counter_format) diagnostics(1, "No existing definition for \\%s", name.c_str());
    return;
  }
  Replace(name, def, params, opt_default);
}

int existsDefinition(std::string_view name) {
  if (Definitions.empty()) return -1;
  auto it = DefinitionIndex.find(name);
  return it == DefinitionIndex.end() ? -1 : it->second;
}

bool maybeDefinition(std::string_view text, size_t n) {
  if (n == 0) return true;
  if (Definitions.empty()) return false;
  // A text shorter than n matches only a name that ends where it ends.
  if (text.size() < n) return DefinitionIndex.find(text) != DefinitionIndex.end();
  std::string_view prefix = text.substr(0, n);
  if (DefinitionIndex.find(prefix) != DefinitionIndex.end()) return true;
  // Two prefixes of equal hash are taken alike; a wrong "maybe" only makes the
  // splitter read on to the end of the name, where the exact look-up decides.
  return DefinitionPrefixes.count(PrefixHash(prefix)) != 0;
}

std::optional<std::string> expandDefinition(int index) {
  if (index < 0 || index >= DefinitionCount()) return std::nullopt;
  const Definition d = Definitions[index];  // a copy: reading arguments may define more
  diagnostics(3, "expandDefinition name   =<%s>", d.name.c_str());
  diagnostics(3, "expandDefinition def    =<%s>", d.def.c_str());
  diagnostics(3, "expandDefinition params =<%d>", d.params);
  std::string text = expandmacro(d.def, d.params, d.opt_default);
  // The text that follows the use must not run into the body's last command name.
  if (EndsInControlWord(text)) text.push_back(' ');
  return text;
}

namespace {

// What closes the groups a text leaves open, so that reading arguments from it never
// runs past its end (which ends the run for a document's text): a brace for every
// open brace and, when the text begins with an optional argument that is not closed,
// a bracket.
std::string Closers(std::string_view text) {
  int braces = 0, brackets = 0;
  bool optional = false, first = true;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (first && (c == ' ' || c == '\n' || c == '\t')) continue;
    if (first && c == '[') optional = true;
    first = false;
    if (c == '\\') {
      i++;
      continue;
    }
    if (c == '{') braces++;
    if (c == '}' && braces > 0) braces--;
    if (optional && c == '[') brackets++;
    if (optional && c == ']' && --brackets == 0) optional = false;
  }
  return std::string(braces, '}') + (optional ? "]" : "");
}

}  // namespace

std::optional<std::string> expandDefinitionIn(int index, std::string_view rest, size_t* read) {
  *read = 0;
  std::string closers = Closers(rest);
  if (closers.empty()) {
    PushSource(std::nullopt, rest);
  } else {
    std::string closed(rest);
    PushSourceOwned(closed + closers);
  }
  std::optional<std::string> text = expandDefinition(index);
  std::string_view source;
  size_t pos = 0;
  if (PeekStringSource(&source, &pos)) *read = std::min(pos, rest.size());
  PopSource();
  return text;
}

void MarkRunawayDefinition(int index) {
  if (index >= 0 && index < DefinitionCount()) Definitions[index].runaway = true;
}

bool RunawayDefinition(int index) { return index >= 0 && index < DefinitionCount() && Definitions[index].runaway; }

std::optional<bool> MathOperatorLimits(std::string_view text) {
  auto it = OperatorTexts.find(text);
  if (it == OperatorTexts.end()) return std::nullopt;
  return it->second;
}

std::string expandmacro(const std::string& text, int params, const std::optional<std::string>& opt_default) {
  if (params < 1) {
    CheckExpansionBound(text.size());
    ExpandedSoFar += text.size();
    return text;
  }
  std::vector<std::string> args;
  for (int i = 0; i < params; i++) {
    if (i == 0 && opt_default)
      args.push_back(getBracketParam().value_or(*opt_default));
    else
      args.push_back(getBraceParam());
    diagnostics(5, "argument #%d <%s>", i + 1, args.back().c_str());
  }
  const std::string& copy = text;

  std::string result;
  ControlWordEnd control_word;
  size_t p = 0;
  for (;;) {
    size_t hash = copy.find('#', p);
    if (hash == std::string::npos) {
      result.append(copy, p, std::string::npos);
      break;
    }
    result.append(copy, p, hash - p);
    // The piece is copied for the trace only when the trace is printed.
    if (g_verbosity_level >= 3) diagnostics(3, "expandmacro piece =<%s>", copy.substr(p, hash - p).c_str());
    if (hash + 1 >= copy.size()) break;  // a '#' that ends the text is dropped
    char c = copy[hash + 1];
    int k = c - '1';
    if (c == '#') {
      result.push_back('#');
      diagnostics(3, "expandmacro ## = #");
    } else if (k < 0) {
      // #0 and the like stand for nothing.
    } else if (k < params) {
      if (!args[k].empty() && isalpha(static_cast<unsigned char>(args[k][0])) && control_word.Ends(result))
        result.push_back(' ');
      result += args[k];
      diagnostics(3, "expandmacro arg =<%s>", args[k].c_str());
    } else {
      diagnostics(1, "confusing definition in macro=<%s>", text.c_str());
    }
    p = hash + 2;
    CheckExpansionBound(result.size());
  }
  CheckExpansionBound(result.size());
  ExpandedSoFar += result.size();
  // \csname name\endcsname in the text stands for \name, the arguments in it included
  // (\csname bibitem#1\endcsname).
  ReplaceAll(&result, "\\endcsname", "", false);
  ReplaceAll(&result, "\\csname", "\\", true);
  diagnostics(3, "expandmacro expanded=<%s>", result.c_str());
  return result;
}

void CmdNewDef(int code) {
  // A definition's body is read as tokens: \verb in it is no verbatim text yet.
  PlainBracesScope plain_braces;
  std::string name, def;
  int params = 0;
  std::optional<std::string> opt_default, operator_text;
  if (code == DEF_DEF) {
    // \def{x} has no name: the group is left to be converted as text.
    char first = getTexChar();
    ungetTexChar(first);
    std::optional<std::string> cmd = first == '\\' ? getSimpleCommand() : std::nullopt;
    if (!cmd) {
      diagnostics(1, "Definition does not start with '\\' skipping");
      return;
    }
    name = cmd->substr(1);
    // The parameter text up to the brace: its digits count the parameters.
    char c;
    while ((c = getTexChar()) != '{' && !(c == 0 && !StillSource()))
      if (isdigit(static_cast<unsigned char>(c))) params++;
    if (c == '{') ungetTexChar(c);
    if (params > 9) params = 9;
    def = getBraceParam();
    UpdateLineNumber(def);
    if (RestylesHeading(name, def)) {
      diagnostics(2, "\\%s restyled through \\@startsection: the built-in heading is kept", name.c_str());
      return;
    }
    if (name.empty()) {
      diagnostics(1, "Definition without a command name skipped");
      return;
    }
    Replace(name, def, params, std::nullopt);
  } else {
    // The starred \DeclareMathOperator* may come here with its star still to read.
    if (SkipStar() && code == DEF_MATHOPERATOR) code = DEF_MATHOPERATOR_LIMITS;
    name = ReadDefinedName();
    if (code == DEF_MATHOPERATOR || code == DEF_MATHOPERATOR_LIMITS) {
      operator_text = getBraceParam();
      UpdateLineNumber(*operator_text);
      // A box: its letters are set upright even inside a formula.
      def = "\\mbox{" + *operator_text + "}";
    } else {
      std::optional<std::string> count = getBracketParam();
      if (count) UpdateLineNumber(*count);
      params = ParamCount(count);
      // A second bracket makes the first argument optional, with this default.
      if (count && params > 0) {
        opt_default = getBracketParam();
        if (opt_default) UpdateLineNumber(*opt_default);
      }
      def = getBraceParam();
      UpdateLineNumber(def);
    }
    if (name.empty()) {
      diagnostics(1, "Definition without a command name skipped");
      return;
    }
    if (RestylesHeading(name, def)) {
      diagnostics(2, "\\%s restyled through \\@startsection: the built-in heading is kept", name.c_str());
      return;
    }
    if (code == DEF_RENEWCOMMAND) {
      renewDefinition(name, def, params, opt_default);
    } else if (code == DEF_DECLARE) {
      Replace(name, def, params, opt_default);
    } else if (code == DEF_PROVIDECOMMAND && IsKnownCommandName(name)) {
      // A name known already (ours, a configuration entry's or the user's) keeps its meaning.
      diagnostics(3, "\\providecommand of the known \\%s skipped", name.c_str());
    } else {
      newDefinition(name, def, params, opt_default);
    }
    if (operator_text) OperatorTexts[*operator_text] |= code == DEF_MATHOPERATOR_LIMITS;
  }
  diagnostics(3, "CmdNewDef name=<%s> param=%d def=<%s>", name.c_str(), params, def.c_str());
}

namespace {

// The arguments of an xparse argument signature such as "m", "O{1} m m" or
// "+o m". The converter's commands take one optional argument, the first, so any
// other kind of argument is read as a mandatory one, with a warning.
struct ArgSignature {
  int params = 0;
  std::optional<std::string> opt_default;
};

ArgSignature ReadArgSignature(const std::string& signature, const std::string& name) {
  ArgSignature a;
  for (size_t i = 0; i < signature.size(); i++) {
    char c = signature[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == '+' || c == '!') continue;
    std::optional<std::string> dflt;
    if (c == 'o') dflt = "";
    if (c == 'O' && i + 1 < signature.size() && signature[i + 1] == '{') {
      size_t j = std::min(GroupClose(signature, i + 1), signature.size());
      dflt = signature.substr(i + 2, j - i - 2);
      i = j;
    }
    if (dflt && a.params == 0) {
      a.opt_default = dflt;
    } else if (c != 'm') {
      diagnostics(1, "Argument type '%c' of \\%s is read as a mandatory argument", c, name.c_str());
    }
    if (a.params < 9) a.params++;
  }
  return a;
}

}  // namespace

void CmdNewDocumentCommand(int code) {
  // A definition's body is read as tokens: \verb in it is no verbatim text yet.
  PlainBracesScope plain_braces;
  std::string name = ReadDefinedName();
  std::string signature = getBraceParam();
  UpdateLineNumber(signature);
  std::string def = getBraceParam();
  UpdateLineNumber(def);
  if (name.empty()) {
    diagnostics(1, "Definition without a command name skipped");
    return;
  }
  ArgSignature a = ReadArgSignature(signature, name);
  diagnostics(3, "CmdNewDocumentCommand name=<%s> signature=<%s> def=<%s>", name.c_str(), signature.c_str(),
              def.c_str());
  if (code == DEF_NEWCOMMAND)
    newDefinition(name, def, a.params, a.opt_default);
  else if (code == DEF_RENEWCOMMAND)
    renewDefinition(name, def, a.params, a.opt_default);
  else
    Replace(name, def, a.params, a.opt_default);
}

void DocumentArgSignature(const std::string& signature, const std::string& name, int* params,
                          std::optional<std::string>* opt_default) {
  ArgSignature a = ReadArgSignature(signature, name);
  *params = a.params;
  *opt_default = a.opt_default;
}

namespace {

// A TeX number: decimal, 'octal, "hex, or `c (the code of a character, also as `\c).
int ReadTexNumber() {
  char c = getNonSpace();
  int base = 10;
  if (c == '`') {
    char d = getRawTexChar();
    if (d == '\\') d = getRawTexChar();
    return static_cast<unsigned char>(d);
  }
  if (c == '\'') {
    base = 8;
    c = getRawTexChar();
  } else if (c == '"') {
    base = 16;
    c = getRawTexChar();
  }
  int n = 0;
  bool any = false;
  for (;; c = getRawTexChar()) {
    int digit = isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (base == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : 99;
    if (digit >= base || n > 0x10FFFF) break;
    n = n * base + digit;
    any = true;
  }
  if (c != ' ') ungetTexChar(c);
  return any ? n : -1;
}

// The text that prints character code n, with TeX's special characters spelled out.
std::string CharacterText(int n) {
  switch (n) {
    case '\\': return "\\textbackslash{}";
    case '{': return "\\{";
    case '}': return "\\}";
    case '$': return "\\$";
    case '&': return "\\&";
    case '#': return "\\#";
    case '%': return "\\%";
    case '_': return "\\_";
    case '^': return "\\^{}";
    case '~': return "\\~{}";
    default: break;
  }
  if (n > ' ' && n < 127) return std::string(1, static_cast<char>(n));
  return FormatString("\\char%d{}", n);
}

}  // namespace

void CmdChardef(int) {
  std::optional<std::string> cmd = getSimpleCommand();
  if (!cmd || cmd->size() < 2) {
    diagnostics(1, "\\chardef without a command name skipped");
    return;
  }
  char c = getNonSpace();
  if (c != '=') ungetTexChar(c);
  int n = ReadTexNumber();
  if (n < 0) {
    diagnostics(1, "\\chardef%s without a number skipped", cmd->c_str());
    return;
  }
  Replace(cmd->substr(1), CharacterText(n), 0, std::nullopt);
}

void CmdIgnoreDef(int code) {
  // A definition's body is read as tokens: \verb in it is no verbatim text yet.
  PlainBracesScope plain_braces;
  if (code == IGNORE_DEF_REGISTER) {
    // \newcount\name: the register's name alone, and the blanks after it.
    std::optional<std::string> name = getSimpleCommand();
    if (name) skipSpaces();
    return;
  }
  char c;
  while ((c = getTexChar()) != '{')
    if (c == 0 && !StillSource()) return;
  parseBrace();
}

namespace {

// One token of a \let: a command name with its backslash, or a single character.
std::string ReadLetToken() {
  char c = getTexChar();
  if (c != '\\') return c ? std::string(1, c) : std::string();
  std::string name = "\\";
  c = getRawTexChar();
  auto letter = [](char ch) { return isalpha(static_cast<unsigned char>(ch)) || (ch == '@' && AtIsLetter()); };
  if (!letter(c)) return name + c;
  while (letter(c)) {
    name.push_back(c);
    c = getRawTexChar();
  }
  ungetTexChar(c);
  return name;
}

}  // namespace

// \let\a\b, \let\a=\b, \let\a= x: the whole assignment is read, so that no part of it
// turns into text. A copy of a user command or of a character is stored; a command
// that is no definition makes \a an alias of the built-in \b, so that \let\old\cmd
// followed by a redefinition of \cmd in terms of \old ends in the built-in once.
void CmdIgnoreLet(int) {
  std::string target = ReadLetToken();
  char c = getNonSpace();
  if (c == '=') {
    c = getTexChar();
    if (c != ' ') ungetTexChar(c);
  } else {
    ungetTexChar(c);
  }
  std::string source = ReadLetToken();
  if (source.size() > 1 && source[0] == '\\' && isalpha(static_cast<unsigned char>(source[1]))) skipSpaces();
  diagnostics(4, "CmdIgnoreLet <%s> <%s>", target.c_str(), source.c_str());
  if (target.size() < 2 || target[0] != '\\' || source.empty()) return;
  std::string name = target.substr(1);
  if (source[0] == '\\') {
    std::string_view from = std::string_view(source).substr(1);
    int i = existsDefinition(from);
    if (i >= 0) {
      Definition d = Definitions[i];
      Replace(name, d.def, d.params, d.opt_default);
      int j = existsDefinition(name);
      if (j >= 0) Definitions[j].builtin = d.builtin;
    } else if (from.size() > 1 || isalpha(static_cast<unsigned char>(from[0]))) {
      // The built-in command as it is now: a later redefinition of it, even one
      // that calls this name, does not change what this name does.
      Replace(name, source, 0, std::nullopt);
      int j = existsDefinition(name);
      if (j >= 0) Definitions[j].builtin = std::string(from);
    }
  } else if (source != "{" && source != "}") {
    Replace(name, source, 0, std::nullopt);
  }
}

std::optional<std::string> DefinitionText(std::string_view name) {
  int i = existsDefinition(name);
  if (i < 0 || Definitions[i].params != 0 || !Definitions[i].builtin.empty()) return std::nullopt;
  return Definitions[i].def;
}

const std::string* BuiltinAlias(int index) {
  if (index < 0 || static_cast<size_t>(index) >= Definitions.size() || Definitions[index].builtin.empty())
    return nullptr;
  return &Definitions[index].builtin;
}

// \csname name\endcsname is the command \name; its text goes back to the input so
// that a command with arguments finds them behind it.
void CmdCsname(int) {
  std::string name;
  for (;;) {
    char c = getTexChar();
    if (c == 0 && !StillSource()) break;
    name.push_back(c);
    if (name.size() >= 10 && name.compare(name.size() - 10, 10, "\\endcsname") == 0) {
      name.resize(name.size() - 10);
      break;
    }
  }
  size_t b = 0, e = name.size();
  while (b < e && isspace(static_cast<unsigned char>(name[b]))) b++;
  while (e > b && isspace(static_cast<unsigned char>(name[e - 1]))) e--;
  name = name.substr(b, e - b);
  diagnostics(4, "CmdCsname <%s>", name.c_str());
  if (name.empty()) return;
  std::string command = "\\" + name + " ";
  for (size_t i = command.size(); i-- > 0;) ungetTexChar(command[i]);
}
