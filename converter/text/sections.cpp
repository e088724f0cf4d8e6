// Sectioning commands with their numbers, captions, the abstract and the title page.

#include "text/sections.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/util.h"
#include "defs/counters.h"
#include "defs/lengths.h"
#include "defs/user_environments.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "refs/xref.h"
#include "text/fonts.h"
#include "text/paragraphs.h"
#include "text/preamble.h"
#include "text/skips.h"

bool g_processing_table = false;

namespace {
// What the sectioning commands keep between them; a run starts from its defaults.
struct SectionsState {
  // Set by \appendix: the top unit is numbered A, B, ... from there on.
  bool appendix = false;
  // An abstract held for the title block that follows it: its \end writes nothing.
  bool abstract_held = false;
  bool contents_listed[4] = {false, false, false, false};
  // Between \frontmatter and \mainmatter, and after \backmatter, chapters are not numbered.
  bool matter_unnumbered = false;
};
SectionsState sections_state;
}  // namespace

void ResetSections() {
  g_processing_table = false;
  sections_state = SectionsState{};
}

void SetContentsListed(ContentsEntry which, bool listed) {
  sections_state.contents_listed[static_cast<int>(which)] = listed;
}

bool ContentsListed(ContentsEntry which) { return sections_state.contents_listed[static_cast<int>(which)]; }

void UseTocbibind(const std::string& options) {
  // tocbibind lists all of them unless told otherwise.
  for (bool& listed : sections_state.contents_listed) listed = true;
  for (const std::string& option : SplitAt(options, ',')) {
    size_t first = option.find_first_not_of(" \t\n"), last = option.find_last_not_of(" \t\n");
    std::string o = first == std::string::npos ? "" : option.substr(first, last - first + 1);
    if (o == "nottoc") SetContentsListed(ContentsEntry::Contents, false);
    if (o == "notlof") SetContentsListed(ContentsEntry::Figures, false);
    if (o == "notlot") SetContentsListed(ContentsEntry::Tables, false);
    if (o == "notbib") SetContentsListed(ContentsEntry::Bibliography, false);
  }
}

bool ContentsClassOption(const std::string& option) {
  // KOMA-Script's forms, old and new.
  if (option == "bibtotoc" || option == "bibtotocnumbered" || option == "bibliography=totoc" ||
      option == "bibliography=totocnumbered" || option == "toc=bibliography" || option == "toc=bibliographynumbered") {
    SetContentsListed(ContentsEntry::Bibliography, true);
    return true;
  }
  if (option == "liststotoc" || option == "listof=totoc" || option == "toc=listof" ||
      option == "listof=totocnumbered" || option == "toc=listofnumbered") {
    SetContentsListed(ContentsEntry::Figures, true);
    SetContentsListed(ContentsEntry::Tables, true);
    return true;
  }
  return false;
}

std::string ContentsHeadingStyle(ContentsEntry which, int outline) {
  if (ContentsListed(which)) return HeadingParagraphStyle(outline);
  return FormatString("\\pard\\plain\\s%d\\keepn", kUnlistedHeadingStyle);
}

void CmdMatter(int code) {
  sections_state.matter_unnumbered = code != MATTER_MAIN;
  if (code != MATTER_FRONT) CmdEndParagraph(0);
}

void CmdMinisec(int) {
  std::string title = getBraceParam();
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  CmdStartParagraph(0);
  // A small heading of its own line: bold, kept with what follows, out of the outline.
  fprintRTF("{\\keepn\\b ");
  ConvertString(title);
  fprintRTF("}");
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
}

void CmdBook(int code) {
  std::optional<std::string> toc = getBracketParam();
  std::string title = getBraceParam();
  (void)toc;
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  CmdStartParagraph(0);
  fprintRTF("\\page{%s\\qc\\b\\fs40 ", HeadingParagraphStyle(0).c_str());
  if (code == BOOK_NUMBERED) {
    stepCounter("book");
    // memoir heads a book "Book I".
    fprintRTF("Book %s\\line ", FormatCounterValue(getCounter("book"), CounterStyle::RomanCapital).c_str());
  }
  ConvertString(title);
  CmdEndParagraph(0);
  fprintRTF("}\n\\page");
  g_section_label.reset();
  CmdIndent(INDENT_NONE);
}

