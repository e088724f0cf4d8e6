#pragma once

#include <string>
// The running heads and feet, and the marks and page style they are made of.

// Writes the header and footer groups of the texts set so far.
void WriteHeadFoot();
// The document's heads and feet after its page format: the texts set so far, else
// those of its page style, and the first page's own (\titlepg) where it differs.
void WriteDocumentHeadFoot();
// amsart and its kin: the running heads are the short title and the authors.
void SetRunningHeadClass(bool ams);
void SetShortTitle(const std::string& text);
void AddShortAuthor(const std::string& text);

void CmdThePage(int code);
// Codes of CmdHeadFoot: \lhead and the like, each [even]{text}, then \fancyhead,
// \fancyfoot and \fancyhf, each [selectors]{text}.
enum {
  HEADFOOT_CFOOT = 1,
  HEADFOOT_LFOOT = 2,
  HEADFOOT_RFOOT = 3,
  HEADFOOT_LHEAD = 4,
  HEADFOOT_CHEAD = 5,
  HEADFOOT_RHEAD = 6,
  HEADFOOT_FANCYHEAD = 7,
  HEADFOOT_FANCYFOOT = 8,
  HEADFOOT_FANCYHF = 9,
};
void CmdHeadFoot(int code);
// \markboth{left}{right}, \markright{right}; \leftmark and \rightmark write them;
// \pagestyle names the style of the running heads.
enum {
  MARK_BOTH = 1,
  MARK_RIGHT = 2,
};
enum {
  MARK_LEFT_TEXT = 1,   // \leftmark
  MARK_RIGHT_TEXT = 2,  // \rightmark
};
void CmdMarkBoth(int code);
void CmdMark(int code);
void CmdPageStyle(int code);

void ResetRunningHeads();  // for ResetPreamble
