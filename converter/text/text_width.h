#pragma once
// How wide TeX sets a piece of LaTeX text in Computer Modern: what a table column
// needs for its widest cell and where a tabbing line puts its tab stops.

#include <string_view>

struct TextStyle {
  enum Shape { Upright, Italic, Slanted, Caps };
  enum Face { Serif, SansSerif, Typewriter };
  int size = 20;       // half-points
  int base_size = 20;  // the document's size, which \small and its kin scale
  bool bold = false;
  Shape shape = Upright;
  Face face = Serif;
};

// The style of the text at the current point of the output.
TextStyle CurrentTextStyle();

// The natural width in twips of text set on one line; where \\ or \newline break it,
// the widest of its lines. Commands that print nothing take no room, the user's own
// commands are expanded, and a formula is measured roughly, symbol by symbol.
int LatexTextWidth(std::string_view text, const TextStyle& style);
// The same in points, not rounded, for widths that are added up before they are used.
double LatexTextPoints(std::string_view text, const TextStyle& style);
