#pragma once
// Theorems and proofs as they are set: a paragraph that opens with the bold caption,
// number and note, the body in italics or upright, and amsthm's proof.

#include <string>

// \begin or \end (ENV_BEGIN or ENV_END) of a theorem the document defined: writes it and
// returns true; false when no theorem has the name.
bool TheoremBeginEnd(const std::string& name, int code);
// amsthm's proof environment: "Proof." (or the bracketed name) and a closing square.
void CmdProof(int code);
