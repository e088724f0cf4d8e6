// Sub-figure references and the floats that other packages wrap around figures.

#pragma once

// \subref{label}: the sub-figure's own mark, "b" (subcaption) or "(b)" (subfig), as
// LaTeX keeps it in the .aux file under sub@label.
void CmdSubref(int code);

// wrapfig's wrapfigure[lines]{placement}[overhang]{width}: a figure of its own, as
// the text does not flow around it here.
void CmdWrapFigure(int code);
