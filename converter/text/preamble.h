#pragma once
// Document setup: the class and its options, packages, page geometry, title data
// and the document's properties.

#include <optional>
#include <string>

void setDocumentOptions(const std::string& optionlist);
void setPackageInputenc(const std::string& option);
void setPackageBabel(const std::string& option);
// The two halves of selecting a language: mode and shorthand table now, terms
// from the language file (which must come after english.cfg has been read).
bool setPackageBabelMode(const std::string& option);
void setPackageBabelTerms(const std::string& option);

void CmdDocumentStyle(int code);
void CmdUsepackage(int code);
// Codes of CmdTitle, CmdTitlePart and ApplyTitle.
enum {
  TITLE_TITLE = 1,
  TITLE_AUTHOR = 2,
  TITLE_DATE = 3,
};
void CmdTitle(int code);
void CmdMakeTitle(int code);
// In amsart, revtex, acmart and elsarticle an abstract or keyword environment that
// comes before the title block is set in it: when one follows, the environment's text (up to its \end,
// which is read) is held for it and true returned.
bool HoldForTitleBlock(const std::string& env);
// A \thanks of its own in the AMS classes, before the title block: the note goes
// with the authors in the title block instead of standing before it (true when held).
bool HoldThanks();
// Writes what is held (the title block writes it; the end of the document, when no
// title block came after all).
void FlushHeldFrontMatter();
// elsarticle's keyword environment, "Keywords: a, b" with \sep between them.
void CmdKeywordEnv(int code);
// elsarticle's frontmatter environment, whose end writes the title block.
void CmdFrontMatter(int code);
// Codes of CmdAuthorDetail: the author's address or affiliation, written under the
// name in the title block; a detail such as \orcid that is read and dropped;
// IEEEtran's author blocks; or, from TITLE_DETAIL_EMAIL on, a detail amsart prints
// with its label after the abstract (\email and the like).
enum {
  TITLE_DETAIL_ADDRESS = 0,
  TITLE_DETAIL_AFFILIATION = 1,
  TITLE_DETAIL_DROPPED = 2,
  TITLE_DETAIL_IEEE_NAME = 3,
  TITLE_DETAIL_IEEE_AFFILIATION = 4,
  TITLE_DETAIL_EMAIL = 5,
  TITLE_DETAIL_URL = 6,
  TITLE_DETAIL_CURRENT_ADDRESS = 7,
  TITLE_DETAIL_KEYWORDS = 8,
  TITLE_DETAIL_SUBJECT_CLASS = 9,
  TITLE_DETAIL_INSTITUTE_MARK = 10,
  TITLE_DETAIL_PACS = 11,
  TITLE_DETAIL_INSTITUTION = 12,
  TITLE_DETAIL_INSTITUTION_PART = 13,
  TITLE_DETAIL_NOTE_TEXT = 14,
  TITLE_DETAIL_NOTE_REF = 15,
  TITLE_DETAIL_ELS_ADDRESS = 16,
};
void CmdAuthorDetail(int code);
// \hypersetup{...}: its pdftitle, pdfauthor, pdfsubject and pdfkeywords.
void CmdHypersetup(int code);
// \geometry{...}: paper, margins and text sizes.
void CmdGeometry(int code);
// The stored title (1), author (2) or date (3), converted where it is used.
void CmdTitlePart(int code);
void CmdHyphenation(int code);

// The section properties of the page layout: landscape, and two columns when asked.
std::string SectionLayout(bool two_columns);

// The date given with \date, in LaTeX form; none when the document gives none.
const std::optional<std::string>& PreambleDate();

// The document's properties (\info) and the page size, parts of the RTF header.
void WriteInfo();
void WritePageSize();

void ResetPreamble();  // for tests
