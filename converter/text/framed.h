// Boxed and framed environments (tcolorbox, mdframed, framed) as bordered paragraphs
// that keep their title, and thmtools' \declaretheorem.

#pragma once

// Codes of CmdFramedBox.
enum {
  FRAMED_TCOLORBOX = 1,  // tcolorbox[options]: title=, colframe=
  FRAMED_MDFRAMED = 2,   // mdframed[options]: frametitle=, linecolor=
  FRAMED_FRAMED = 3,     // framed: a rule all round
  FRAMED_OFRAMED = 4,    // oframed: the same
  FRAMED_SHADED = 5,     // shaded: a grey ground
  FRAMED_SNUGSHADE = 6,  // snugshade: the same
  FRAMED_LEFTBAR = 7,    // leftbar: a rule on the left
  FRAMED_WRAPPER = 8,    // adjustbox: nothing of its own
};
void CmdFramedBox(int code);

// Codes of CmdNewFramedBox.
enum {
  NEW_TCOLORBOX = 1,  // \newtcolorbox[init]{name}[args][default]{options}
  NEW_MDENV = 2,      // \newmdenv[options]{name}
};
void CmdNewFramedBox(int code);

// \declaretheorem[name=, numbered=, sibling=, numberwithin=, style=]{name}
void CmdDeclareTheorem(int code);

// \adjustbox{options}{content}: the content alone.
void CmdAdjustbox(int code);
