// A package or class file of the document's own is read for what LaTeX would take
// from it: its definitions, options and conditionals. It writes no text; what the
// reader cannot take is skipped a line at a time with a warning, never fatally.

#include "defs/packages.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/util.h"
#include "config/cfg.h"
#include "defs/definitions.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "engine/ignore.h"
#include "input/parser.h"

namespace {

// A real package is a few hundred kilobytes; anything much larger is not one.
constexpr off_t kMaxPackageBytes = off_t{4} << 20;
// Packages that load packages that load packages: far deeper than any real chain.
constexpr int kMaxLoadDepth = 20;
// Folders a TEXINPUTS entry ending in // opens below it.
constexpr int kMaxSearchDepth = 8;
// Skipped lines warned about one by one in a file; the rest are traced.
constexpr int kMaxLineWarnings = 20;

struct OptionCode {
  std::string name;
  std::string code;
};

// One file being read: its name for messages, its options and what it declares.
struct PackageFile {
  std::string shown;
  std::string options;
  std::vector<OptionCode> declared;
  std::optional<std::string> other_options;  // \DeclareOption*
  std::vector<std::string> at_end;           // \AtEndOfPackage, \AtEndOfClass
  int depth = 0;                             // the source depth of its text
  size_t counted = 0;                        // characters of the text whose lines are counted
  int line = 1;
  int warnings = 0;
  bool ended = false;  // \endinput
};

std::set<std::string> g_read_files;            // real paths, each file read once
std::vector<std::string> g_reading;            // real paths being read, outermost first
std::set<std::string> g_loaded_packages;       // names, for \@ifpackageloaded
std::set<std::string> g_loaded_classes;        // names, for \@ifclassloaded
std::map<std::string, std::string> g_passed;   // \PassOptionsToPackage/Class, by name
std::vector<std::string> g_at_begin_document;  // texts, in order
std::map<std::string, bool> g_flags;           // \newif flags by name (without "if")
std::vector<PackageFile*> g_files;             // the files being read, innermost last
std::vector<bool> g_group_at_letter;           // the '@' rule at each open \begingroup

bool IsAsciiLetterOrAt(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@'; }

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> FindBelow(const std::string& dir, const std::string& file, int depth) {
  std::string here = dir.empty() || dir.back() == '/' ? dir + file : dir + "/" + file;
  if (IsRegularFile(here)) return here;
  if (depth >= kMaxSearchDepth) return std::nullopt;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> subdirs;
  while (dirent* entry = readdir(d)) {
    std::string n = entry->d_name;
    if (n == "." || n == "..") continue;
    std::string path = dir.empty() || dir.back() == '/' ? dir + n : dir + "/" + n;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) subdirs.push_back(path);
  }
  closedir(d);
  std::sort(subdirs.begin(), subdirs.end());
  for (const std::string& sub : subdirs)
    if (std::optional<std::string> found = FindBelow(sub, file, depth + 1)) return found;
  return std::nullopt;
}

std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) b++;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> out;
  for (const std::string& piece : SplitAt(list, ',')) {
    std::string n = Trimmed(piece);
    if (!n.empty()) out.push_back(n);
  }
  return out;
}

PackageFile& Current() { return *g_files.back(); }

// The line of the current file at its read position.
int LineHere() {
  PackageFile& f = Current();
  std::string_view text;
  size_t pos = 0;
  if (SourceDepth() != f.depth || !PeekStringSource(&text, &pos)) return f.line;
  if (pos < f.counted) {  // characters pushed back: count again from the start
    f.counted = 0;
    f.line = 1;
  }
  for (size_t i = f.counted; i < pos && i < text.size(); i++)
    if (text[i] == '\n') f.line++;
  f.counted = pos;
  return f.line;
}

void WarnLine(int line, const std::string& what) {
  PackageFile& f = Current();
  if (++f.warnings <= kMaxLineWarnings) {
    diagnostics(1, "%s, line %d: %s; the line is skipped", f.shown.c_str(), line, what.c_str());
    if (f.warnings == kMaxLineWarnings)
      diagnostics(1, "%s: further lines it cannot take are skipped without a warning", f.shown.c_str());
  } else {
    diagnostics(2, "%s, line %d: %s; the line is skipped", f.shown.c_str(), line, what.c_str());
  }
}

