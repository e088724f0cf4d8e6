// The paragraph layer: when RTF paragraphs open and close and with which properties,
// vertical space, line breaks, alignment, page and column breaks and small spaces.

#include "text/paragraphs.h"

#include <algorithm>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "defs/lengths.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "math/equation.h"
#include "text/fonts.h"
#include "text/layout_packages.h"
#include "text/lists.h"

// Turns paragraph commands into RTF controls. CmdStartParagraph writes alignment, indents and
// first-line indent from shared state, and CmdEndParagraph closes the paragraph when the TeX mode
// says one is open. The other commands mostly end the current paragraph first and then change that
// state, so the change shows when the next paragraph starts.
int indent_right = 0;
bool g_paragraph_no_indent = false;
// Unlike g_paragraph_no_indent, this flag is cleared by CmdEndParagraph too, so it must be set
// after that call.
bool g_paragraph_inhibit_indent = false;

namespace {
// What the paragraph layer keeps between paragraphs; a run starts from its defaults.
struct ParagraphState {
  // The alignment outside each open center, flushright, flushleft and abstract group,
  // innermost last, so that the end of an inner one gives back the outer one's.
  std::vector<char> outer_alignments;

  // Space the next paragraph takes above (and, for a heading, below) itself, and
  // whether the last one started carried any: paragraphs go on without \pard, so
  // the next one sets its spacing back to nothing.
  int space_before = 0;
  int space_after = 0;
  bool spacing_in_force = false;
  // The paragraph being written has its spacing already: its start keeps it.
  bool own_spacing = false;
  int paragraphs_started = 0;
};
ParagraphState paragraph_state;
}  // namespace

void PushAlignment(char a) {
  paragraph_state.outer_alignments.push_back(alignment);
  alignment = a;
}

void PopAlignment() {
  if (paragraph_state.outer_alignments.empty()) {
    alignment = 'j';
    return;
  }
  alignment = paragraph_state.outer_alignments.back();
  paragraph_state.outer_alignments.pop_back();
}

int ParagraphsStarted() { return paragraph_state.paragraphs_started; }

void AddSpaceBefore(int twips) {
  if (twips > paragraph_state.space_before) paragraph_state.space_before = twips;
}

int TakeSpaceBefore() {
  int v = paragraph_state.space_before;
  paragraph_state.space_before = 0;
  return v;
}

void SetNextParagraphSpacing(int before, int after) {
  paragraph_state.space_before = std::max(paragraph_state.space_before, before);
  paragraph_state.space_after = after;
}

void NoteParagraphSpacing() { paragraph_state.spacing_in_force = true; }

std::string ParagraphSpacing(int before, int after) {
  paragraph_state.spacing_in_force = true;
  paragraph_state.own_spacing = true;
  return FormatString("\\sb%d\\sa%d", before, after);
}

void ResetParagraphState() {
  indent = 0;
  indent_right = 0;
  alignment = 'j';
  g_paragraph_no_indent = g_paragraph_inhibit_indent = false;
  twocolumn = false;
  paragraph_state = ParagraphState{};
}

void CmdStartParagraph(int) {
  int parindent = getLength("parindent");
  diagnostics(5, "CmdStartParagraph mode = %d", GetTexMode());
  diagnostics(5, "Noindent is %d", g_paragraph_no_indent);
  diagnostics(5, "Inhibit  is %d", g_paragraph_inhibit_indent);
  diagnostics(5, "parindent  is %d", parindent);
  // A list item's list properties would stay in force for this paragraph.
  if (TakeListParagraphReset()) fprintRTF("\\pard");
  fprintRTF("\\q%c\\li%d ", alignment, indent);
  if (indent_right != 0) fprintRTF("\\ri%d ", indent_right);
  if (int sl = LineSpacing()) fprintRTF("\\sl%d\\slmult1 ", sl);
  fprintRTF("\\fi%d ", (g_paragraph_no_indent || g_paragraph_inhibit_indent) ? 0 : parindent);
  if (paragraph_state.own_spacing) {
    paragraph_state.own_spacing = false;
  } else if (paragraph_state.space_before > 0 || paragraph_state.space_after > 0 || paragraph_state.spacing_in_force) {
    fprintRTF("\\sb%d\\sa%d ", paragraph_state.space_before, paragraph_state.space_after);
    paragraph_state.spacing_in_force = paragraph_state.space_before > 0 || paragraph_state.space_after > 0;
    paragraph_state.space_before = paragraph_state.space_after = 0;
  }
  // Set directly: going through SetTexMode would start the paragraph a second time.
  if (g_TeX_mode != MODE_HORIZONTAL && g_verbosity_level >= 4) diagnostics(4, "TeX mode now %s", "horizontal");
  g_TeX_mode = MODE_HORIZONTAL;
  paragraph_state.paragraphs_started++;
  g_paragraph_no_indent = false;
  g_paragraph_inhibit_indent = false;
}

