// Footnotes become RTF footnotes. A word processor numbers "\chftn" marks itself, so a
// footnote keeps that automatic mark unless LaTeX was told a number of its own.

#include "refs/notes.h"

#include <optional>
#include <string>

#include "base/diagnostics.h"
#include "base/output.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "refs/xref.h"
#include "text/fonts.h"
#include "text/preamble.h"
#include "text/rtf_header.h"

namespace {
// What the footnote commands keep between notes; a run starts from its defaults.
struct NotesState {
  int thankno = 1;
  // Our own count of LaTeX's footnote counter, for \footnotemark and \footnotetext.
  int footnote_number = 0;
  // An RTF footnote cannot hold another; a footnote inside one is written inline.
  int footnote_depth = 0;
};
NotesState notes_state;

// A standard destination without \\*: readers that skip unknown \\* groups keep the note.
void OpenFootnote(int size) {
  fprintRTF("{\\footnote \\pard\\plain\\s%d\\f%d\\fs%d ", kFootnoteTextStyle, DefaultFontFamily(), size);
}

// A note's mark, the reader's automatic number or a fixed one, in the reference style.
// The raise comes before the style: a reader that applies a style to the text still
// pending would otherwise give it to the text before the mark.
void WriteMark(int up, std::optional<int> number) {
  if (number)
    fprintRTF("{\\up%d\\cs%d %d}", up, kFootnoteReferenceStyle, *number);
  else
    fprintRTF("{\\up%d\\cs%d\\chftn}", up, kFootnoteReferenceStyle);
}

// The note's text has the document's size, not that of a heading it stands in.
int NoteSize() {
  int size = CurrentFontSize();
  return size > DefaultFontSize() ? DefaultFontSize() : size;
}
}  // namespace

void ResetNotes() { notes_state = NotesState{}; }

void StartFootnoteText() {
  int size = NoteSize();
  int up = CurrentFontSize() * 8 / 10;
  if (notes_state.footnote_depth > 0) {
    fprintRTF(" (");
    notes_state.footnote_depth++;
    return;
  }
  notes_state.footnote_depth++;
  WriteMark(up, std::nullopt);
  fprintRTF("\n");
  OpenFootnote(size);
  WriteMark(size * 8 / 10, std::nullopt);
  fprintRTF(" ");
  notes_state.footnote_number++;
}

void StartFootnoteTextOnly() {
  if (notes_state.footnote_depth > 0) {
    StartFootnoteText();
    return;
  }
  notes_state.footnote_depth++;
  int size = NoteSize();
  OpenFootnote(size);
  if (notes_state.footnote_number > 0) WriteMark(size * 8 / 10, notes_state.footnote_number);
  fprintRTF(" ");
}

void EndFootnoteText() {
  notes_state.footnote_depth--;
  if (notes_state.footnote_depth > 0)
    fprintRTF(")");
  else
    fprintRTF("}\n");
}

void CmdFootNote(int code) {
  diagnostics(4, "Entering ConvertFootNote");
  if (code == FOOTNOTE_THANKS && HoldThanks()) return;
  if (code != FOOTNOTE_TEXT) StartTextHere();
  std::optional<std::string> number = getBracketParam();
  int size = NoteSize();
  int up = CurrentFontSize() * 8 / 10;
  std::optional<int> fixed;
  if (number) {
    std::string digits = *number;
    bool ok = !digits.empty() && digits.size() < 9;
    for (char c : digits) ok = ok && c >= '0' && c <= '9';
    if (ok) fixed = std::stoi(digits);
  }
  if (code == FOOTNOTE_MARK) {  // \footnotemark: the mark alone
    if (!fixed) fixed = ++notes_state.footnote_number;
    WriteMark(up, fixed);
    return;
  }
  std::string text = getBraceParam();
  if (notes_state.footnote_depth > 0) {
    // A footnote in a footnote: its text in parentheses where it stands.
    diagnostics(1, "A footnote inside a footnote is written in parentheses");
    fprintRTF(" (");
    notes_state.footnote_depth++;
    ConvertString(text);
    notes_state.footnote_depth--;
    fprintRTF(")");
    return;
  }
  switch (code) {
    case FOOTNOTE:
      if (!fixed) notes_state.footnote_number++;
      WriteMark(up, fixed);
      fprintRTF("\n");
      OpenFootnote(size);
      WriteMark(size * 8 / 10, fixed);
      break;
    case FOOTNOTE_TEXT:
      OpenFootnote(size);
      if (fixed || notes_state.footnote_number > 0)
        WriteMark(size * 8 / 10, fixed ? *fixed : notes_state.footnote_number);
      break;
    case FOOTNOTE_THANKS:
      notes_state.thankno++;
      WriteMark(up, notes_state.thankno);
      fprintRTF("\n");
      OpenFootnote(size);
      WriteMark(size * 8 / 10, notes_state.thankno);
      break;
    default: ConvertString(text); return;
  }
  notes_state.footnote_depth++;
  // A space between the note's mark and its text, as on LaTeX's page.
  fprintRTF(code == FOOTNOTE_TEXT && !fixed && notes_state.footnote_number == 0 ? "{" : " {");
  ConvertString(text);
  fprintRTF("}");
  notes_state.footnote_depth--;
  diagnostics(4, "Exiting CmdFootNote");
  // No blank of our own after the note: the input's own blank, if any, follows.
  fprintRTF("}\n");
}
