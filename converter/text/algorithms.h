// Pseudo-code: the algorithm float with its "Algorithm N" caption, algorithmic and
// algpseudocode statements, and algorithm2e's blocks, one indented line per statement.

#pragma once

#include <optional>
#include <string>

// The options of the algorithm packages, as \usepackage gives them.
void NoteAlgorithmPackage(const std::string& package, const std::optional<std::string>& options);

void CmdAlgorithm(int code);    // the algorithm float (both packages)
void CmdAlgorithmic(int code);  // algorithmic's and algpseudocode's environment

void ResetAlgorithms();  // for tests
