// The counter store and the commands that define and change counters.

#include "defs/counters.h"

#include <cstdio>

#include "base/diagnostics.h"
#include "defs/named_table.h"
#include "input/parser.h"

namespace {
NamedIntegerTable Counters;
}  // namespace

void ResetCounters() { Counters.Clear(); }

void setCounter(const std::string& name, int value) { Counters.Set(name, value); }

void incrementCounter(const std::string& name) { Counters.Increment(name); }

int getCounter(const std::string& name) {
  const int* v = Counters.Find(name);
  if (!v) {
    diagnostics(1, "No counter of type <%s>", name.c_str());
    return 0;
  }
  return *v;
}

void RegisterDefaultCounters() {
  static const char* const counters[] = {"page",          "chapter",   "section",      "subsection",
                                         "subsubsection", "paragraph", "subparagraph", "figure",
                                         "table",         "equation",  "footnote",     "mpfootnote"};
  for (const char* c : counters) setCounter(c, 0);
  // LaTeX numbers the first page 1.
  setCounter("page", 1);
  // An article's depths, as LaTeX counts them (part -1, chapter 0, section 1 ...);
  // the class sets its own.
  setCounter("secnumdepth", 3);
  setCounter("tocdepth", 3);
}

void CmdCounter(int code) {
  std::string name = getBraceParam();
  diagnostics(4, "Entering CmdCounter(), <%s>", name.c_str());
  if (code == COUNTER_NEW) {
    setCounter(name, 0);
  } else if (code == COUNTER_SET || code == COUNTER_ADD) {
    std::string value_text = getBraceParam();
    int value = 0;
    size_t open = value_text.find('{'), close = value_text.find('}');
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
      setCounter(name, getCounter(name) + value);
  }
}
