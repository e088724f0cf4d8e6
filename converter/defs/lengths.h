#pragma once
// Named lengths in twips: page geometry, paragraph dimensions, user lengths.

#include <string>

void setLength(const std::string& name, int twips);
int getLength(const std::string& name);
void CmdSetTexLength(int code);
void ResetLengths();  // for tests
// The standard lengths and counters every run starts with.
void RegisterDefaultLengthsAndCounters();
