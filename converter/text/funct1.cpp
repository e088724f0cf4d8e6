// The paragraph layer: when RTF paragraphs open and close and with which properties,
// vertical space, line breaks, alignment, breaks and small spacing commands.

#include "text/funct1.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "defs/counters.h"
#include "defs/environments.h"
#include "defs/lengths.h"
#include "driver/globals.h"
#include "driver/main.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "input/stack.h"
#include "config/cfg.h"
#include "refs/xref.h"
#include "text/fonts.h"

// Right indent written as \ri by CmdStartParagraph. CmdAbstract widens it together with the left
// one.
int indent_right = 0;
// Makes the next paragraph start with \fi0. It survives CmdEndParagraph and is cleared when a
// paragraph starts or by CmdIndent(3).
bool g_paragraph_no_indent = false;
// Has the same effect on \fi, but CmdEndParagraph clears it too. A caller that wants it for the
// next paragraph has to set it after ending the current one.
bool g_paragraph_inhibit_indent = false;

namespace {
// Each kind of alignment has its own saved value, so a flushright inside a center saves the c and
// puts it back without touching what center saved.
char old_alignment_before_center = 'j';
char old_alignment_before_right = 'j';
char old_alignment_before_left = 'j';
char old_alignment_before_centerline = 'j';
}  // namespace

void ResetParagraphState() {
  indent = 0;
  indent_right = 0;
  alignment = 'j';
  g_paragraph_no_indent = g_paragraph_inhibit_indent = false;
  old_alignment_before_center = old_alignment_before_right = 'j';
  old_alignment_before_left = old_alignment_before_centerline = 'j';
  twocolumn = false;
}

// Writes the paragraph's properties from the shared state, so alignment, indents and the two flags
// must be set before this call.
void CmdStartParagraph(int) {
  int parindent = getLength("parindent");
  diagnostics(5, "CmdStartParagraph mode = %d", GetTexMode());
  diagnostics(5, "Noindent is %d", g_paragraph_no_indent);
  diagnostics(5, "Inhibit  is %d", g_paragraph_inhibit_indent);
  diagnostics(5, "parindent  is %d", parindent);
  // alignment holds the last letter of the RTF word: j, c, l or r gives \qj, \qc, \ql or \qr.
  fprintRTF("\\q%c\\li%d ", alignment, indent);
  if (indent_right != 0) fprintRTF("\\ri%d ", indent_right);
  fprintRTF("\\fi%d ", (g_paragraph_no_indent || g_paragraph_inhibit_indent) ? 0 : parindent);
  // Set directly: going through SetTexMode would start the paragraph a second time.
  if (g_TeX_mode != MODE_HORIZONTAL && g_verbosity_level >= 4) diagnostics(4, "TeX mode now %s", "horizontal");
  g_TeX_mode = MODE_HORIZONTAL;
  // Both flags apply to one paragraph and are used up here.
  g_paragraph_no_indent = false;
  g_paragraph_inhibit_indent = false;
}

// Writes \par just when a paragraph is open, so callers can use it to make sure of vertical mode,
// and a second call in a row adds no empty paragraph.
void CmdEndParagraph(int) {
  int mode = GetTexMode();
  diagnostics(5, "CmdEndParagraph mode = %d", mode);
  if (mode != MODE_VERTICAL) {
    fprintRTF("\\par\n");
    SetTexMode(MODE_VERTICAL);
  }
  g_paragraph_inhibit_indent = false;
}

// Code 1 sets the flag that outlasts a paragraph end, 2 the one that does not, and 3 clears both
// so that the next paragraph is indented again.
void CmdIndent(int code) {
  diagnostics(5, "CmdIndent mode = %d", GetTexMode());
  if (code == 1) {
    g_paragraph_no_indent = true;
  } else if (code == 2) {
    g_paragraph_inhibit_indent = true;
  } else if (code == 3) {
    g_paragraph_no_indent = false;
    g_paragraph_inhibit_indent = false;
  }
  diagnostics(5, "Noindent is %d", g_paragraph_no_indent);
  diagnostics(5, "Inhibit  is %d", g_paragraph_inhibit_indent);
}