void CmdAppendix(int) {
  sections_state.appendix = true;
  // The appendices count from A within the unit that numbers the top level.
  AppendixCounters(HasChapters());
}

std::string FormatUnitNumber(const std::string& name) {
  if (std::optional<std::string> heading = HeadingNumber(name)) return *heading;
  std::string number = TheCounter(name);
  // An article heads its sections "1.", which is referred to as 1.
  if (name == "section" && g_document_type == DOC_ARTICLE && !number.empty()) number += ".";
  return number;
}

namespace {
// The article's section number is printed "1." but referred to as "1": the point
// stays outside the bookmark so that a recomputed reference reads 1.
void BookmarkSectionNumber(const std::string& number) {
  if (!number.empty() && (number.back() == '.' || number.back() == ')')) {
    BookmarkNumber(g_section_label, number.substr(0, number.size() - 1));
    fprintRTF("%c", number.back());
  } else {
    BookmarkNumber(g_section_label, number);
  }
}
}  // namespace

int HeadingOutlineLevel(int level) {
  bool chapters = HasChapters();
  if (level <= 2) return 0;
  return std::max(0, level - (chapters ? 2 : 3));
}

std::string HeadingParagraphStyle(int outline) {
  if (outline < 0) return "";
  if (outline >= kHeadingStyles) outline = kHeadingStyles - 1;
  // \plain before the style, not after: a reader that applies them in order would
  // otherwise cancel the style and its outline level.
  return FormatString("\\pard\\plain\\s%d\\outlinelevel%d\\keepn", outline + 1, outline);
}

namespace {
// A \label that follows in the input, across spaces and one line end: its key, taken
// from the input; none (and the input untouched) when something else follows.
std::optional<std::string> LabelBehind() {
  static const std::string kLabel = "\\label{";
  std::string seen;
  char c = getRawTexChar();
  int newlines = 0;
  while ((c == ' ' || c == '\t' || c == '\n') && !(c == '\n' && newlines == 1)) {
    if (c == '\n') newlines++;
    seen.push_back(c);
    c = getRawTexChar();
  }
  size_t start = seen.size();
  seen.push_back(c);
  // Read on while what follows the blanks is the start of "\label{".
  while (seen.size() - start < kLabel.size() && c != '\0' && kLabel.compare(0, seen.size() - start, seen, start) == 0) {
    c = getRawTexChar();
    seen.push_back(c);
  }
  if (seen.compare(start, std::string::npos, kLabel) == 0) {
    std::string key;
    for (c = getRawTexChar(); c != '}' && c != '\0' && c != '\n'; c = getRawTexChar()) key.push_back(c);
    if (c == '}' && !key.empty()) return key;
    seen += key;
    seen.push_back(c);
  }
  for (size_t i = seen.size(); i-- > 0;)
    if (seen[i] != '\0') ungetTexChar(seen[i]);
  return std::nullopt;
}
}  // namespace

