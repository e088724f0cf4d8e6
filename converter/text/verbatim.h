#pragma once
// Verbatim text: \verb, \url and the verbatim, Verbatim and alltt environments.

void CmdVerb(int code);
void CmdVerbatim(int code);