// Code -1 reads a bare dimension, 0 a braced one, and 1 to 3 take the small, medium and big skip
// lengths. The space is written as \sa, the space after a paragraph, so it needs a \par to carry
// it.
void CmdVspace(int code) {
  int mode = GetTexMode();
  int v = 0;
  switch (code) {
    case -1:
      v = getDimension();
      break;
    case 0: {
      char c;
      // Skips to the opening brace, which also passes over the star of \vspace*. A zero character
      // ends the search just when no source is left.
      do {
        c = getTexChar();
      } while (c != '{' && !(c == 0 && !StillSource()));
      v = getDimension();
      if (c == '{') parseBrace();
      break;
    }
    case 1: v = getLength("smallskipamount"); break;
    case 2: v = getLength("medskipamount"); break;
    case 3: v = getLength("bigskipamount"); break;
    default: break;
  }
  diagnostics(4, "CmdVspace mode = %d, vspace=%d", mode, v);
  // A negative skip is written as no space at all.
  if (v < 0) v = 0;
  fprintRTF("\\sa%d ", v);
  // Between paragraphs an empty paragraph carries the space. Otherwise the open paragraph ends
  // with it, and the text that follows is not indented.
  if (mode == MODE_VERTICAL) {
    fprintRTF("\\par ");
  } else {
    CmdEndParagraph(0);
    CmdIndent(2);
  }
  // Paragraph properties carry over in RTF, so without this the following paragraphs would get the
  // same space.
  fprintRTF("\\sa0");
}

// Writes a blank whose width is scaled through its font size: at size 24 a factor of 0.5 gives
// \fs12. The first of the two blanks ends the control word and the second is the one shown.
void CmdSpace(float kk) {
  int s = static_cast<int>(CurrentFontSize() * kk);
  fprintRTF("{\\fs%d  }", s);
}

// The blank after \emspace belongs to the control word; the kk blanks from the loop are printed.
void CmdQuad(int kk) {
  fprintRTF("{\\emspace ");
  for (int i = 0; i < kk; i++) fprintRTF(" ");
  fprintRTF("}");
}

// A row end means three things here: a separator inside an array, a numbered new line in an
// eqnarray, and elsewhere a new paragraph without indent. Arrays are tested first, so an array
// within an eqnarray does not end the equation's row.
void CmdSlashSlash(int) {
  if (g_processing_arrays) {
    // Drops the blanks before the next row's first entry and puts the first other character back.
    ungetTexChar(getNonBlank());
    fprintRTF("%c", g_field_separator);
    return;
  }
  char c = getTexChar();
  if (c != '*') ungetTexChar(c);
  getBracketParam();
  if (g_processing_eqnarray) {
    // The open EQ field has to be closed before the number, which is ordinary text, and a new
    // field is opened for the next row below.
    if (g_processing_fields) fprintRTF("}}{\\fldrslt }}");
    if (g_show_equation_number && !g_suppress_equation_number) {
      // Fills up the columns the row left out so that the number lands in the same place: from
      // column 1 two tabs are written here, and the number brings its own.
      for (; g_equation_column < 3; g_equation_column++) fprintRTF("\\tab ");
      incrementCounter("equation");
      fprintRTF("\\tab{\\b0 (");
      InsertBookmark(g_equation_label, FormatString("%d", getCounter("equation")));
      g_equation_label.reset();
      fprintRTF(")}");
    }
    fprintRTF("\\par\n\\tab ");
    if (g_processing_fields) fprintRTF("{\\field{\\*\\fldinst{ EQ ");
    // Suppressing the number holds for one row, so the flag and the column start afresh.
    g_suppress_equation_number = false;
    g_equation_column = 1;
    return;
  }
  CmdEndParagraph(0);
  CmdIndent(2);
}

// The open paragraph is ended before alignment changes, and CmdIndent comes after that because
// ending a paragraph clears the inhibit flag. Code 5 just reads an argument and drops it.
void CmdAlign(int code) {
  if (code == 5) {
    getBraceParam();
    return;
  }
  CmdEndParagraph(0);
  switch (code) {
    case ON | 1:
      CmdIndent(1);
      old_alignment_before_center = alignment;
      alignment = 'c';
      break;
    case 1:
      alignment = old_alignment_before_center;
      CmdEndParagraph(0);
      CmdIndent(2);
      break;
    case ON | 2:
      old_alignment_before_right = alignment;
      alignment = 'r';
      CmdIndent(1);
      break;
    case 2:
      alignment = old_alignment_before_right;
      CmdIndent(2);
      break;
    case ON | 3:
      old_alignment_before_left = alignment;
      alignment = 'l';
      CmdIndent(1);
      break;
    case 3:
      alignment = old_alignment_before_left;
      CmdIndent(2);
      break;
    case 4:
      old_alignment_before_centerline = alignment;
      alignment = 'c';
      fprintRTF("{");
      diagnostics(4, "Entering Convert from CmdAlign (centerline)");
      Convert();
      diagnostics(4, "Exiting Convert from CmdAlign (centerline)");
      // The paragraph wrote its \qc when it started, so alignment can go back before it ends. Its
      // \par must come before the closing brace, since RTF restores the outer paragraph properties
      // there.
      alignment = old_alignment_before_centerline;
      CmdEndParagraph(0);
      fprintRTF("}");
      break;
    default:
      break;
  }
}

