#pragma once
// Commands that ignore.cfg drops with their arguments, and unknown environments.

#include <string>

int TryVariableIgnore(const std::string& name);
void IgnoreVar();
void IgnoreCmd();
void Ignore_Environment(const std::string& name);
