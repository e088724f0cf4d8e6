#pragma once
// Notes beside the text (todonotes, fixme, \marginpar, marginnote) as the comments
// of the word processor, todonotes' list of them, and the changes package's
// insertions and deletions as tracked revisions.

#include <optional>
#include <string>

// Codes of CmdMarginNote.
enum {
  NOTE_TODO = 1,            // \todo[options]{text}
  NOTE_FIXME = 2,           // \fxnote, \fxwarning, \fxerror, \fxfatal: [options]{text}
  NOTE_FIXME_TARGET = 3,    // \fxnote*[options]{note}{text}: the text stays, the note is on it
  NOTE_MARGINPAR = 4,       // \marginpar[left]{right}
  NOTE_MARGINNOTE = 5,      // \marginnote{text}[offset]
  NOTE_MISSING_FIGURE = 6,  // \missingfigure[options]{text}
  NOTE_LIST = 7,            // \listoftodos[title]
};
void CmdMarginNote(int code);

// Codes of CmdChange.
enum {
  CHANGE_ADDED = 1,      // \added[options]{text}
  CHANGE_DELETED = 2,    // \deleted[options]{text}
  CHANGE_REPLACED = 3,   // \replaced[options]{new}{old}
  CHANGE_COMMENT = 4,    // \comment[options]{text}
  CHANGE_HIGHLIGHT = 5,  // \highlight[options]{text}
};
void CmdChange(int code);

// The packages' options: todonotes' disable, fixme's final (no notes).
bool SetNotesPackage(const std::string& package, const std::optional<std::string>& options);
void ResetMarginNotes();  // for tests

// clang-format off
#define MARGIN_NOTE_COMMAND_ROWS \
    {"todo", CmdMarginNote, NOTE_TODO}, \
    {"missingfigure", CmdMarginNote, NOTE_MISSING_FIGURE}, \
    {"listoftodos", CmdMarginNote, NOTE_LIST}, \
    {"fxnote", CmdMarginNote, NOTE_FIXME}, \
    {"fxwarning", CmdMarginNote, NOTE_FIXME}, \
    {"fxerror", CmdMarginNote, NOTE_FIXME}, \
    {"fxfatal", CmdMarginNote, NOTE_FIXME}, \
    {"fixme", CmdMarginNote, NOTE_FIXME}, \
    {"fxnote*", CmdMarginNote, NOTE_FIXME_TARGET}, \
    {"fxwarning*", CmdMarginNote, NOTE_FIXME_TARGET}, \
    {"fxerror*", CmdMarginNote, NOTE_FIXME_TARGET}, \
    {"fxfatal*", CmdMarginNote, NOTE_FIXME_TARGET}, \
    {"marginpar", CmdMarginNote, NOTE_MARGINPAR}, \
    {"marginnote", CmdMarginNote, NOTE_MARGINNOTE}, \
    {"added", CmdChange, CHANGE_ADDED}, \
    {"deleted", CmdChange, CHANGE_DELETED}, \
    {"replaced", CmdChange, CHANGE_REPLACED}, \
    {"highlight", CmdChange, CHANGE_HIGHLIGHT},
// clang-format on
