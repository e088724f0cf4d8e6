#pragma once
// Commands that direct.cfg converts to fixed RTF.

#include <cstdio>
#include <string>

int TryDirectConvert(const std::string& name, FILE* stream);
// Expands the font references of a direct.cfg value into the RTF it stands for.
std::string ExpandDirectValue(const std::string& value);