// Code 2 breaks to the next column in two-column text and to a new page otherwise; code 1 takes a
// new page in both cases.
void CmdNewPage(int code) {
  CmdEndParagraph(0);
  if (code == 1)
    fprintRTF("\\page ");
  else if (code == 2)
    fprintRTF(twocolumn ? "\\column " : "\\page ");
}

// Each change of layout starts a new page. twocolumn must follow it, because CmdNewPage chooses
// its break by it.
void CmdColumn(int code) {
  if (code == 1) {
    fprintRTF("\\page \\colsx709\\endnhere ");
    twocolumn = false;
  } else if (code == 2) {
    fprintRTF("\\page \\cols2\\colsx709\\endnhere ");
    twocolumn = true;
  }
}

void CmdNonBreakSpace(int) { fprintRTF("\\~"); }
void CmdLdots(int) { fprintRTF("..."); }
// The date is filled in by the program that shows the RTF, not fixed at conversion.
void CmdToday(int) { fprintRTF("\\chdate "); }
void CmdIgnore(int) {}
void CmdBottom(int) {}

void CmdVerbosityLevel(int) {
  std::string s = getBraceParam();
  // A text that is not a number gives level 0.
  g_verbosity_level = atoi(s.c_str());
}

void CmdBeginEnd(int code) {
  std::string name = getBraceParam();
  diagnostics(5, code == 1 ? "\\begin{%s}" : "\\end{%s}", name.c_str());
  // Theorem-like environments defined by the user come first, and when one matches, the general
  // dispatch below is skipped.
  if (UserBeginEnd(name, code)) return;
  diagnostics(5, "failed to match theorem");
  if (code == 1) {
    diagnostics(4, "\\begin{%s}", name.c_str());
    // Handlers get ON at the start of an environment and 0 at its end, which is what their tests
    // of code & ON rely on.
    CallParamFunc(name, ON);
  } else {
    diagnostics(4, "\\end{%s}", name.c_str());
    CallParamFunc(name, 0);
    // Text that follows an environment is not indented.
    CmdIndent(2);
  }
}

void Environment(int code) {
  if (code & ON) {
    code &= ~ON;
    diagnostics(4, "Entering Environment (%d)", code);
    PushEnvironment(code);
  } else {
    // The last paragraph is closed while the environment's settings are still in force, before
    // they are popped.
    CmdEndParagraph(0);
    diagnostics(4, "Exiting  Environment (%d)", code);
    PopEnvironment();
    // LaTeX reads nothing after \end{document}, wherever the converter meets it.
    if (code == DOCUMENT_MODE) g_document_ended = true;
  }
}

// Reads the one character after the German shorthand quote. The umlauts and the sharp s are
// written as hex bytes of the Windows Latin code page, for instance \'e4 for a with umlaut.
// Hyphenation and similar marks are swallowed, and any other character is printed as it is.
void TranslateGerman() {
  char c = getTexChar();
  switch (c) {
    case 'a': fprintRTF("\\'e4"); break;
    case 'o': fprintRTF("\\'f6"); break;
    case 'u': fprintRTF("\\'fc"); break;
    case 's': fprintRTF("\\'df"); break;
    case 'A': fprintRTF("\\'c4"); break;
    case 'O': fprintRTF("\\'d6"); break;
    case 'U': fprintRTF("\\'dc"); break;
    case '`': fprintRTF("{\\'84}"); break;
    // German closing quotes have the shape of English opening ones, hence \ldblquote.
    case '\'': fprintRTF("\\ldblquote "); break;
    case '"':
    case '-':
    case '<':
    case '>':
    case '|':
      break;
    default:
      fprintRTF("%c", c);
      break;
  }
}

