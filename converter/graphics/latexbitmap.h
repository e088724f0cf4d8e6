#pragma once
// LaTeX fragments (equations, picture environments, whole figures) typeset by
// inkcast and embedded as PNG pictures.

#include <optional>
#include <string>

// Writes pre + eq + post, after the document's preamble, into a new LaTeX file
// in the temporary directory; gives its path without ".tex", or none. The name
// starts with "pyr-" for an inline formula that carries the baseline mark.
std::optional<std::string> SaveEquationAsFile(const std::string& pre, const std::string& eq, const std::string& post);

// Renders pre + eq + post and embeds the picture where the RTF stands; false
// (after a warning) when nothing was embedded.
bool WriteLatexAsBitmap(const std::string& pre, const std::string& eq, const std::string& post);

// Runs inkcast on base.tex, lowering the resolution until the picture fits,
// embeds base.png, and removes the files of the fragment. False when nothing
// was embedded. Once LaTeX could not get through the document's preamble, or
// failed renderings have taken BitmapTimeBudget() seconds, nothing more is tried:
// false at once, with one warning that says why.
bool PutLatexFile(const std::string& base);

// Seconds that failed LaTeX bitmaps may take in one document together:
// PAPYRINE_BITMAP_BUDGET when it is a sensible number, else five times
// OutsideTimeLimit().
int BitmapTimeBudget();

// Forgets what the document's earlier bitmaps cost.
void ResetLatexBitmaps();

// inkcast's exit status when LaTeX stopped, failed or ran out of time before the
// fragment's body began.
constexpr int kInkcastPreambleFailed = 3;

// The largest picture inkcast may make, in pixels either way.
constexpr int kMaxLatexPixels = 1638;