bool AtEnd() { return SourceDepth() < Current().depth || (SourceDepth() == Current().depth && !StillSource()); }

// The rest of the line, with the lines that a group opened on it runs into.
void SkipRestOfLine() {
  int depth = 0;
  bool escaped = false;
  for (;;) {
    if (AtEnd()) return;
    char c = getRawTexChar();
    if (c == 0) return;
    if (escaped) {
      escaped = false;
      continue;
    }
    if (c == '\\') {
      escaped = true;
    } else if (c == '%') {
      while (!AtEnd() && (c = getRawTexChar()) != '\n' && c != 0) {
      }
      if (depth <= 0) return;
    } else if (c == '{') {
      depth++;
    } else if (c == '}') {
      depth--;
    } else if (c == '\n' && depth <= 0) {
      return;
    }
  }
}

// A command name after its backslash, '@' a letter; one other character alone.
std::string ReadName() {
  char c = getRawTexChar();
  if (!IsAsciiLetterOrAt(c)) return c ? std::string(1, c) : std::string();
  std::string name;
  while (IsAsciiLetterOrAt(c)) {
    name.push_back(c);
    c = getRawTexChar();
  }
  ungetTexChar(c);
  return name;
}

void SkipBlanks() {
  for (;;) {
    char c = getTexChar();
    if (c != ' ' && c != '\n' && c != '\t') {
      ungetTexChar(c);
      return;
    }
  }
}

// The name of the command that comes next (\X, or {\X}), without its backslash.
std::optional<std::string> ReadCommandToken() {
  SkipBlanks();
  char c = getTexChar();
  if (c == '{') {
    std::string inner = Trimmed(getDelimitedText('{', '}', true));
    if (inner.size() > 1 && inner[0] == '\\') return inner.substr(1);
    return std::nullopt;
  }
  if (c != '\\') {
    ungetTexChar(c);
    return std::nullopt;
  }
  return ReadName();
}

bool IsFlagName(const std::string& name) { return g_flags.count(name) != 0; }

// The conditionals of TeX, LaTeX's internal ones and the engine tests packages make.
bool IsConditional(const std::string& name) {
  static const std::set<std::string> primitives = {
      "if",       "ifcat",      "ifnum",      "ifdim", "ifodd",   "ifvmode",  "ifhmode",  "ifmmode", "ifinner",
      "ifvoid",   "ifhbox",     "ifvbox",     "ifx",   "ifeof",   "iftrue",   "iffalse",  "ifcase",  "ifdefined",
      "ifcsname", "iffontchar", "ifincsname", "ifpdf", "ifxetex", "ifluatex", "ifpdftex", "iftutex", "ifvtex"};
  if (name.size() < 2 || name.compare(0, 2, "if") != 0) return false;
  return primitives.count(name) || name.compare(0, 3, "if@") == 0 || IsFlagName(name.substr(2));
}

std::string ReadToEndcsname() {
  std::string name;
  for (;;) {
    if (AtEnd()) break;
    char c = getTexChar();
    if (c == 0) break;
    name.push_back(c);
    if (name.size() >= 10 && name.compare(name.size() - 10, 10, "\\endcsname") == 0) {
      name.resize(name.size() - 10);
      break;
    }
  }
  return Trimmed(name);
}

void ReadText(const std::string& text);

// Skips to the \else or \fi that ends a false branch (stop_at_else) or to the \fi that
// ends the rest of a true one; conditionals inside are skipped whole. True when an
// \else was met (the else branch is read next).
bool SkipBranch(bool stop_at_else) {
  int nested = 0;
  bool after_newif = false;
  for (;;) {
    if (AtEnd()) return false;
    char c = getTexChar();
    if (c != '\\') continue;
    std::string name = ReadName();
    if (after_newif) {
      after_newif = false;
      continue;
    }
    if (name == "newif") {
      after_newif = true;
    } else if (IsConditional(name)) {
      nested++;
    } else if (name == "fi") {
      if (nested-- == 0) return false;
    } else if ((name == "else" || name == "or") && nested == 0 && stop_at_else) {
      // \ifcase's branches other than the \else one are not taken.
      if (name == "else") return true;
    }
  }
}