void GermanPrint(int code) {
  switch (code) {
    case 1: fprintRTF("ck"); break;
    case 2: fprintRTF("{\\'84}"); break;
    // A comma serves as the low single opening quote.
    case 3: fprintRTF(","); break;
    case 4: fprintRTF("\\lquote "); break;
    case 5: fprintRTF("\\ldblquote "); break;
    default: break;
  }
}

// ---- sectioning, captions, counters and lengths ----

std::optional<std::string> g_figure_caption;
// Lets CmdCaption attach the table's label to the number; without it the number is plain text.
bool g_processing_table = false;

namespace {
// The alignment CmdAbstract put aside at its start.
char oldalignment = 'j';
}  // namespace

// Document type 1 has no chapters, so its numbers start at the section: section 2 is "2." and its
// first subsection "2.1", while in chapter 3 of other types they are "3.2" and "3.2.1". An unknown
// name gives an empty string.
std::string FormatUnitNumber(const std::string& name) {
  bool article = g_document_type == 1;
  auto c = [](const char* n) { return getCounter(n); };
  if (name == "part") return FormatString("%d", c("part"));
  if (name == "chapter") return FormatString("%d", c("chapter"));
  if (name == "section")
    return article ? FormatString("%d.", c("section")) : FormatString("%d.%d", c("chapter"), c("section"));
  if (name == "subsection")
    return article ? FormatString("%d.%d", c("section"), c("subsection"))
                   : FormatString("%d.%d.%d", c("chapter"), c("section"), c("subsection"));
  if (name == "subsubsection")
    return article ? FormatString("%d.%d.%d", c("section"), c("subsection"), c("subsubsection"))
                   : FormatString("%d.%d.%d.%d", c("chapter"), c("section"), c("subsection"), c("subsubsection"));
  if (name == "paragraph")
    return article ? FormatString("%d.%d.%d.%d", c("section"), c("subsection"), c("subsubsection"), c("paragraph"))
                   : FormatString("%d.%d.%d.%d.%d", c("chapter"), c("section"), c("subsection"),
                                  c("subsubsection"), c("paragraph"));
  if (name == "subparagraph")
    return article ? FormatString("%d.%d.%d.%d.%d", c("section"), c("subsection"), c("subsubsection"),
                                  c("paragraph"), c("subparagraph"))
                   : FormatString("%d.%d.%d.%d.%d.%d", c("chapter"), c("section"), c("subsection"),
                                  c("subsubsection"), c("paragraph"), c("subparagraph"));
  return "";
}

