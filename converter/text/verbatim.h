#pragma once
// Verbatim text: \verb, \url and the verbatim, Verbatim and alltt environments.

#include <string>

// Codes of CmdVerb.
enum {
  VERB = 1,
  VERB_STAR = 2,
  VERB_URL = 3,
  VERB_LSTINLINE = 4,  // this and the codes after it take options first
  VERB_FANCY = 5,
  VERB_FANCY_STAR = 6,
  VERB_MINTINLINE = 7,
};
void CmdVerb(int code);
// Codes of CmdShortVerb.
enum {
  SHORTVERB_DELETE = 0,
  SHORTVERB_MAKE = 1,
};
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
// Verbatim text that a short verbatim character (read already) opens, as \verb writes it.
void ConvertShortVerb(char delimiter);
// \MakeShortVerb and \DefineShortVerb (code 1), \DeleteShortVerb and
// \UndefineShortVerb (code 0).
void CmdShortVerb(int code);
// A paragraph of verbatim text in the typewriter font, its line feeds as line ends.
void WriteVerbatimBlock(const std::string& text);
