#pragma once
// Boxes (\mbox and its kin, minipage) and the section sign that doubles as a column
// separator.

void CmdBox(int code);
void CmdMinipage(int code);
// The boxes that keep their text: \fbox, \framebox and \fcolorbox in a border round
// the characters, \makebox, \parbox, \raisebox and \colorbox without one.
enum { BOX_FBOX = 1, BOX_FRAMEBOX, BOX_FCOLORBOX, BOX_MAKEBOX, BOX_PARBOX, BOX_RAISEBOX, BOX_COLORBOX };
void CmdBoxText(int code);
void CmdColsep(int code);
