#pragma once
// Verbatim text: \verb, \url and the verbatim, Verbatim and alltt environments.

// Codes of CmdVerb.
enum {
  VERB = 1,
  VERB_STAR = 2,
  VERB_URL = 3,
};
void CmdVerb(int code);
// Codes of CmdVerbatim.
enum {
  VERBATIM = 1,
  VERBATIM_FANCY = 2,
  VERBATIM_ALLTT = 3,
  VERBATIM_LISTING = 4,
};
void CmdVerbatim(int code);
// \detokenize{text}: the text as it stands, in the current font.
void CmdDetokenize(int code);
