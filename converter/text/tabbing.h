#pragma once
// The tabbing environment: one paragraph per line with LaTeX's tab stops, an RTF tab
// for every \>.

#include <string>

// \> and \= inside tabbing (reached from the command reader).
void CmdTabjump();
void CmdTabset();
// Writes the lines of a tabbing body (the text between its \begin and \end).
void ConvertTabbing(const std::string& body);
// Writes one line with the tab stops in force; a line that sets tab stops (\kill) is
// not written.
void TabbingWriteRow(const std::string& line, int height);
// \a=, \a' and \a`: the accents that \=, \' and \` stand for outside tabbing.
void CmdTabbingAccent(int code);
// \pushtabs and \poptabs: the stops are kept while the lines are read ahead, so the
// commands themselves write nothing.
void CmdTabStack(int code);
void ResetTabbing();  // for tests
