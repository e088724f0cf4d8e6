#pragma once
// Letters: the letter environment and the commands that lay out a business letter
// (addresses, date, salutation, closing with signature, postscripts, copies and
// enclosures), for the letter class and for scrlttr2 documents.

// The letter environment (param row): pushes the letter commands at its begin.
void CmdLetter(int code);
void CmdOpening(int code);
void CmdClosing(int code);
void CmdAddress(int code);
void CmdSignature(int code);
// 1 \ps, 2 \cc, 3 \encl.
// Codes of CmdPs.
enum {
  LETTER_PS = 1,
  LETTER_CC = 2,
  LETTER_ENCL = 3,
};
void CmdPs(int code);
// \location 1, \telephone 2, \name 3: read so they do not leak as text.
// Codes of CmdLetterDetail.
enum {
  LETTER_LOCATION = 1,
  LETTER_TELEPHONE = 2,
  LETTER_NAME = 3,
};
void CmdLetterDetail(int code);
// Codes of CmdKomaVar, scrlttr2's: \setkomavar{name}[label]{value}, the starred form
// that sets a label only, \usekomavar{name}, and the font settings that take two
// arguments.
enum {
  KOMA_SET_VAR = 0,
  KOMA_SET_VAR_STAR = 1,
  KOMA_USE_VAR = 2,
  KOMA_SET_FONT = 3,
};
void CmdKomaVar(int code);

// Forgets every stored address, signature and letter variable.
void ResetLetters();