// A conditional's truth from what this program knows; none for a test it cannot decide.
std::optional<bool> Decide(const std::string& name) {
  if (name == "iftrue") return true;
  if (name == "iffalse") return false;
  if (name.size() > 2 && IsFlagName(name.substr(2))) return g_flags[name.substr(2)];
  if (name == "ifdefined") {
    std::optional<std::string> x = ReadCommandToken();
    return x ? std::optional<bool>(IsKnownCommandName(*x)) : std::nullopt;
  }
  if (name == "ifcsname") return IsKnownCommandName(ReadToEndcsname());
  if (name == "ifx") {
    SkipBlanks();
    std::optional<std::string> x;
    char c = getTexChar();
    if (c == '\\') {
      std::string first = ReadName();
      if (first == "csname")
        x = ReadToEndcsname();
      else
        x = first;
    } else {
      ungetTexChar(c);
      return std::nullopt;
    }
    std::optional<std::string> y = ReadCommandToken();
    if (y && (*y == "relax" || *y == "undefined" || *y == "@undefined")) return !IsKnownCommandName(*x);
    return std::nullopt;
  }
  return std::nullopt;
}

void Conditional(const std::string& name, int line) {
  std::optional<bool> truth = Decide(name);
  if (!truth) {
    diagnostics(2, "%s, line %d: \\%s is not decided here; its \\else branch is taken", Current().shown.c_str(), line,
                name.c_str());
    truth = false;
  }
  if (!*truth) SkipBranch(true);
  // A true branch is read on; its \else, when it comes, skips to the \fi.
}

void RunOptionCode(const std::string& code, const std::string& option) {
  std::string text = code;
  for (size_t at = 0; (at = text.find("\\CurrentOption", at)) != std::string::npos;) {
    text.replace(at, 14, option);
    at += option.size();
  }
  ReadText(text);
}

void ProcessOptions(bool in_given_order) {
  PackageFile& f = Current();
  std::vector<std::string> given = Names(f.options);
  auto declared = [&](const std::string& n) -> const OptionCode* {
    for (const OptionCode& o : f.declared)
      if (o.name == n) return &o;
    return nullptr;
  };
  std::vector<std::string> order;
  if (in_given_order) {
    order = given;
  } else {
    for (const OptionCode& o : f.declared)
      if (std::find(given.begin(), given.end(), o.name) != given.end()) order.push_back(o.name);
    for (const std::string& g : given)
      if (!declared(g)) order.push_back(g);
  }
  for (const std::string& option : order) {
    // Copies: an option's code may declare more.
    if (const OptionCode* o = declared(option)) {
      std::string code = o->code;
      RunOptionCode(code, option);
    } else if (f.other_options) {
      std::string code = *f.other_options;
      RunOptionCode(code, option);
    }
  }
}

void LoadPackages(const std::string& options, const std::string& list) {
  for (const std::string& name : Names(list))
    ConvertString(options.empty() ? "\\usepackage{" + name + "}" : "\\usepackage[" + options + "]{" + name + "}");
}

void LoadBaseClass(const std::string& options, const std::string& cls) {
  std::string all = options;
  auto passed = g_passed.find(cls);
  if (passed != g_passed.end()) all = all.empty() ? passed->second : all + "," + passed->second;
  ConvertString(all.empty() ? "\\documentclass{" + cls + "}" : "\\documentclass[" + all + "]{" + cls + "}");
}

