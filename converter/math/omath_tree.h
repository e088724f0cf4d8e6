#pragma once
// The tree a formula is read into: runs of characters and the elements of Office Math
// (fractions, scripts, radicals, big operators, delimiters, matrices ...). The reader
// builds it and the writer turns it into RTF math groups.

#include <string>
#include <utility>
#include <vector>

namespace omath {

enum class T {
  Run,
  Row,
  Frac,
  Scr,
  Rad,
  Nary,
  Delim,
  Acc,
  Bar,
  GroupChr,
  LimLow,
  LimUpp,
  Box,
  Matrix,
  EqArr,
  Func,
  SPre
};

struct Node {
  T t = T::Row;
  std::u32string text;  // a run's characters
  int sty = -1;         // a run's style: -1 the default, 0 upright, 1 bold
  bool aln = false;     // a run that is an alignment point of an equation array
  bool limits = false;  // a run or operator whose scripts go below and above in displays
  bool force_limits = false, no_limits = false;
  bool has_sub = false, has_sup = false;
  bool no_bar = false, hide_deg = false, top = true;
  bool func = false;                        // a function's name: it takes what follows as its argument
  bool post_sub = false, post_sup = false;  // an operator's own scripts (\sideset), kids 3 and 4
  std::string jc;                           // a matrix's columns: 'l', 'c' or 'r' each
  char32_t chr = 0, end = 0, sep = 0;
  std::vector<Node> kids;
};

inline Node Run(std::u32string text, int sty = -1) {
  Node n;
  n.t = T::Run;
  n.text = std::move(text);
  n.sty = sty;
  return n;
}

inline Node Row(std::vector<Node> kids = {}) {
  Node n;
  n.t = T::Row;
  n.kids = std::move(kids);
  return n;
}

}  // namespace omath
