#pragma once
// Document setup: the RTF header and the preamble's package and environment handling.

#include <string>

void WriteRtfHeader();
// The opening of the document group, the first line of every RTF file.
void WriteRtfHeaderOpening();

void setPackageInputenc(const std::string& option);
void setPackageBabel(const std::string& option);
// The two halves of selecting a language: mode and shorthand table now, terms
// from the language file (which must come after english.cfg has been read).
bool setPackageBabelMode(const std::string& option);
void setPackageBabelTerms(const std::string& option);

void CmdPreambleBeginEnd(int code);
void CmdThePage(int code);
void CmdHyphenation(int code);
