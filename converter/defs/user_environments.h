#pragma once
// The user's own environments and theorems: their store, the texts a user
// environment's \begin and \end stand for, and the headings of numbered theorems.

#include <optional>
#include <string>
#include <string_view>

void newEnvironment(const std::string& name, const std::string& begdef, const std::string& enddef, int params,
                    const std::optional<std::string>& opt_default = std::nullopt);
void renewEnvironment(const std::string& name, const std::string& begdef, const std::string& enddef, int params,
                      const std::optional<std::string>& opt_default = std::nullopt);
int existsEnvironment(std::string_view name);
// Whether the first n characters of text begin "\begin{" or "\end{" followed by the
// name of a user environment.
bool maybeEnvironment(std::string_view text, size_t n);
// ENV_BEGIN: the begin text with its arguments read from the input; ENV_END: the end text.
std::optional<std::string> expandEnvironment(int index, int code);

void newTheorem(const std::string& name, const std::string& caption, const std::optional<std::string>& numbered_like,
                const std::optional<std::string>& within, bool numbered = true);
int existsTheorem(std::string_view name);
// Steps the theorem's counter and returns its heading, such as "Lemma 2.1 (Zorn)".
std::string expandTheorem(int index, const std::optional<std::string>& option);
// Sets to 0 the counters of the theorems numbered within the unit.
void resetTheoremCounter(const std::string& unit);

// Codes of CmdBeginEnd, UserBeginEnd, TheoremBeginEnd and expandEnvironment.
enum {
  ENV_BEGIN = 1,
  ENV_END = 2,
};
// \begin or \end (ENV_BEGIN or ENV_END) of a user environment: converts it and returns
// true; false when no user environment has the name.
bool UserBeginEnd(const std::string& name, int code);

// What a theorem's heading shows: its caption and, for a numbered theorem, its number.
struct TheoremHeading {
  std::string caption;
  std::optional<std::string> number;
  bool upright = false;  // the body is not set in italics
};
// The heading of the theorem of that name, its counter stepped; none when no theorem
// has the name.
std::optional<TheoremHeading> StepTheoremHeading(std::string_view name);

// Codes of CmdNewEnvironment and CmdNewDocumentEnvironment.
enum {
  ENVIRONMENT_NEW = 1,
  ENVIRONMENT_RENEW = 2,
};
void CmdNewEnvironment(int code);
// \NewDocumentEnvironment (ENVIRONMENT_NEW) and \RenewDocumentEnvironment
// (ENVIRONMENT_RENEW): a name, an
// xparse argument signature, the begin and the end text.
void CmdNewDocumentEnvironment(int code);
// Codes of CmdNewTheorem: \newtheorem and \newtheorem* (no number).
enum {
  THEOREM_NUMBERED = 0,
  THEOREM_UNNUMBERED = 1,
};
void CmdNewTheorem(int code);
// \theoremstyle: definition and remark set the theorems defined after it upright.
void CmdTheoremStyle(int code);

void ResetUserEnvironments();  // for tests
