#pragma once
// The options of the text packages converted here (acronym, glossaries, csquotes,
// todonotes, fixme...), given by \usepackage.

#include <optional>
#include <string>

// Takes a package of this family with its options; false for any other package.
bool SetTextPackage(const std::string& package, const std::optional<std::string>& options);
