#pragma once
// Office Math: a formula's LaTeX text read into a small tree of its own and written
// as the math control words of RTF, so that a word processor shows an editable
// equation. No TeX engine is involved; what the reader does not know stays as text.

#include <string>

// The tree of a formula in a compact bracketed form, for tests and traces.
std::string OfficeMathTree(const std::string& latex);

// The content of one \moMath group: the formula's elements and runs.
std::string OfficeMathBody(const std::string& latex, bool display);

// A whole zone: {\mmath{\*\moMathPara{\*\moMath ...}}} for a display, or
// {\mmath{\*\moMath ...}} inline.
std::string OfficeMathZone(const std::string& latex, bool display);

// One row of an alignment as a display zone of its own: its "&" are alignment points
// (left out), not stray ones.
std::string OfficeMathRowZone(const std::string& latex);

// A display of several unnumbered rows (separated by "\\", aligned at "&") as one
// zone holding an equation array.
std::string OfficeMathRowsZone(const std::string& latex);
