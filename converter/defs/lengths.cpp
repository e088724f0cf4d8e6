#include "defs/lengths.h"

#include <vector>

#include "defs/counters.h"
#include "driver/main.h"
#include "input/parser.h"

namespace {

struct Length {
  std::string name;
  int distance;
};
// Same matching rule as the counters: the first entry containing the name.
std::vector<Length> Lengths;

int existsLength(const std::string& name) {
  for (size_t i = 0; i < Lengths.size(); i++)
    if (Lengths[i].name.find(name) != std::string::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace

void ResetLengths() { Lengths.clear(); }

void setLength(const std::string& name, int twips) {
  int i = existsLength(name);
  if (i < 0)
    Lengths.push_back({name, twips});
  else
    Lengths[i].distance = twips;
}

int getLength(const std::string& name) {
  int i = existsLength(name);
  if (i < 0) {
    diagnostics(1, "No length of type %s", name.c_str());
    return 0;
  }
  return Lengths[i].distance;
}

void CmdSetTexLength(int code) {
  static const char* const names[] = {"",        "hoffset",    "voffset",    "parindent", "parskip",
                                      "baselineskip", "topmargin", "textheight", "headheight",
                                      "headsep", "textwidth",  "oddsidemargin", "evensidemargin"};
  char c = getNonSpace();
  if (c == '=')
    skipSpaces();
  else
    ungetTexChar(c);
  int size = getDimension();
  diagnostics(4, "CmdSetTexLength size = %d", size);
  if (code >= 1 && code <= 12) setLength(names[code], size);
}

void RegisterDefaultLengthsAndCounters() {
  static const struct {
    const char* name;
    int twips;
  } lengths[] = {
      {"pageheight", 15900}, {"hoffset", 0},          {"oddsidemargin", 1240}, {"headheight", 240},
      {"textheight", 11000}, {"footskip", 600},       {"marginparpush", 100},  {"pagewidth", 12280},
      {"voffset", 0},        {"topmargin", 360},      {"headsep", 500},        {"textwidth", 6900},
      {"marginparsep", 200}, {"columnsep", 200},      {"smallskipamount", 60}, {"medskipamount", 120},
      {"bigskipamount", 240}, {"evensidemargin", 220}, {"baselineskip", 240},  {"parindent", 300},
      {"parskip", 0},
  };
  for (const auto& l : lengths) setLength(l.name, l.twips);
  static const char* const counters[] = {"page",         "chapter",  "section", "subsection",
                                         "subsubsection", "paragraph", "subparagraph", "figure",
                                         "table",        "equation", "footnote", "mpfootnote"};
  for (const char* c : counters) setCounter(c, 0);
  setCounter("secnumdepth", 2);
}
