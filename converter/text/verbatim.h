#pragma once
// Verbatim text: \verb, \url and the verbatim, Verbatim and alltt environments.

void CmdVerb(int code);
void CmdVerbatim(int code);
// \detokenize{text}: the text as it stands, in the current font.
void CmdDetokenize(int code);
