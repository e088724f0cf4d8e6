#pragma once
// Verbatim text: \verb, \url and the verbatim, Verbatim and alltt environments.

void CmdVerb(int code);
void CmdVerbatim(int code);
// \detokenize{text}: the text as it stands, in the current font.
void CmdDetokenize(int code);
// Verbatim text that a short verbatim character (read already) opens, as \verb writes it.
void ConvertShortVerb(char delimiter);
// \MakeShortVerb and \DefineShortVerb (code 1), \DeleteShortVerb and
// \UndefineShortVerb (code 0).
void CmdShortVerb(int code);
