#pragma once
// Reading the source: the preamble's text, its environments, and included files.

#include <string>

void CmdPreambleBeginEnd(int code);
// Reads the preamble up to \begin{document}, which neither a comment nor the text of
// a filecontents environment can end.
std::string ReadPreambleText();
void CmdInclude(int code);