// The commands of a package file that concern only loading: read here, never text.
bool PackageCommand(const std::string& name, int line) {
  PackageFile& f = Current();
  if (name == "ProvidesPackage" || name == "ProvidesClass" || name == "ProvidesFile" || name == "NeedsTeXFormat") {
    getBraceParam();
    getBracketParam();
  } else if (name == "DeclareOption") {
    char c = getNonSpace();
    if (c == '*') {
      f.other_options = getBraceParam();
    } else {
      ungetTexChar(c);
      std::string option = Trimmed(getBraceParam());
      f.declared.push_back({option, getBraceParam()});
    }
  } else if (name == "ExecuteOptions") {
    for (const std::string& option : Names(getBraceParam())) {
      for (const OptionCode& o : f.declared)
        if (o.name == option) {
          std::string code = o.code;
          RunOptionCode(code, option);
          break;
        }
    }
  } else if (name == "ProcessOptions") {
    char c = getNonSpace();
    if (c != '*') ungetTexChar(c);
    ProcessOptions(c == '*');
  } else if (name == "PassOptionsToPackage" || name == "PassOptionsToClass") {
    std::string options = getBraceParam();
    for (const std::string& target : Names(getBraceParam())) {
      std::string& all = g_passed[target];
      all = all.empty() ? options : all + "," + options;
    }
  } else if (name == "RequirePackage" || name == "usepackage" || name == "RequirePackageWithOptions") {
    std::string options = name == "RequirePackageWithOptions" ? f.options : getBracketParam().value_or("");
    std::string list = getBraceParam();
    getBracketParam();
    LoadPackages(options, list);
  } else if (name == "LoadClass" || name == "LoadClassWithOptions") {
    std::string options = name == "LoadClassWithOptions" ? f.options : getBracketParam().value_or("");
    std::string cls = Trimmed(getBraceParam());
    getBracketParam();
    LoadBaseClass(options, cls);
  } else if (name == "AtBeginDocument") {
    g_at_begin_document.push_back(getBraceParam());
  } else if (name == "AtEndOfPackage" || name == "AtEndOfClass") {
    f.at_end.push_back(getBraceParam());
  } else if (name == "AtEndDocument") {
    getBraceParam();
  } else if (name == "endinput") {
    f.ended = true;
  } else if (name == "makeatletter" || name == "makeatother") {
    // The file is read with '@' a letter whatever it says.
  } else if (name == "newif") {
    std::optional<std::string> flag = ReadCommandToken();
    if (flag && flag->size() > 2 && flag->compare(0, 2, "if") == 0)
      g_flags[flag->substr(2)] = false;
    else
      WarnLine(line, "\\newif without a name beginning with \\if");
  } else if (name == "else") {
    SkipBranch(false);
  } else if (name == "fi" || name == "relax" || name == "global" || name == "long" || name == "protected" ||
             name == "outer" || name == "expandafter" || name == "noexpand" || name == "ignorespaces") {
  } else if (name == "@ifundefined" || name == "@ifpackageloaded" || name == "@ifclassloaded") {
    std::string what = Trimmed(getBraceParam());
    std::string yes = getBraceParam();
    std::string no = getBraceParam();
    bool truth = name == "@ifundefined"       ? !IsKnownCommandName(what)
                 : name == "@ifpackageloaded" ? g_loaded_packages.count(what) != 0
                                              : g_loaded_classes.count(what) != 0;
    ReadText(truth ? yes : no);
  } else if (name == "IfFileExists" || name == "InputIfFileExists") {
    std::string file = Trimmed(getBraceParam());
    std::string yes = getBraceParam();
    std::string no = getBraceParam();
    // The file itself is not read here: a package's optional files are mostly
    // configuration that papyrine has no use for.
    ReadText(FindLocalFile(file, "") || FindLocalFile(file, ".tex") ? yes : no);
  } else if (IsConditional(name)) {
    Conditional(name, line);
  } else if (name.size() > 4 && name.compare(name.size() - 4, 4, "true") == 0 &&
             IsFlagName(name.substr(0, name.size() - 4))) {
    g_flags[name.substr(0, name.size() - 4)] = true;
  } else if (name.size() > 5 && name.compare(name.size() - 5, 5, "false") == 0 &&
             IsFlagName(name.substr(0, name.size() - 5))) {
    g_flags[name.substr(0, name.size() - 5)] = false;
  } else {
    return false;
  }
  return true;
}

