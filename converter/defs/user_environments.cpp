// User environments (\newenvironment) and theorems (\newtheorem): the store, the
// expansion of \begin and \end, and the numbered headings.

#include "defs/user_environments.h"

#include <cctype>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/diagnostics.h"
#include "base/scan.h"
#include "defs/counters.h"
#include "defs/definitions.h"
#include "engine/convert.h"
#include "input/parser.h"

namespace {

struct NewEnvironment {
  std::string name;
  std::string begname;  // "\begin{" and the name, without the closing brace
  std::string endname;  // "\end{" and the name
  std::string begdef;
  std::string enddef;
  int params;
  std::optional<std::string> opt_default;
};

struct NewTheorem {
  std::string name;
  std::string numbered_like;  // the counter that numbers it
  std::string caption;
  std::optional<std::string> within;  // the unit whose number prefixes it
  bool numbered = true;               // false for \newtheorem*: the caption alone
  bool upright = false;               // the body is not set in italics (theorem styles definition, remark)
};

// The style that \theoremstyle chose for the theorems defined after it.
bool g_upright_theorems = false;

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameIndex = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;

std::vector<NewEnvironment> NewEnvironments;
NameIndex EnvironmentIndex;
// Every begname and endname, sorted, for the splitter's prefix test.
std::set<std::string, std::less<>> EnvironmentMarkers;
std::vector<NewTheorem> NewTheorems;
NameIndex TheoremIndex;

// A theorem's own counter bears its name, as in LaTeX, so \setcounter{name} and
// \thename reach it.
std::string TheoremCounterName(const std::string& name) { return name; }

void Append(const std::string& name, const std::string& begdef, const std::string& enddef, int params,
            const std::optional<std::string>& opt) {
  NewEnvironment e{name, "\\begin{" + name, "\\end{" + name, begdef, enddef, params, opt};
  EnvironmentMarkers.insert(e.begname);
  EnvironmentMarkers.insert(e.endname);
  EnvironmentIndex.emplace(name, static_cast<int>(NewEnvironments.size()));
  NewEnvironments.push_back(std::move(e));
}

// Steps the counter of theorem index and returns its number as printed.
std::string StepTheorem(const NewTheorem& t) {
  stepCounter(t.numbered_like);
  return TheCounter(t.numbered_like);
}

int ReadCount() {
  std::optional<std::string> count = getBracketParam();
  if (!count) return 0;
  UpdateLineNumber(*count);
  size_t p = 0;
  while (p < count->size() && (*count)[p] == ' ') p++;
  if (p >= count->size() || !isdigit(static_cast<unsigned char>((*count)[p])))
    diagnostics(0, "non-numeric number of parameters in newcommand");
  return (*count)[p] - '0';
}

std::string ReadArgument() {
  std::string s = getBraceParam();
  UpdateLineNumber(s);
  return s;
}

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) b++;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  return s.substr(b, e - b);
}

}  // namespace

void ResetUserEnvironments() {
  g_upright_theorems = false;
  NewEnvironments.clear();
  EnvironmentIndex.clear();
  EnvironmentMarkers.clear();
  NewTheorems.clear();
  TheoremIndex.clear();
}

void newEnvironment(const std::string& name, const std::string& begdef, const std::string& enddef, int params,
                    const std::optional<std::string>& opt_default) {
  if (existsEnvironment(name) >= 0) {
    diagnostics(3, "environment <%s> is already defined; the first definition stays", name.c_str());
    return;
  }
  Append(name, begdef, enddef, params, opt_default);
}

void renewEnvironment(const std::string& name, const std::string& begdef, const std::string& enddef, int params,
                      const std::optional<std::string>& opt_default) {
  int i = existsEnvironment(name);
  if (i < 0) {
    newEnvironment(name, begdef, enddef, params, opt_default);
    diagnostics(1, "No existing \\newevironment{%s}", name.c_str());
    return;
  }
  NewEnvironment& e = NewEnvironments[i];
  e.begdef = begdef;
  e.enddef = enddef;
  e.params = params;
  e.opt_default = opt_default;
}

int existsEnvironment(std::string_view name) {
  if (NewEnvironments.empty()) return -1;
  auto it = EnvironmentIndex.find(name);
  return it == EnvironmentIndex.end() ? -1 : it->second;
}

bool maybeEnvironment(std::string_view text, size_t n) {
  if (n == 0) return true;
  if (NewEnvironments.empty()) return false;
  std::string_view prefix = text.substr(0, n);
  // A marker may be shorter than the text read so far: "\begin{ab" begins with it
  // only when the text ends there too.
  auto it = EnvironmentMarkers.lower_bound(prefix);
  bool possible = it != EnvironmentMarkers.end() && std::string_view(*it).substr(0, prefix.size()) == prefix;
  diagnostics(6, possible ? "possible" : "not possible");
  return possible;
}

std::optional<std::string> expandEnvironment(int index, int code) {
  if (index < 0 || index >= static_cast<int>(NewEnvironments.size())) return std::nullopt;
  const NewEnvironment e = NewEnvironments[index];
  if (code == ENV_BEGIN) {
    diagnostics(3, "\\begin{%s} <%s>", e.name.c_str(), e.begdef.c_str());
    return expandmacro(e.begdef, e.params, e.opt_default);
  }
  diagnostics(3, "\\end{%s} <%s>", e.name.c_str(), e.enddef.c_str());
  return e.enddef;
}

