#pragma once
// The vertical space LaTeX's standard classes put around headings, displays, lists,
// floats and the title block, at the document's font size, in twips.

enum class Skip {
  SectionBefore,
  SectionAfter,
  SubsectionBefore,  // \subsection and \subsubsection
  SubsectionAfter,
  ParagraphBefore,  // \paragraph and \subparagraph
  ChapterBefore,
  ChapterAfter,
  AboveDisplay,
  BelowDisplay,
  TopSep,  // lists and trivlists: above and below
  InTextSep,
  TextFloatSep,
  TitleBefore,  // the title block's \vskip 2em, 1.5em, 1em, 1.5em
  AuthorBefore,
  DateBefore,
  TitleAfter,
};

// The natural size (stretch and shrink left out) of the skip for the class at the
// document's font size (10, 11 or 12 pt; others take the nearest).
int ClassSkip(Skip which);