void CmdEndParagraph(int) {
  int mode = GetTexMode();
  diagnostics(5, "CmdEndParagraph mode = %d", mode);
  // In vertical mode no paragraph is open, so repeated calls add no empty ones.
  if (mode != MODE_VERTICAL) {
    fprintRTF("\\par\n");
    SetTexMode(MODE_VERTICAL);
  }
  g_paragraph_inhibit_indent = false;
}

void CmdIndent(int code) {
  diagnostics(5, "CmdIndent mode = %d", GetTexMode());
  if (code == INDENT_NONE) {
    g_paragraph_no_indent = true;
  } else if (code == INDENT_INHIBIT) {
    g_paragraph_inhibit_indent = true;
  } else if (code == INDENT_NORMAL) {
    g_paragraph_no_indent = false;
    g_paragraph_inhibit_indent = false;
  }
  diagnostics(5, "Noindent is %d", g_paragraph_no_indent);
  diagnostics(5, "Inhibit  is %d", g_paragraph_inhibit_indent);
}

void CmdVspace(int code) {
  int mode = GetTexMode();
  int v = 0;
  switch (code) {
    case VSPACE_SKIP: v = getDimension(); break;
    case VSPACE_GIVEN: {
      char c;
      do {
        c = getTexChar();
      } while (c != '{' && !(c == 0 && !StillSource()));
      v = getDimension();
      if (c == '{') parseBrace();
      break;
    }
    case VSPACE_SMALL: v = getLength("smallskipamount"); break;
    case VSPACE_MEDIUM: v = getLength("medskipamount"); break;
    case VSPACE_BIG: v = getLength("bigskipamount"); break;
    default: break;
  }
  diagnostics(4, "CmdVspace mode = %d, vspace=%d", mode, v);
  if (v < 0) v = 0;
  fprintRTF("\\sa%d ", v);
  if (mode == MODE_VERTICAL) {
    fprintRTF("\\par ");
  } else {
    CmdEndParagraph(0);
    CmdIndent(INDENT_INHIBIT);
  }
  fprintRTF("\\sa0");
}

void CmdSpace(float kk) {
  int s = static_cast<int>(CurrentFontSize() * kk);
  // The first blank ends the control word and the second is the printed space. Size 20 with kk 0.5
  // gives \fs10.
  fprintRTF("{\\fs%d  }", s);
}

void CmdQuad(int kk) {
  fprintRTF("{\\emspace ");
  for (int i = 0; i < kk; i++) fprintRTF(" ");
  fprintRTF("}");
}

void CmdSlashSlash(int) {
  if (g_processing_arrays) {
    ungetTexChar(getNonBlank());
    fprintRTF("%c", g_field_separator);
    return;
  }
  char c = getTexChar();
  if (c != '*') ungetTexChar(c);
  getBracketParam();
  if (g_processing_eqnarray) {
    EquationRowBreak();
    return;
  }
  CmdEndParagraph(0);
  CmdIndent(INDENT_INHIBIT);
}

void CmdAlign(int code) {
  if (code == ALIGN_VCENTER) {
    getBraceParam();
    return;
  }
  CmdEndParagraph(0);
  switch (code) {
    case ON | ALIGN_CENTER:
      CmdIndent(INDENT_NONE);
      PushAlignment('c');
      break;
    case ALIGN_CENTER:
      PopAlignment();
      CmdEndParagraph(0);
      CmdIndent(INDENT_INHIBIT);
      break;
    case ON | ALIGN_RIGHT:
      PushAlignment('r');
      CmdIndent(INDENT_NONE);
      break;
    case ON | ALIGN_LEFT:
      PushAlignment('l');
      CmdIndent(INDENT_NONE);
      break;
    case ALIGN_RIGHT:
    case ALIGN_LEFT:
      PopAlignment();
      CmdIndent(INDENT_INHIBIT);
      break;
    case ALIGN_CENTERLINE: {
      char outer = alignment;
      alignment = 'c';
      fprintRTF("{");
      diagnostics(4, "Entering Convert from CmdAlign (centerline)");
      Convert();
      diagnostics(4, "Exiting Convert from CmdAlign (centerline)");
      alignment = outer;
      CmdEndParagraph(0);
      fprintRTF("}");
      break;
    }
    default: break;
  }
}

void CmdNewPage(int code) {
  CmdEndParagraph(0);
  if (code == NEWPAGE_PAGE)
    fprintRTF("\\page ");
  else if (code == NEWPAGE_COLUMN)
    fprintRTF(twocolumn ? "\\column " : "\\page ");
}

void CmdColumn(int code) {
  if (code != COLUMNS_ONE && code != COLUMNS_TWO) return;
  // A column count changes only at a section break for the readers; the break
  // starts a new page, as \onecolumn and \twocolumn do. The other section
  // properties (landscape) carry over to the new section.
  fprintRTF("\\sect \\cols%d\\colsx709\\endnhere ", code);
  twocolumn = code == COLUMNS_TWO;
}
