#pragma once
// Footnotes: \footnote, \footnotemark, \footnotetext and \thanks.

// Codes of CmdFootNote.
enum {
  FOOTNOTE = 1,
  FOOTNOTE_TEXT = 2,
  FOOTNOTE_THANKS = 3,
  FOOTNOTE_MARK = 4,
};
void CmdFootNote(int code);
// A footnote whose text the caller writes between the two (citations in footnotes).
void StartFootnoteText();
void EndFootnoteText();

void ResetNotes();  // for tests
