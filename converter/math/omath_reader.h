#pragma once
// Reading a formula's LaTeX text into the tree of omath_tree.h.

#include <string>

#include "math/omath_tree.h"

namespace omath {

// The formula as one row. With keep_amp a stray "&" stays as a run; with amp_aligns
// the "&" of an alignment row are dropped without a warning.
Node Parse(const std::string& latex, bool keep_amp, bool amp_aligns = false);

}  // namespace omath
