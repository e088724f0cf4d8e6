#pragma once
// Named lengths in twips: page geometry, paragraph dimensions, user lengths.

#include <string>

void setLength(const std::string& name, int twips);
int getLength(const std::string& name);
void CmdSetTexLength(int code);
// Codes of CmdLength: \newlength, \setlength, \addtolength, and LENGTH_SKIP, which
// drops a plain assignment.
enum {
  LENGTH_SKIP = 0,
  LENGTH_NEW = 1,
  LENGTH_SET = 2,
  LENGTH_ADD = 3,
};
void CmdLength(int code);
// The standard lengths every run starts with.
void RegisterDefaultLengths();
void ResetLengths();  // for tests