// Codes 1 to 7 run from part down to subparagraph, and adding 10 gives the starred form: 13 is
// \section*. The optional short title is read and not printed.
void CmdSection(int code) {
  std::optional<std::string> toc = getBracketParam();
  std::string title = getBraceParam();
  if (toc)
    diagnostics(4, "entering CmdSection [%s]{%s}", toc->c_str(), title.c_str());
  else
    diagnostics(4, "entering CmdSection {%s}", title.c_str());
  CmdEndParagraph(0);
  CmdIndent(1);
  CmdStartParagraph(0);

  static const char* const levels[] = {"part", "chapter", "section", "subsection", "subsubsection", "paragraph",
                                       "subparagraph"};
  // The lowest secnumdepth at which each level is numbered: with 2, everything down to
  // subsubsection is numbered and paragraph is not. Parts are numbered whatever the depth, so
  // their entry is not consulted.
  static const int thresholds[] = {0, -1, 0, 1, 2, 3, 4};
  bool starred = code > 10;
  int level = starred ? code - 10 : code;
  if (level >= 1 && level <= 7) {
    const char* unit = levels[level - 1];
    bool numbered = !starred && (level == 1 || getCounter("secnumdepth") >= thresholds[level - 1]);
    std::string number;
    if (numbered) {
      incrementCounter(unit);
      // Every level below the new unit starts again, so a new section clears subsection to
      // subparagraph. A part clears nothing, and chapters run on through it.
      if (level > 1)
        for (int lower = level; lower < 7; lower++) setCounter(levels[lower], 0);
      // Theorems numbered within this unit or a lower one start again.
      if (level > 1)
        for (int lower = level - 1; lower < 7; lower++) resetTheoremCounter(levels[lower]);
      number = FormatUnitNumber(unit);
    }
    switch (level) {
      case 1:
        fprintRTF("\\page");
        fprintRTF("{\\qc\\b\\fs40 ");
        ConvertBabelName("PARTNAME");
        if (numbered) fprintRTF("%s\\par ", number.c_str());
        ConvertString(title);
        CmdEndParagraph(0);
        fprintRTF("}\n\\page");
        break;
      case 2:
        fprintRTF("\\page{\\plain\\b\\fs40\\kerning28 ");
        ConvertBabelName("CHAPTERNAME");
        if (numbered) {
          fprintRTF(" ");
          InsertBookmark(g_section_label, number);
        }
        fprintRTF("\\par\\par}{\\fi0\\plain\\b\\fs40\\kerning28 ");
        ConvertString(title);
        CmdEndParagraph(0);
        fprintRTF("}");
        break;
      case 3:
      case 4:
      case 5:
        // The paragraph opened above is still empty, so CmdVspace ends it with the skip and
        // thereby makes the gap above the heading.
        CmdVspace(level == 3 ? 3 : 2);
        fprintRTF(level == 3 ? "{\\plain\\b " : "{\\plain\\b\\fs24 ");
        if (numbered) {
          if (level == 3) fprintRTF("\\fs32 ");
          InsertBookmark(g_section_label, number);
          fprintRTF("  ");
        }
        ConvertString(title);
        CmdEndParagraph(0);
        fprintRTF("}");
        CmdVspace(1);
        break;
      default:
        CmdVspace(2);
        fprintRTF("{\\plain\\b ");
        if (numbered) {
          InsertBookmark(g_section_label, number);
          fprintRTF("  ");
        }
        ConvertString(title);
        // The paragraph is left open, so the text that follows runs on behind this heading.
        fprintRTF("}  ");
        break;
    }
  }
  // The label belongs to this heading alone and must not reach the next one.
  g_section_label.reset();
  CmdIndent(1);
}

// Centres the caption in a paragraph of its own, whatever the alignment around it. The counter,
// the name and the label are chosen by g_processing_figure, and everything that is not a figure
// counts as a table.
void CmdCaption(int) {
  char saved = alignment;
  alignment = 'c';
  std::optional<std::string> short_caption = getBracketParam();
  if (short_caption)
    diagnostics(4, "entering CmdCaption [%s]", short_caption->c_str());
  else
    diagnostics(4, "entering CmdCaption");
  CmdEndParagraph(0);
  CmdIndent(1);
  CmdStartParagraph(0);
  fprintRTF("{");
  int n;
  if (g_processing_figure) {
    incrementCounter("figure");
    ConvertBabelName("FIGURENAME");
    n = getCounter("figure");
  } else {
    incrementCounter("table");
    ConvertBabelName("TABLENAME");
    n = getCounter("table");
  }
  fprintRTF(" ");
  std::string number = g_document_type == 1 ? FormatString("%d", n) : FormatString("%d.%d", getCounter("chapter"), n);
  // The label has to be known already, although \label usually follows \caption in the source.
  // CmdFigure takes it out of the body before converting it for this reason.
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

// Cuts the first caption out of text and returns its argument; without a match text stays as it
// is.
std::optional<std::string> ExtractCaptionTag(std::string* text) {
  size_t at = text->find("\\caption{");
  if (at == std::string::npos) at = text->find("\\caption ");
  if (at == std::string::npos) {
    diagnostics(4, "CaptionTag = <%s>", "missing");
    return std::nullopt;
  }
  // Parses the rest of the text as input, so nested braces in the caption are matched by
  // getBraceParam. The offset 8 is the length of \caption. The pushed view points into text, so
  // the source is popped before text is changed.
  PushSource(std::nullopt, std::string_view(*text).substr(at + 8));
  std::string arg = getBraceParam();
  PopSource();
  size_t arg_at = text->find(arg, at + 8);
  // The extra 1 takes in the closing brace: in x\caption{Cat}y the argument is found at 10, the
  // end is 14, and erasing from 1 leaves xy. If the argument is not found as it stands, everything
  // from \caption on goes.
  size_t end = arg_at == std::string::npos ? text->size() : std::min(text->size(), arg_at + arg.size() + 1);
  text->erase(at, end - at);
  diagnostics(4, "CaptionTag = <%s>", arg.c_str());
  return arg;
}

// Code 1 starts a counter at 0, 2 sets it and 3 adds to it.
void CmdCounter(int code) {
  std::string name = getBraceParam();
  diagnostics(4, "Entering CmdCounter(), <%s>", name.c_str());
  if (code == 1) {
    setCounter(name, 0);
  } else if (code == 2 || code == 3) {
    std::string value_text = getBraceParam();
    int value = 0;
    // A braced name in the value, as in \value{page}, stands for that counter's current number.
    // Otherwise a leading integer is needed, and without one the counter keeps its value.
    size_t open = value_text.find('{'), close = value_text.find('}');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      std::string counter = value_text.substr(open + 1, close - open - 1);
      diagnostics(4, "CmdCounter() processing \\value{%s}", counter.c_str());
      value = getCounter(counter);
    } else if (sscanf(value_text.c_str(), "%d", &value) != 1) {
      fprintf(stderr, "\nBad parameter in set/addcounter{%s}{%s}\n", name.c_str(), value_text.c_str());
      return;
    }
    if (code == 2)
      setCounter(name, value);
    else
      setCounter(name, getCounter(name) + value);
  }
}