// The definitions, read here whatever table is in force (a bibliography's are read
// in the body), and those the preamble's table has no row for, read as their kin.
bool DefinitionCommand(const std::string& name) {
  auto star = [] {
    char c = getNonSpace();
    if (c != '*') ungetTexChar(c);
  };
  if (name == "newcommand" || name == "renewcommand" || name == "providecommand") {
    star();
    CmdNewDef(name == "newcommand" ? DEF_NEWCOMMAND : name == "renewcommand" ? DEF_RENEWCOMMAND : DEF_PROVIDECOMMAND);
  } else if (name == "def") {
    CmdNewDef(DEF_DEF);
  } else if (name == "let") {
    CmdIgnoreLet(0);
  } else if (name == "gdef" || name == "edef" || name == "xdef") {
    CmdNewDef(DEF_DEF);
  } else if (name == "DeclareRobustCommand") {
    char c = getNonSpace();
    if (c != '*') ungetTexChar(c);
    CmdNewDef(DEF_DECLARE);
  } else {
    return false;
  }
  return true;
}

// Assignments to TeX's registers and codes: read to the end of their line and dropped.
bool Assignment(const std::string& name) {
  static const std::set<std::string> names = {
      "catcode",  "lccode",  "uccode",  "sfcode",      "mathcode", "spaceskip", "xspaceskip", "spacefactor",
      "count",    "dimen",   "skip",    "toks",        "advance",  "multiply",  "divide",     "setbox",
      "newdimen", "newskip", "newtoks", "newbox",      "newread",  "newwrite",  "newmuskip",  "countdef",
      "dimendef", "skipdef", "toksdef", "mathchardef", "font"};
  if (!names.count(name)) return false;
  SkipRestOfLine();
  return true;
}

void ReadStatement() {
  char c = getTexChar();
  if (c == 0) return;
  if (c == ' ' || c == '\n' || c == '\t' || c == '{' || c == '}') return;
  int line = LineHere();
  if (c != '\\') {
    ungetTexChar(c);
    WarnLine(line, std::string("text '") + c + "' in a package");
    SkipRestOfLine();
    return;
  }
  std::string name = ReadName();
  if (name.empty()) return;
  diagnostics(4, "%s, line %d: \\%s", Current().shown.c_str(), line, name.c_str());
  if (PackageCommand(name, line) || DefinitionCommand(name) || Assignment(name)) return;
  // What the preamble knows (its definitions, counters, lengths, titles) or
  // ignore.cfg drops, it does here too.
  if (existsDefinition(name) >= 0 || HasCommandRow(name)) {
    if (CallCommandFunc(name)) return;
  }
  if (SearchRtfCmd("\\" + name, CONFIG_IGNORE) && TryVariableIgnore(name)) return;
  WarnLine(line, "\\" + name + " cannot be read here");
  SkipRestOfLine();
}

// Reads a text of the current file (the file itself, an option's code, a branch).
void ReadText(const std::string& text) {
  static int nesting = 0;
  if (nesting > 200) {
    diagnostics(1, "%s: texts nested too deeply; the rest of this one is skipped", Current().shown.c_str());
    return;
  }
  nesting++;
  PackageFile& f = Current();
  int saved_depth = f.depth;
  size_t saved_counted = f.counted;
  int saved_line = f.line;
  PushSource(std::nullopt, text);
  f.depth = SourceDepth();
  for (;;) {
    // What a command left pushed above the text (a file that \input read) ends first.
    while (SourceDepth() > f.depth && !StillSource()) PopSource();
    if (AtEnd() || f.ended) break;
    ReadStatement();
  }
  while (SourceDepth() >= f.depth) PopSource();
  f.depth = saved_depth;
  f.counted = saved_counted;
  f.line = saved_line;
  nesting--;
}

// What closes the groups a file leaves open, so that no reader runs past its end.
std::string Closers(std::string_view text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\') {
      i++;
    } else if (c == '%') {
      while (i < text.size() && text[i] != '\n') i++;
    } else if (c == '{') {
      depth++;
    } else if (c == '}' && depth > 0) {
      depth--;
    }
  }
  return std::string(depth, '}');
}

