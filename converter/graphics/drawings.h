#pragma once
// Drawings that only TeX can draw (TikZ, PSTricks, xy, chemfig and the ones
// drawings.cfg adds), typeset through the LaTeX bitmap path with the document's
// preamble and shown at their typeset size.

#include <string>

// Whether \begin{name} opens a drawing.
bool IsDrawingEnvironment(const std::string& name);

// After \begin{name} of a drawing: reads its body and its \end, and writes the
// picture (or the placeholder) where it stands.
void CmdDrawingEnvironment(const std::string& name);

// A drawing command (\tikz, \xymatrix, \chemfig, or one drawings.cfg names) whose
// name was just read: reads its arguments and writes the picture; false when the
// name is no drawing command.
bool TryDrawingCommand(const std::string& name);

// Whether a formula holds a drawing (a tikzcd diagram, an \xymatrix): such a formula
// is one picture, whatever form the formulas take.
bool FormulaHoldsDrawing(const std::string& eq);

// What stands where a drawing could not be typeset.
void WriteDrawingPlaceholder();

// Whether TeX is there to typeset drawings; when it is not, says so once for the run.
bool DrawingsCanBeTypeset();

// Whether the Office Math zones get their pictures: TeX is there. When it is not,
// says so once for the run.
bool ZonePicturesWanted();

// The warning for a drawing on the line that TeX could not typeset.
std::string DrawingFailedWarning(int line);

// Forgets what was said and read for the last document.
void ResetDrawings();
