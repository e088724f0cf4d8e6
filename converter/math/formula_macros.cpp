// The document's own commands expanded in a formula's text, the way TeX expands them:
// the text of a use replaces it and is read again, so commands in it expand too and
// their arguments may come from what follows. The arguments and the substitution are
// the definition store's; this file only walks the text and keeps it bounded.

#include "math/formula_macros.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "base/diagnostics.h"
#include "defs/definitions.h"
#include "input/parser.h"

namespace {

// A command that calls itself or doubles its text would never end: one formula's
// expansions stop after this many uses or this much added text.
constexpr int kMaxExpansions = 10000;
constexpr size_t kMaxAddedBytes = size_t{1} << 18;
// The arguments of a use are looked for in this much of the text at first, more
// only when they reach its end, so a use costs what it reads and writes.
constexpr size_t kFirstWindow = 64;
// The arguments are read from a source of their own, which must stay below the
// parser's bound on open sources, with room for the conversion around.
constexpr int kDeepestSource = 80;

// '@' counts as a letter: the definitions of a preamble are written with it so.
bool IsLetter(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '@'; }

// TeX's \if... and the switches of \newif; \iff is the relation.
bool IsConditional(std::string_view name) { return name.size() >= 2 && name.substr(0, 2) == "if" && name != "iff"; }

class Expander {
 public:
  Expander(std::string_view latex, bool commands) : rest_(latex.rbegin(), latex.rend()), commands_(commands) {}

  std::string Run() {
    while (!rest_.empty()) {
      char c = rest_.back();
      if (c != '\\') {
        // A control word written before text that an expansion brought must not run into it.
        if (after_word_ && IsLetter(c)) out_.push_back(' ');
        after_word_ = false;
        out_.push_back(c);
        rest_.pop_back();
        continue;
      }
      std::string name = TakeCommand();
      if (name.empty() || !IsLetter(name[0])) {
        out_ += "\\" + name;
        after_word_ = false;
        continue;
      }
      if (Conditional(name)) continue;
      int def = commands_ ? existsDefinition(name) : -1;
      if (def >= 0) {
        Expand(name, def);
        continue;
      }
      out_ += "\\" + name;
      after_word_ = true;
    }
    if (open_ > 0) diagnostics(1, "Missing \\fi in a formula");
    return out_;
  }

 private:
  std::string rest_;  // the text still to read, its last character first
  std::string out_;
  bool commands_;  // the document's commands are expanded, not only conditionals decided
  bool after_word_ = false;
  int open_ = 0;  // conditionals whose kept branch is being read
  int count_ = 0;
  size_t added_ = 0;
  bool stopped_ = false;

  // At a backslash: the command's name, without the backslash; "" at the end.
  std::string TakeCommand() {
    rest_.pop_back();
    std::string name;
    if (rest_.empty()) return name;
    if (!IsLetter(rest_.back())) {
      name.push_back(rest_.back());
      rest_.pop_back();
      return name;
    }
    while (!rest_.empty() && IsLetter(rest_.back())) {
      name.push_back(rest_.back());
      rest_.pop_back();
    }
    return name;
  }

  // One token for \ifx: a command or a character (all of its UTF-8 bytes).
  std::string Token() {
    while (!rest_.empty() && (rest_.back() == ' ' || rest_.back() == '\n' || rest_.back() == '\t')) rest_.pop_back();
    if (rest_.empty()) return "";
    if (rest_.back() == '\\') return "\\" + TakeCommand();
    std::string t(1, rest_.back());
    rest_.pop_back();
    while (!rest_.empty() && (static_cast<unsigned char>(rest_.back()) & 0xC0) == 0x80) {
      t.push_back(rest_.back());
      rest_.pop_back();
    }
    return t;
  }

  void Push(const std::string& text) {
    rest_.append(text.rbegin(), text.rend());
    added_ += text.size();
  }