bool ReadFile(const std::string& path, const std::string& shown, const std::string& options) {
  char* real = realpath(path.c_str(), nullptr);
  std::string key = real ? real : path;
  free(real);
  if (std::find(g_reading.begin(), g_reading.end(), key) != g_reading.end()) {
    diagnostics(1, "%s loads itself in turn; it is not read again", shown.c_str());
    return true;
  }
  if (g_read_files.count(key)) return true;
  if (static_cast<int>(g_reading.size()) >= kMaxLoadDepth) {
    diagnostics(1, "%s is loaded more than %d files deep; it is not read", shown.c_str(), kMaxLoadDepth);
    return true;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  g_read_files.insert(key);
  if (st.st_size > kMaxPackageBytes) {
    diagnostics(1, "%s is larger than %lld bytes; it is not read", shown.c_str(),
                static_cast<long long>(kMaxPackageBytes));
    return true;
  }
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) {
    diagnostics(1, "Cannot open <%s>", path.c_str());
    return true;
  }
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  fclose(fp);
  for (char& c : text)
    if (c == '\0' || c == '\r') c = c == '\r' ? '\n' : ' ';
  std::string closers = Closers(text);
  if (!closers.empty())
    diagnostics(1, "%s ends inside %zu group(s); they are closed there", shown.c_str(), closers.size());
  text += closers;

  diagnostics(2, "Reading %s", shown.c_str());
  PackageFile file;
  file.shown = shown;
  file.options = options;
  g_reading.push_back(key);
  g_files.push_back(&file);
  bool saved_at = AtIsLetter();
  SetAtLetter(true);
  // The document's line count stays where the \usepackage is.
  bool outermost = g_reading.size() == 1;
  if (outermost) PushTrackLineNumber(false);
  ReadText(text);
  for (size_t i = 0; i < file.at_end.size(); i++) {
    file.ended = false;
    std::string code = file.at_end[i];
    ReadText(code);
  }
  if (outermost) PopTrackLineNumber();
  SetAtLetter(saved_at);
  g_files.pop_back();
  g_reading.pop_back();
  return true;
}

std::string WithExtension(const std::string& name, const char* ext) {
  std::string e = ext;
  if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return name;
  return name + e;
}

// The end of a TeX number or dimension (with its glue parts) from at, with an '='
// before it; at itself when there is none.
size_t SkipValue(const std::string& t, size_t at, bool dimension) {
  size_t p = at;
  auto blanks = [&] {
    while (p < t.size() && (t[p] == ' ' || t[p] == '\n')) p++;
  };
  blanks();
  if (p < t.size() && t[p] == '=') p++;
  blanks();
  if (p < t.size() && t[p] == '`') {  // a character code: `\x or `x
    p++;
    if (p < t.size() && t[p] == '\\') p++;
    if (p < t.size()) p++;
    return p;
  }
  for (int part = 0; part < 3; part++) {
    size_t start = p;
    if (p < t.size() && (t[p] == '-' || t[p] == '+')) p++;
    while (p < t.size() && (isdigit(static_cast<unsigned char>(t[p])) || t[p] == '.')) p++;
    // A length may be a font's dimension: \fontdimen2\font, 4\fontdimen3\font.
    bool fontdimen = dimension && t.compare(p, 10, "\\fontdimen") == 0;
    if (p == start && !fontdimen) return part == 0 ? at : start;
    if (!dimension) return p;
    blanks();
    if (fontdimen) {
      p += 10;
      while (p < t.size() && isdigit(static_cast<unsigned char>(t[p]))) p++;
      blanks();
      if (t.compare(p, 5, "\\font") == 0) p += 5;
    }
    while (p < t.size() && isalpha(static_cast<unsigned char>(t[p]))) p++;  // the unit
    size_t before = p;
    blanks();
    const char* glue = part == 0 ? "plus" : "minus";
    if (t.compare(p, strlen(glue), glue) != 0) return before;
    p += strlen(glue);
    blanks();
  }
  return p;
}

