#pragma once
// Labels, references, citations from the .aux file, bookmarks, index entries and links.

#include <optional>
#include <string>

// ---- bookmarks ----

// Writes text, wrapped in the bookmark of the label when one is given. The label may
// be given as written in the document or already cleaned.
void InsertBookmark(const std::optional<std::string>& name, const std::string& text);
// The same for the number of a unit (section, caption, equation, item, theorem): the
// bookmark encloses exactly the number, so that a REF field recomputed by the word
// processor reads what LaTeX printed. Write any trailing point or parentheses outside.
void BookmarkNumber(const std::optional<std::string>& label, const std::string& number);
// Opens and closes a bookmark around text that the caller converts in between;
// shown is the plain text that the bookmark will enclose ("" for an empty one).
void BeginBookmark(const std::string& bookmark_name);
void EndBookmark(const std::string& bookmark_name, const std::string& shown);
bool ExistsBookmark(const std::string& name);
void RecordBookmark(const std::string& name);
// Word accepts bookmark names of at most 40 ASCII letters, digits and underscores that
// begin with a letter. A label keeps its cleaned form when that is such a name and no
// other label of the .aux file cleans to the same; otherwise it gets a suffix computed
// from the label itself, so a reference before its label finds the same name.
std::string BookmarkName(const std::string& label);
std::string CitationBookmarkName(const std::string& key);
// Before the document is closed: an empty bookmark for every name a link or page
// reference points at that the document never defined, so no field points nowhere.
void FinishBookmarks();

// ---- the .aux file ----

std::optional<std::string> ScanAux(const std::string& token, const std::string& reference, int code);
// Group index of \newlabel{key}{{number}{page}{title}{anchor}...}: 0 number, 1 page, ...
std::optional<std::string> AuxLabelField(const std::string& key, int index);
// The kind of the labelled unit ("section", "figure", "table", "equation", "item", ...)
// from cleveref's or hyperref's entries, or from the bookmark written; "" if unknown.
std::string LabelKind(const std::string& key);

// What \bibcite says about a key: a plain label, or natbib's number, year and authors.
struct AuxCitation {
  std::string label;  // the number or label as LaTeX prints it in numeric styles
  std::string year;
  std::string author;       // short author list ("Knuth", "Lamport et al.")
  std::string full_author;  // the full list, for the starred commands
  bool natbib = false;
};
std::optional<AuxCitation> LookupCitation(const std::string& key);
// Whether the .aux file holds the command with that argument at the top of a line
// ("\\bibstyle{plainnat}").
bool AuxHolds(const std::string& command_and_argument);
// biblatex keeps its numbers in the .bbl; it registers them here.
void RecordBiblatexCitation(const std::string& key, const AuxCitation& cite);

// ---- references ----

// A reference, citation or link is text: in vertical mode it starts a paragraph.
void StartTextHere();

enum class RefShape { Number, Page, Parenthesized };
// Writes the reference to a label: a REF field when a bookmark encloses the number, an
// internal link showing the .aux number otherwise, "?" (with one warning) when there is
// no number at all.
void WriteReference(const std::string& label, RefShape shape);
// An internal link to a bookmark whose shown text the caller converts (write_text).
void WriteInternalLink(const std::string& bookmark_name, void (*write_text)(const std::string&),
                       const std::string& text);
// One citation field: REF to the bibliography's bookmark when it encloses shown,
// an internal link otherwise; "?" with one warning for an unknown key.
void WriteCitationField(const std::string& key, const std::optional<std::string>& shown, bool convert);

// Codes of CmdLabel.
enum {
  LABEL_LABEL = 1,
  LABEL_REF_HYPERLATEX = 2,
  LABEL_REF = 3,
  LABEL_CITE_HYPERLATEX = 4,
  LABEL_CITE = 5,
  LABEL_PAGEREF_HYPERLATEX = 6,
  LABEL_PAGEREF = 7,
  LABEL_EQREF = 10,
  LABEL_AUTOREF = 11,
  LABEL_CREF_CAPITAL = 12,
  LABEL_CREF = 13,
  LABEL_CPAGEREF = 15,
  LABEL_NAMEREF = 16,
  LABEL_CPAGEREF_CAPITAL = 17,
};
void CmdLabel(int code);
void CmdIndex(int code);
void CmdPrintIndex(int code);
// Codes of CmdHtml.
enum {
  HTML_ADD_NORMAL_LINK = 8,
  HTML_REF = 9,
};
void CmdHtml(int code);
// Codes of CmdHyperref.
enum {
  HYPER_HREF = 1,
  HYPER_URL = 2,
  HYPER_NOLINKURL = 3,
  HYPER_HYPERREF = 4,
  HYPER_HYPERTARGET = 5,
  HYPER_HYPERLINK = 6,
};
void CmdHyperref(int code);
// Hyperlatex \link and \xlink: dropped with their arguments.
void CmdLink(int code);

void ResetBookmarks();  // for tests