  void Expand(const std::string& name, int def) {
    // Past the bounds the command runs away; the parser's sources nearly all open say
    // nothing about the command.
    bool runaway = count_ >= kMaxExpansions || added_ > kMaxAddedBytes;
    if (stopped_ || runaway || SourceDepth() >= kDeepestSource || RunawayDefinition(def)) {
      // The use is dropped: written as its name, a runaway would fill the formula.
      if (!stopped_)
        diagnostics(1, "Expansion of \\%s in a formula stops here: is it defined by itself?", name.c_str());
      if (runaway) MarkRunawayDefinition(def);
      stopped_ = true;
      return;
    }
    count_++;
    std::optional<std::string> text;
    size_t read = 0;
    for (size_t window = kFirstWindow;; window *= 4) {
      size_t n = std::min(window, rest_.size());
      std::string ahead(rest_.rbegin(), rest_.rbegin() + static_cast<std::ptrdiff_t>(n));
      text = expandDefinitionIn(def, ahead, &read);
      // Arguments that reach the end of the window may go on beyond it.
      if (read < n || n == rest_.size()) break;
    }
    rest_.resize(rest_.size() - read);
    if (text) Push(*text);
  }

  // Whether name is part of a conditional (then it is dealt with).
  bool Conditional(const std::string& name) {
    if (name == "fi") {
      if (open_ == 0)
        diagnostics(1, "\\fi without \\if in a formula - ignored");
      else
        open_--;
      return true;
    }
    if (name == "else" || name == "or") {
      if (open_ == 0) {
        diagnostics(1, "\\%s without \\if in a formula - ignored", name.c_str());
        return true;
      }
      // The kept branch ends here; the others are skipped up to the \fi.
      Skip(false);
      open_--;
      return true;
    }
    if (!IsConditional(name) || existsDefinition(name) >= 0) return false;
    std::optional<bool> test = Decide(name);
    if (!test) {
      diagnostics(1, "Conditional \\%s in a formula cannot be decided here - left out up to its \\fi", name.c_str());
      Skip(false);
      return true;
    }
    if (*test || Skip(true)) open_++;
    return true;
  }

  std::optional<bool> Decide(const std::string& name) {
    if (name == "iftrue" || name == "ifmmode") return true;
    if (name == "iffalse") return false;
    if (name == "ifx") {
      std::string a = Token();
      std::string b = Token();
      return a == b;
    }
    return std::nullopt;
  }

  // Skips a branch not taken, with the conditionals nested in it: up to its \fi
  // (false) or, with stop_at_else, an \else or \or of its own level (true).
  bool Skip(bool stop_at_else) {
    int level = 0;
    while (!rest_.empty()) {
      if (rest_.back() != '\\') {
        rest_.pop_back();
        continue;
      }
      std::string name = TakeCommand();
      if (IsConditional(name)) {
        level++;
      } else if (name == "fi") {
        if (level-- == 0) return false;
      } else if (stop_at_else && level == 0 && (name == "else" || name == "or")) {
        return true;
      }
    }
    diagnostics(1, "Missing \\fi in a formula");
    return false;
  }
};

}  // namespace

std::string ExpandFormulaMacros(std::string_view latex) {
  // Nothing to do in the common formula: no command of the document's, no conditional.
  if (latex.find('\\') == std::string_view::npos) return std::string(latex);
  return Expander(latex, true).Run();
}

bool HoldsFormulaConditionals(std::string_view latex) {
  // One pass over the backslashes for "\if", "\fi" and "\else".
  for (size_t i = latex.find('\\'); i != std::string_view::npos; i = latex.find('\\', i + 1)) {
    std::string_view word = latex.substr(i + 1, 4);
    if (word.substr(0, 2) == "if" || word.substr(0, 2) == "fi" || word == "else") return true;
  }
  return false;
}

std::string DecideFormulaConditionals(std::string_view latex) {
  if (!HoldsFormulaConditionals(latex)) return std::string(latex);
  return Expander(latex, false).Run();
}
