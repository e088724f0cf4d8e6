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
// The same for a note's text alone (\footnotetext): no mark in the text, the note
// numbered as the last mark.
void StartFootnoteTextOnly();
void EndFootnoteText();

void ResetNotes();  // for tests
