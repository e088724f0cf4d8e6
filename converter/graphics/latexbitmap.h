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
// was embedded.
bool PutLatexFile(const std::string& base);

// The largest picture inkcast may make, in pixels either way.
constexpr int kMaxLatexPixels = 1638;