void CmdSection(int code) {
  std::optional<std::string> toc = getBracketParam();
  std::string title = getBraceParam();
  if (toc)
    diagnostics(4, "entering CmdSection [%s]{%s}", toc->c_str(), title.c_str());
  else
    diagnostics(4, "entering CmdSection {%s}", title.c_str());
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  // A heading the splitter did not see as one (called through an alias or a
  // definition) finds its label in its title or right behind it.
  if (!g_section_label) {
    g_section_label = ExtractLabelTag(title);
    if (!g_section_label) g_section_label = LabelBehind();
  }

  static const char* const levels[] = {"part",          "chapter",   "section",     "subsection",
                                       "subsubsection", "paragraph", "subparagraph"};
  // LaTeX's depth of each unit, against which secnumdepth is compared.
  static const int depths[] = {-1, 0, 1, 2, 3, 4, 5};
  bool starred = code > SECTION_STARRED;
  int level = starred ? code - SECTION_STARRED : code;
  if (level >= SECTION_PART && level <= SECTION_SUBPARAGRAPH) {
    const char* unit = levels[level - 1];
    // An article numbers its parts only from secnumdepth 0, the chapter classes from -1.
    bool chapters = HasChapters();
    int depth = level == SECTION_PART && !chapters ? 0 : depths[level - 1];
    bool numbered = !starred && getCounter("secnumdepth") >= depth &&
                    !(level == SECTION_CHAPTER && sections_state.matter_unnumbered && HasChapters());
    std::string number;
    if (numbered) {
      // The counters numbered within this unit start again.
      stepCounter(unit);
      // Theorems numbered within this unit or a lower one start again.
      if (level > SECTION_PART)
        for (int lower = level - 1; lower < SECTION_SUBPARAGRAPH; lower++) resetTheoremCounter(levels[lower]);
      number = FormatUnitNumber(unit);
    }
    int outline = HeadingOutlineLevel(level);
    std::string style = HeadingParagraphStyle(outline);
    switch (level) {
      case SECTION_PART: {
        // The part's two lines are one heading paragraph, so the outline shows one entry.
        // It stands on a page of its own: no space is kept above it.
        TakeSpaceBefore();
        CmdStartParagraph(0);
        fprintRTF("\\page");
        fprintRTF("{%s\\qc\\b\\fs40 ", style.c_str());
        // A starred part or chapter shows its title alone, as LaTeX sets it.
        if (numbered) {
          ConvertBabelName("PARTNAME");
          fprintRTF(" %s\\line ", number.c_str());
        }
        ConvertString(title);
        CmdEndParagraph(0);
        fprintRTF("}\n\\page");
        break;
      }
      case SECTION_CHAPTER: {
        // "Chapter N" and the title are one heading paragraph with a blank line
        // between them, set ragged right as the classes set it, below LaTeX's
        // space at the top of the page.
        TakeSpaceBefore();
        CmdStartParagraph(0);
        fprintRTF("\\page{%s%s\\ql\\b\\fs40\\kerning28 ", style.c_str(),
                  ParagraphSpacing(ClassSkip(Skip::ChapterBefore), ClassSkip(Skip::ChapterAfter)).c_str());
        char saved = alignment;
        alignment = 'l';
        if (numbered) {
          ConvertBabelName(sections_state.appendix ? "APPENDIXNAME" : "CHAPTERNAME");
          fprintRTF(" ");
          BookmarkSectionNumber(number);
          fprintRTF("\\line\\line ");
        }
        ConvertString(title);
        CmdEndParagraph(0);
        alignment = saved;
        fprintRTF("}");
        break;
      }
      case SECTION_SECTION:
      case SECTION_SUBSECTION:
      case SECTION_SUBSUBSECTION: {
        bool top = level == SECTION_SECTION;
        int before = std::max(TakeSpaceBefore(), ClassSkip(top ? Skip::SectionBefore : Skip::SubsectionBefore));
        std::string spacing = ParagraphSpacing(before, ClassSkip(top ? Skip::SectionAfter : Skip::SubsectionAfter));
        fprintRTF("{%s%s%s", style.c_str(), spacing.c_str(), top ? "\\b " : "\\b\\fs24 ");
        if (numbered) {
          if (top) fprintRTF("\\fs32 ");
          BookmarkSectionNumber(number);
          fprintRTF("  ");
        }
        ConvertString(title);
        CmdEndParagraph(0);
        fprintRTF("}");
        break;
      }
      default:
        // \paragraph and \subparagraph run into their text as in LaTeX: a character
        // style marks them, and they stay out of the outline.
        SetNextParagraphSpacing(ClassSkip(Skip::ParagraphBefore), 0);
        CmdStartParagraph(0);
        // A run-in heading sits in running text: \plain alone would set it in the
        // reader's default size instead of the document's.
        fprintRTF("{\\plain\\cs%d\\b\\fs%d ", kRunInHeadingStyle, DefaultFontSize());
        if (numbered) {
          BookmarkSectionNumber(number);
          fprintRTF("  ");
        }
        ConvertString(title);
        fprintRTF("}  ");
        break;
    }
  }
  g_section_label.reset();
  CmdIndent(INDENT_NONE);
}

namespace {
// The braced groups of a \contentsline, read with their nesting; none when the
// braces do not close.
std::optional<std::vector<std::string>> ContentsGroups(const std::string& line, size_t at, int count) {
  std::vector<std::string> groups;
  while (static_cast<int>(groups.size()) < count) {
    while (at < line.size() && line[at] == ' ') at++;
    if (at >= line.size() || line[at] != '{') return std::nullopt;
    size_t start = at + 1;
    at = GroupClose(line, at);
    if (at == std::string::npos) return std::nullopt;
    groups.push_back(line.substr(start, at - start));
    at++;
  }
  return groups;
}
}  // namespace

