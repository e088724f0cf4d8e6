#pragma once
// LaTeX fragments (equations, picture environments, whole figures) typeset by
// inkcast and embedded as PNG pictures.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graphics/outside.h"
#include "graphics/pictures.h"

// Writes pre + eq + post, after the document's preamble, into a new LaTeX file
// in the temporary directory; gives its path without ".tex", or none. The name
// starts with "pyr-" for an inline formula that carries the baseline mark.
std::optional<std::string> SaveEquationAsFile(const std::string& pre, const std::string& eq, const std::string& post);

// Renders pre + eq + post and embeds the picture where the RTF stands; false
// (after a warning) when nothing was embedded.
bool WriteLatexAsBitmap(const std::string& pre, const std::string& eq, const std::string& post);

// A bitmap asked for where the RTF stands. When the output is a file, the fragment
// is rendered with all the others of the document once the output is complete, and
// a mark stands for it until then (deferred); otherwise it is rendered now and drawn
// says whether it was embedded.
struct BitmapRequest {
  bool deferred = false;
  bool drawn = false;
  size_t slot = 0;
};

// What a fragment's picture needs beyond its text.
struct BitmapOptions {
  // PostScript specials (PSTricks): only latex and dvips can typeset it.
  bool postscript = false;
  // RTF around the picture, written only when there is a picture.
  std::string before, after;
  // The baseline shift in a group of its own around the picture's group: pandoc's
  // reader takes a \pict only at the start of its group.
  bool shift_outside = false;
};

// Asks for the bitmap of pre + eq + post; failed_warning (when not empty) is said
// if no picture comes of it, now or when the output is finished.
BitmapRequest RequestLatexBitmap(const std::string& pre, const std::string& eq, const std::string& post,
                                 const std::string& failed_warning, const BitmapOptions& options = {});

// What stands in the RTF when there is no picture: written now when the picture is
// known to have failed; for a deferred one, written now with its messages held back,
// and kept in the output only if the picture fails.
void WriteBitmapFallback(const BitmapRequest& request, const std::function<void()>& fallback);

// A picture file's conversion by outside programs: the steps, and the picture's RTF
// from the files of as many steps as made theirs, at the size asked for (set in the
// boxes open where the picture stands).
struct PictureConversion {
  std::vector<PictureStep> steps;
  std::function<std::string(int steps_made, const PictureSize& size)> text;
};

// A picture converted when the output is finished, with the others at once: make gives
// the conversion, its files named from the prefix it gets. The same key (what the
// result depends on) is converted once. Its picture is written where it stands, at the
// size asked for and in the boxes open now. False when the output cannot be
// rewritten: convert it now.
bool DeferPicture(const std::string& key, const std::function<PictureConversion(const std::string& prefix)>& make,
                  const PictureSize& size);

// Runs inkcast on base.tex as PutLatexFile does, leaving base.png and base.off to the
// caller; the resolution the picture was made at in *rendered_dpi.
bool RenderLatexFile(const std::string& base, int* rendered_dpi);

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
// inkcast -P's exit status when LaTeX was stopped for taking too long.
constexpr int kInkcastStopped = 4;

// The largest picture inkcast may make, in pixels either way.
constexpr int kMaxLatexPixels = 1638;
