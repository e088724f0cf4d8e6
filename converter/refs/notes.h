#pragma once
// Footnotes: \footnote, \footnotemark, \footnotetext and \thanks.

void CmdFootNote(int code);
// A footnote whose text the caller writes between the two (citations in footnotes).
void StartFootnoteText();
void EndFootnoteText();

void ResetNotes();  // for tests