void CmdTableOfContents(int code) {
  static const char* const extensions[] = {"toc", "lof", "lot"};
  // The headings down to tocdepth, as outline levels.
  int deepest = std::clamp(HeadingOutlineLevel(std::clamp(getCounter("tocdepth") + 2, 1, 7)) + 1, 1, 9);
  const std::string fields[] = {FormatString("TOC \\\\o \"1-%d\" \\\\h ", deepest), "TOC \\\\c \"Figure\" \\\\h ",
                                "TOC \\\\c \"Table\" \\\\h "};
  static const char* const names[] = {"CONTENTSNAME", "LISTFIGURENAME", "LISTTABLENAME"};
  if (code < TOC_CONTENTS || code > TOC_TABLES) return;
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  CmdStartParagraph(0);
  static const ContentsEntry listings[] = {ContentsEntry::Contents, ContentsEntry::Figures, ContentsEntry::Tables};
  // Set apart as the classes' \section* or \chapter* that carries it.
  int before =
      HasChapters() ? ClassSkip(Skip::ChapterBefore) : std::max(TakeSpaceBefore(), ClassSkip(Skip::SectionBefore));
  int after = ClassSkip(HasChapters() ? Skip::ChapterAfter : Skip::SectionAfter);
  fprintRTF("{%s%s\\b\\fs32 ", ContentsHeadingStyle(listings[code], 0).c_str(),
            ParagraphSpacing(before, after).c_str());
  ConvertBabelName(names[code]);
  CmdEndParagraph(0);
  fprintRTF("}");
  std::string base = g_aux_name ? *g_aux_name : "";
  if (base.size() > 4 && base.substr(base.size() - 4) == ".aux") base.resize(base.size() - 4);
  std::string path = base + "." + extensions[code];
  std::string text;
  if (std::optional<std::string> read = ReadSideFile(path, false)) {
    text = std::move(*read);
  } else {
    diagnostics(1, "No %s file: run LaTeX to make it; the contents field is left for the reader to update",
                path.c_str());
  }
  int width = getLength("textwidth");
  fprintRTF("{\\field{\\*\\fldinst %s}{\\fldrslt ", fields[code].c_str());
  // The entries are paragraphs of their own layout: horizontal mode without the
  // body's paragraph start, whose indent would undo theirs.
  SetTexMode(MODE_RESTRICTED_HORIZONTAL);
  SetTexMode(MODE_HORIZONTAL);
  size_t pos = 0;
  int entries = 0;
  while ((pos = text.find("\\contentsline", pos)) != std::string::npos) {
    pos += 13;
    std::optional<std::vector<std::string>> g = ContentsGroups(text, pos, 3);
    if (!g) {
      diagnostics(1, "Broken entry in %s dropped", path.c_str());
      continue;
    }
    const std::string& unit = (*g)[0];
    std::string title = (*g)[1], number;
    // The AMS classes write \tocsection{name}{number}{title} and the like.
    if (title.rfind("\\toc", 0) == 0) {
      size_t after = 4;
      while (after < title.size() && std::isalpha(static_cast<unsigned char>(title[after]))) after++;
      std::optional<std::vector<std::string>> ams = ContentsGroups(title, after, 3);
      if (ams) {
        number = (*ams)[1];
        title = (*ams)[2];
      }
    }
    size_t nl = title.find("\\numberline");
    // Books and reports write a part's number before an \hspace instead.
    size_t space = title.find("\\hspace");
    if (nl == std::string::npos && unit == "part" && space != std::string::npos && space > 0 &&
        title.find_first_of(" {\\") == space) {
      std::optional<std::vector<std::string>> skip = ContentsGroups(title, space + 7, 1);
      if (skip) {
        size_t close = title.find('}', space) + 1;
        number = title.substr(0, space);
        title = title.substr(close);
      }
    }
    if (nl != std::string::npos) {
      std::optional<std::vector<std::string>> num = ContentsGroups(title, nl + 11, 1);
      if (num) {
        number = (*num)[0];
        size_t close = title.find(number, nl) + number.size() + 1;
        title = title.substr(0, nl) + title.substr(std::min(close, title.size()));
      }
    }
    static const char* const units[] = {"part",      "chapter",      "section", "subsection", "subsubsection",
                                        "paragraph", "subparagraph", "figure",  "table"};
    int level = 0;
    bool shown = true;
    for (int i = 0; i < 9; i++)
      if (unit == units[i]) {
        level = i < 7 ? std::max(0, HeadingOutlineLevel(i + 1)) : 0;
        // LaTeX lists the units down to tocdepth (part -1, chapter 0, section 1 ...).
        shown = i >= 7 || i - 1 <= getCounter("tocdepth");
      }
    if (!shown) continue;
    fprintRTF("\\pard\\li%d\\tqr\\tldot\\tx%d ", 360 * level, width);
    if (level == 0 && code == TOC_CONTENTS) fprintRTF("{\\b ");
    if (!number.empty()) {
      ConvertString(number);
      fprintRTF("  ");
    }
    ConvertString(title);
    fprintRTF("\\tab ");
    ConvertString((*g)[2]);
    if (level == 0 && code == TOC_CONTENTS) fprintRTF("}");
    fprintRTF("\\par ");
    entries++;
  }
  if (entries == 0) fprintRTF("\\pard ");
  fprintRTF("}}\n\\pard\\q%c ", alignment);
  SetTexMode(MODE_VERTICAL);
}

