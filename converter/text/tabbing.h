#pragma once
// The tabbing environment: one paragraph per line, an RTF tab for every \>.

#include <string>

// \> and \= inside tabbing (reached from the command reader).
void CmdTabjump();
void CmdTabset();
// Writes the lines of a tabbing body (the text between its \begin and \end).
void ConvertTabbing(const std::string& body);
// Writes one line; a line that sets tab stops (\kill) is not written.
void TabbingWriteRow(const std::string& line, int height);
// \a=, \a' and \a`: the accents that \=, \' and \` stand for outside tabbing.
void CmdTabbingAccent(int code);
// \pushtabs and \poptabs: the tab stops are the reader's, so there is nothing to keep.
void CmdTabStack(int code);
