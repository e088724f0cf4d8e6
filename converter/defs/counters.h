#pragma once
// Named counters as LaTeX keeps them: sections, equations, figures, user counters,
// each with the counters it resets when stepped and the way it is printed.

#include <optional>
#include <string>

// Counters are found by their exact name; setting or stepping an unknown one makes it.
void setCounter(const std::string& name, int value);
void incrementCounter(const std::string& name);
int getCounter(const std::string& name);
bool existsCounter(const std::string& name);
// \newcounter{name}[within].
void newCounter(const std::string& name, const std::optional<std::string>& within);
// \stepcounter: one more, and every counter reset by it (and by those) back to 0.
void stepCounter(const std::string& name);
// \@addtoreset and \@removefromreset: whether stepping within resets counter.
void addToReset(const std::string& counter, const std::string& within);
void removeFromReset(const std::string& counter, const std::string& within);

// The number styles of \arabic, \roman, \Roman, \alph, \Alph and \fnsymbol.
enum class CounterStyle { Arabic, Roman, RomanCapital, Alph, AlphCapital, Fnsymbol };
std::string FormatCounterValue(int value, CounterStyle style);
// How the class prints a counter: its own value in a style, after the printed
// number of another counter and a point. When only_positive is set the prefix is
// left out while that counter is 0 (the equations before the first chapter).
void SetCounterPrinting(const std::string& name, CounterStyle style,
                        const std::optional<std::string>& prefix = std::nullopt, bool only_positive = false,
                        const std::string& separator = ".");
// How a heading shows the number of a unit, where the class shows it otherwise than
// \thename (IEEEtran's "A." for the subsection I-A); none where it does not.
std::optional<std::string> HeadingNumber(const std::string& name);
void SetCounterStyle(const std::string& name, CounterStyle style);
// The counter as \thename prints it: the document's own \thename when it defines
// one, else the class's form.
std::string TheCounter(const std::string& name);
// The printed form of a text that shows counters, such as the body of a \thename.
std::string CounterText(const std::string& text);
// The counters of a class: per chapter in the chapter classes, roman section numbers
// in the journal classes that use them.
void SetClassCounters(const std::string& cls, bool chapters);
// \appendix: the top unit (the chapter, or the section) is lettered from here on, and
// the class's own changes to the appendix's numbers.
void AppendixCounters(bool chapters);

// \newcounter, \setcounter, \addtocounter, \value, \stepcounter, \refstepcounter.
// Codes of CmdCounter.
enum {
  COUNTER_NEW = 1,
  COUNTER_SET = 2,
  COUNTER_ADD = 3,
  COUNTER_VALUE = 4,
  COUNTER_STEP = 5,
  COUNTER_REFSTEP = 6,
};
void CmdCounter(int code);
// \numberwithin, \counterwithin(*), \counterwithout(*), \@addtoreset, \@removefromreset.
enum {
  WITHIN_NUMBERWITHIN = 1,
  WITHIN_COUNTERWITHIN = 2,
  WITHIN_COUNTERWITHIN_STAR = 3,
  WITHIN_COUNTERWITHOUT = 4,
  WITHIN_COUNTERWITHOUT_STAR = 5,
  WITHIN_ADDTORESET = 6,
  WITHIN_REMOVEFROMRESET = 7,
};
void CmdCounterWithin(int code);
// \arabic{c} and its kin in the text: the code is a CounterStyle.
void CmdCounterStyle(int code);
// \thec of a counter c that has no command of its own: its printed number. Gives
// false when name is no such command.
bool WriteTheCounter(const std::string& name);
// The standard counters every run starts with.
void RegisterDefaultCounters();
void ResetCounters();  // for tests