void CmdCaption(int) {
  char saved = alignment;
  alignment = 'c';
  std::optional<std::string> short_caption = getBracketParam();
  if (short_caption)
    diagnostics(4, "entering CmdCaption [%s]", short_caption->c_str());
  else
    diagnostics(4, "entering CmdCaption");
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  CmdStartParagraph(0);
  fprintRTF("{");
  const char* unit = g_processing_figure ? "figure" : "table";
  stepCounter(unit);
  ConvertBabelName(g_processing_figure ? "FIGURENAME" : "TABLENAME");
  fprintRTF(" ");
  std::string number = TheCounter(unit);
  if (g_processing_figure && g_figure_label)
    InsertBookmark(g_figure_label, number);
  else if (g_processing_table && g_table_label)
    InsertBookmark(g_table_label, number);
  else
    fprintRTF("%s", number.c_str());
  fprintRTF(":  ");
  std::string text = getBraceParam();
  diagnostics(4, "in CmdCaption [%s]", text.c_str());
  ConvertString(text);
  fprintRTF("}");
  CmdEndParagraph(0);
  alignment = saved;
  diagnostics(4, "exiting CmdCaption");
}

std::optional<std::string> ExtractCaptionTag(std::string* text) {
  size_t at = text->find("\\caption{");
  if (at == std::string::npos) at = text->find("\\caption ");
  if (at == std::string::npos) {
    diagnostics(4, "CaptionTag = <%s>", "missing");
    return std::nullopt;
  }
  PushSource(std::nullopt, std::string_view(*text).substr(at + 8));
  std::string arg = getBraceParam();
  PopSource();
  size_t arg_at = text->find(arg, at + 8);
  size_t end = arg_at == std::string::npos ? text->size() : std::min(text->size(), arg_at + arg.size() + 1);
  text->erase(at, end - at);
  diagnostics(4, "CaptionTag = <%s>", arg.c_str());
  return arg;
}

void CmdAbstract(int code) {
  if (sections_state.abstract_held && !(code & ON)) {
    sections_state.abstract_held = false;
    return;
  }
  if ((code & ON) && HoldForTitleBlock("abstract")) {
    sections_state.abstract_held = true;
    ConvertString("\\end{abstract}");
    return;
  }
  CmdEndParagraph(0);
  if (code & ON) {
    if (g_document_type == DOC_REPORT) fprintRTF("\\page ");
    CmdStartParagraph(0);
    fprintRTF("\\qc{\\b ");
    ConvertBabelName("ABSTRACTNAME");
    fprintRTF("}");
    CmdEndParagraph(0);
    indent += 1024;
    indent_right += 1024;
    PushAlignment('j');
  } else {
    CmdEndParagraph(0);
    indent -= 1024;
    indent_right -= 1024;
    PopAlignment();
    AddSpaceBefore(ClassSkip(Skip::TopSep));
  }
}

void CmdTitlepage(int code) {
  if (code & ON) {
    fprintRTF("\n\\par\\pard \\page ");
    fprintRTF("\n\\par\\q%c ", alignment);
  } else {
    fprintRTF("\\pard ");
    fprintRTF("\n\\par\\q%c \\page ", alignment);
  }
}
