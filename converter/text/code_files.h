// Code shown from a file (listings' \lstinputlisting, fancyvrb's \VerbatimInput,
// minted's \inputminted) and minted's environment, all as verbatim text.

#pragma once

enum {
  CODE_FILE_LISTING = 1,   // \lstinputlisting[options]{file}
  CODE_FILE_VERBATIM = 2,  // \VerbatimInput[options]{file}
  CODE_FILE_MINTED = 3,    // \inputminted[options]{language}{file}
};
void CmdCodeFile(int code);

void CmdMinted(int code);  // \begin{minted}[options]{language}