void newTheorem(const std::string& name, const std::string& caption, const std::optional<std::string>& numbered_like,
                const std::optional<std::string>& within, bool numbered) {
  if (existsTheorem(name) >= 0) {
    diagnostics(1, "Theorem <%s> is already defined; the first definition stays", name.c_str());
    return;
  }
  std::string counter = TheoremCounterName(name);
  std::optional<std::string> unit = within;
  if (numbered_like) {
    // Numbered like another theorem: its counter and its numbering within a unit;
    // otherwise a LaTeX counter by name.
    int other = existsTheorem(*numbered_like);
    counter = other >= 0 ? NewTheorems[other].numbered_like : *numbered_like;
    if (other >= 0) unit = NewTheorems[other].within;
  }
  TheoremIndex.emplace(name, static_cast<int>(NewTheorems.size()));
  NewTheorems.push_back({name, counter, caption, unit, numbered, g_upright_theorems});
  if (numbered) setCounter(counter, 0);
  // Its own counter, numbered within a unit: printed after the unit's number and
  // reset by it.
  if (numbered && !numbered_like && within) {
    addToReset(counter, *within);
    SetCounterPrinting(counter, CounterStyle::Arabic, *within);
  }
}

int existsTheorem(std::string_view name) {
  if (NewTheorems.empty()) return -1;
  auto it = TheoremIndex.find(name);
  return it == TheoremIndex.end() ? -1 : it->second;
}

std::string expandTheorem(int index, const std::optional<std::string>& option) {
  if (index < 0 || index >= static_cast<int>(NewTheorems.size())) return "";
  const NewTheorem& t = NewTheorems[index];
  if (!t.numbered) return option ? FormatString("%s (%s)", t.caption.c_str(), option->c_str()) : t.caption;
  std::string number = StepTheorem(t);
  if (option) return FormatString("%s %s (%s)", t.caption.c_str(), number.c_str(), option->c_str());
  return FormatString("%s %s", t.caption.c_str(), number.c_str());
}

void resetTheoremCounter(const std::string& unit) {
  for (const NewTheorem& t : NewTheorems)
    if (t.within && *t.within == unit) setCounter(t.numbered_like, 0);
}

bool UserBeginEnd(const std::string& name, int code) {
  int i = existsEnvironment(name);
  if (i < 0) {
    diagnostics(5, "failed to match environment");
    return false;
  }
  std::optional<std::string> text = expandEnvironment(i, code);
  if (text) ConvertString(*text);
  return true;
}

std::optional<TheoremHeading> StepTheoremHeading(std::string_view name) {
  int t = existsTheorem(name);
  if (t < 0) return std::nullopt;
  const NewTheorem& th = NewTheorems[t];
  TheoremHeading heading{th.caption, std::nullopt, th.upright};
  if (th.numbered) heading.number = StepTheorem(th);
  return heading;
}

void CmdNewEnvironment(int code) {
  // A definition's body is read as tokens: \verb in it is no verbatim text yet.
  PlainBracesScope plain_braces;
  char c = getNonSpace();
  if (c != '*') ungetTexChar(c);
  std::string name = Trimmed(ReadArgument());
  int params = ReadCount();
  std::optional<std::string> opt_default;
  if (params > 0) {
    opt_default = getBracketParam();
    if (opt_default) UpdateLineNumber(*opt_default);
  }
  std::string begdef = ReadArgument();
  std::string enddef = ReadArgument();
  diagnostics(3, "CmdNewEnvironment name=<%s> param=%d", name.c_str(), params);
  diagnostics(3, "CmdNewEnvironment begdef=<%s>", begdef.c_str());
  diagnostics(3, "CmdNewEnvironment enddef=<%s>", enddef.c_str());
  if (name.empty()) return;
  if (code == ENVIRONMENT_RENEW)
    renewEnvironment(name, begdef, enddef, params, opt_default);
  else
    newEnvironment(name, begdef, enddef, params, opt_default);
}

void CmdNewDocumentEnvironment(int code) {
  // A definition's body is read as tokens: \verb in it is no verbatim text yet.
  PlainBracesScope plain_braces;
  std::string name = Trimmed(ReadArgument());
  std::string signature = ReadArgument();
  std::string begdef = ReadArgument();
  std::string enddef = ReadArgument();
  if (name.empty()) return;
  int params = 0;
  std::optional<std::string> opt_default;
  DocumentArgSignature(signature, name, &params, &opt_default);
  diagnostics(3, "CmdNewDocumentEnvironment name=<%s> signature=<%s>", name.c_str(), signature.c_str());
  if (code == ENVIRONMENT_RENEW)
    renewEnvironment(name, begdef, enddef, params, opt_default);
  else
    newEnvironment(name, begdef, enddef, params, opt_default);
}

void CmdNewTheorem(int code) {
  char c = getNonSpace();
  if (c == '*')
    code = THEOREM_UNNUMBERED;
  else
    ungetTexChar(c);
  bool numbered = code != THEOREM_UNNUMBERED;
  std::string name = Trimmed(ReadArgument());
  // An unnumbered theorem has neither a shared counter nor a unit.
  std::optional<std::string> like = numbered ? getBracketParam() : std::nullopt;
  std::string caption = ReadArgument();
  std::optional<std::string> within = numbered ? getBracketParam() : std::nullopt;
  if (like) {
    UpdateLineNumber(*like);
    like = Trimmed(*like);
  }
  if (within) {
    UpdateLineNumber(*within);
    within = Trimmed(*within);
  }
  diagnostics(3, "CmdNewTheorem name=<%s>", name.c_str());
  diagnostics(3, "CmdNewTheorem caption=<%s>", caption.c_str());
  diagnostics(3, "CmdNewTheorem like=<%s>", like ? like->c_str() : "(null)");
  if (name.empty()) return;
  newTheorem(name, caption, like, within, numbered);
}

void CmdTheoremStyle(int) {
  std::string style = Trimmed(ReadArgument());
  g_upright_theorems = style == "definition" || style == "remark";
}