// One argument at p: a group's inside, or a token; p is left after it.
std::string ArgumentAt(const std::string& t, size_t* p) {
  while (*p < t.size() && (t[*p] == ' ' || t[*p] == '\n')) (*p)++;
  if (*p >= t.size()) return {};
  if (t[*p] == '{') {
    int depth = 0;
    size_t start = *p;
    for (; *p < t.size(); (*p)++) {
      if (t[*p] == '\\') {
        (*p)++;
        continue;
      }
      if (t[*p] == '{') depth++;
      if (t[*p] == '}' && --depth == 0) {
        (*p)++;
        return t.substr(start + 1, *p - start - 2);
      }
    }
    return t.substr(start + 1);
  }
  size_t start = (*p)++;
  if (t[start] == '\\')
    while (*p < t.size() && IsAsciiLetterOrAt(t[*p])) (*p)++;
  return t.substr(start, *p - start);
}

// A budget of expansions for one text: a definition that calls itself ends here.
constexpr int kMaxExpansions = 20000;

std::string ExpandPiece(std::string t) {
  int budget = kMaxExpansions;
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] == '%') {
      while (i < t.size() && t[i] != '\n') i++;
      continue;
    }
    if (t[i] != '\\') {
      i++;
      continue;
    }
    size_t j = i + 1;
    while (j < t.size() && IsAsciiLetterOrAt(t[j])) j++;
    if (j == i + 1) {  // a one-character command
      i = std::min(j + 1, t.size());
      continue;
    }
    std::string name = t.substr(i + 1, j - i - 1);
    if (--budget < 0) break;
    std::optional<std::string> replacement;
    size_t end = j;
    if (name == "csname") {
      size_t close = t.find("\\endcsname", j);
      if (close != std::string::npos) {
        std::string inner = Trimmed(std::string_view(t).substr(j, close - j));
        end = close + 10;
        replacement = "\\" + inner + (end < t.size() && IsAsciiLetterOrAt(t[end]) ? " " : "");
      }
    } else if (name == "@firstoftwo" || name == "@secondoftwo") {
      std::string first = ArgumentAt(t, &end);
      std::string second = ArgumentAt(t, &end);
      replacement = name == "@firstoftwo" ? first : second;
    } else if (name == "@firstofone") {
      replacement = ArgumentAt(t, &end);
    } else if (name == "@gobble") {
      ArgumentAt(t, &end);
      replacement = "";
    } else if (name == "@gobbletwo") {
      ArgumentAt(t, &end);
      ArgumentAt(t, &end);
      replacement = "";
    } else if (name == "@empty") {
      replacement = "";
    } else if (name == "spacefactor" || name == "catcode" || name == "sfcode") {
      end = SkipValue(t, j, false);
      if (name == "catcode" || name == "sfcode") end = SkipValue(t, end, false);
      replacement = "";
    } else if (name == "spaceskip" || name == "xspaceskip") {
      end = SkipValue(t, j, true);
      replacement = "";
    } else if (int def = existsDefinition(name); def >= 0) {
      size_t read = 0;
      replacement = expandDefinitionIn(def, std::string_view(t).substr(j), &read);
      end = j + read;
    }
    if (!replacement) {
      i = j;
      continue;
    }
    // A control word before must not run into letters that now follow it.
    if (!replacement->empty() && IsAsciiLetterOrAt((*replacement)[0]) && i > 0 && IsAsciiLetterOrAt(t[i - 1])) {
      size_t k = i;
      while (k > 0 && IsAsciiLetterOrAt(t[k - 1])) k--;
      if (k > 0 && t[k - 1] == '\\') replacement->insert(0, " ");
    }
    t.replace(i, end - i, *replacement);
  }
  return t;
}

}  // namespace

void ReadDefinitions(const std::string& text, const std::string& shown) {
  PackageFile file;
  file.shown = shown;
  g_files.push_back(&file);
  bool saved_at = AtIsLetter();
  SetAtLetter(true);
  PushTrackLineNumber(false);
  ReadText(text);
  PopTrackLineNumber();
  SetAtLetter(saved_at);
  g_files.pop_back();
}