// Code 0 is an assignment such as \parindent=12pt, whose value is read to keep it out of the text
// and then dropped. Code 1 creates a length of 0, 2 sets one and any other code adds.
void CmdLength(int code) {
  if (code == 0) {
    skipSpaces();
    char c = getTexChar();
    if (c == '=')
      skipSpaces();
    else
      ungetTexChar(c);
    getDimension();
    return;
  }
  std::string arg = getBraceParam();
  if (arg.size() < 2) {
    fprintf(stderr, "missing argument in \\newlength \\addtolength or \\setlength");
    return;
  }
  // Lengths are stored without the backslash, so \parindent becomes parindent, the key
  // CmdStartParagraph asks for.
  std::string name = arg.substr(1);
  diagnostics(4, "Entering CmdLength(), <%s>", name.c_str());
  if (code == 1) {
    setLength(name, 0);
    return;
  }
  char c = getNonSpace();
  if (c != '{') {
    fprintf(stderr, "bad parameter to \\addtolength or \\setlength");
    return;
  }
  int d = getDimension();
  // Skips what follows the dimension, such as a plus or minus part, up to the closing brace or the
  // end of the source.
  do {
    c = getTexChar();
  } while (c != '}' && !(c == 0 && !StillSource()));
  setLength(name, code == 2 ? d : getLength(name) + d);
}

void CmdAbstract(int code) {
  CmdEndParagraph(0);
  if (code & ON) {
    if (g_document_type == 2) fprintRTF("\\page ");
    CmdStartParagraph(0);
    fprintRTF("\\qc{\\b ");
    ConvertBabelName("ABSTRACTNAME");
    fprintRTF("}");
    CmdEndParagraph(0);
    // Widened after the heading is finished, so the heading keeps the full width. The end must
    // take off the same amounts.
    indent += 1024;
    indent_right += 1024;
    oldalignment = alignment;
    alignment = 'j';
  } else {
    CmdEndParagraph(0);
    indent -= 1024;
    indent_right -= 1024;
    alignment = oldalignment;
    CmdVspace(2);
  }
}

void CmdTitlepage(int code) {
  if (code & ON) {
    // \pard clears the paragraph properties, so the alignment has to be written again after it.
    fprintRTF("\n\\par\\pard \\page ");
    fprintRTF("\n\\par\\q%c ", alignment);
  } else {
    fprintRTF("\\pard ");
    fprintRTF("\n\\par\\q%c \\page ", alignment);
  }
}

// Reads past a parameter given without braces and drops it. The character that ends it goes back
// to the input.
void Cmd_OptParam_Without_braces(int) {
  char c, last = 0;
  for (;;) {
    c = getTexChar();
    // A point belongs to the parameter when a digit comes before it: 1.5 is taken whole, while in
    // x. the reading stops before the point.
    if (c == 0 || c == ' ' || c == '\\' || c == '{' || c == '\n' || c == ',' || c == '}' || c == '"' || c == '[' ||
        c == '$' || (c == '.' && !isdigit(static_cast<unsigned char>(last))))
      break;
    last = c;
  }
  ungetTexChar(c);
}

// All three arguments are read and dropped, so none of the link reaches the output.
void CmdLink(int) {
  diagnostics(4, "Entering hyperlatex \\link command");
  getBraceParam();
  getBracketParam();
  getBraceParam();
}