std::string ExpandUserCommands(const std::string& text, std::string_view piece_start) {
  bool saved_at = AtIsLetter();
  SetAtLetter(true);
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = piece_start.empty() ? std::string::npos : text.find(piece_start, at + 1);
    if (next == std::string::npos) next = text.size();
    out += ExpandPiece(text.substr(at, next - at));
    at = next;
  }
  SetAtLetter(saved_at);
  return out;
}

bool IsKnownCommandName(std::string_view name) {
  if (name.empty()) return false;
  std::string n(name);
  if (existsDefinition(n) >= 0 || HasCommandRow(n)) return true;
  if (n.size() > 2 && n.compare(0, 2, "if") == 0 && IsFlagName(n.substr(2))) return true;
  return SearchRtfCmd("\\" + n, CONFIG_DIRECT) || SearchRtfCmd("\\" + n, CONFIG_IGNORE);
}

std::optional<std::string> FindLocalFile(const std::string& name, const char* ext) {
  std::string file = WithExtension(Trimmed(name), ext);
  if (file.empty() || file == ext) return std::nullopt;
  if (file[0] == '/') return IsRegularFile(file) ? std::optional<std::string>(file) : std::nullopt;
  std::string here = g_home_dir ? *g_home_dir + file : file;
  if (IsRegularFile(here)) return here;
  const char* texinputs = getenv("TEXINPUTS");
  if (!texinputs) return std::nullopt;
  // Only the folders named: an empty entry stands for the installation's own path.
  for (const std::string& entry : SplitAt(texinputs, ':')) {
    if (entry.empty()) continue;
    if (entry.size() >= 2 && entry.compare(entry.size() - 2, 2, "//") == 0) {
      if (std::optional<std::string> found = FindBelow(entry.substr(0, entry.size() - 1), file, 0)) return found;
    } else {
      std::string path = entry.back() == '/' ? entry + file : entry + "/" + file;
      if (IsRegularFile(path)) return path;
    }
  }
  return std::nullopt;
}

bool LoadLocalPackage(const std::string& name, const std::string& options) {
  std::optional<std::string> path = FindLocalFile(name, ".sty");
  if (!path) return false;
  std::string all = options;
  auto passed = g_passed.find(name);
  if (passed != g_passed.end()) all = all.empty() ? passed->second : all + "," + passed->second;
  return ReadFile(*path, WithExtension(name, ".sty"), all);
}

bool LoadLocalClass(const std::string& name, const std::string& options) {
  std::optional<std::string> path = FindLocalFile(name, ".cls");
  if (!path) return false;
  return ReadFile(*path, WithExtension(name, ".cls"), options);
}

void NotePackageLoaded(const std::string& name) { g_loaded_packages.insert(name); }
bool IsPackageLoaded(const std::string& name) { return g_loaded_packages.count(name) != 0; }
void NoteClassLoaded(const std::string& name) { g_loaded_classes.insert(name); }

void RunAtBeginDocument() {
  if (g_at_begin_document.empty()) return;
  std::vector<std::string> texts;
  texts.swap(g_at_begin_document);
  PackageFile file;
  file.shown = "\\AtBeginDocument";
  g_files.push_back(&file);
  bool saved_at = AtIsLetter();
  SetAtLetter(true);
  PushTrackLineNumber(false);
  for (const std::string& text : texts) {
    file.ended = false;
    ReadText(text);
  }
  PopTrackLineNumber();
  SetAtLetter(saved_at);
  g_files.pop_back();
}

void CmdMakeAtLetter(int code) { SetAtLetter(code == 1); }

void CmdGroupAtLetter(int code) {
  if (code == 1) {
    g_group_at_letter.push_back(AtIsLetter());
  } else if (!g_group_at_letter.empty()) {
    SetAtLetter(g_group_at_letter.back());
    g_group_at_letter.pop_back();
  }
}

void ResetPackages() {
  g_read_files.clear();
  g_reading.clear();
  g_loaded_packages.clear();
  g_loaded_classes.clear();
  g_passed.clear();
  g_at_begin_document.clear();
  g_flags.clear();
  g_files.clear();
  g_group_at_letter.clear();
}
