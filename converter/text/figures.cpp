// Figures: the body converted in place with its caption numbered, or (-F) the
// whole figure typeset by LaTeX as one picture followed by a caption paragraph
// of our own; sub-figures with their lettered sub-captions.

#include "text/figures.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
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
#include "engine/commands.h"
#include "engine/convert.h"
#include "graphics/graphics.h"
#include "graphics/latexbitmap.h"
#include "input/parser.h"
#include "refs/xref.h"
#include "text/paragraphs.h"
#include "text/sections.h"
#include "text/skips.h"
#include "text/tables.h"

namespace {

// The caption taken out of a bitmap figure, written under the picture.
std::optional<std::string> g_figure_caption;

// What each open figure put aside: the alignment and the label of the text
// around it, put back at its end.
struct OpenFigure {
  char alignment;
  std::optional<std::string> label;
};
std::vector<OpenFigure> open_figures;

// The commands whose argument names a graphics file.
const char* const file_id[] = {"\\epsffile", "\\includegraphics", ""};

void insert(std::string* text, size_t at, const std::string& what) { text->insert(at, what); }

// LaTeX runs elsewhere for a bitmap figure: the first graphics file name of each
// command gets the document's directory in front, as an absolute path.
void insert_path(std::string* body) {
  char cwd[4096];
  std::string dir = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string("./");
  if (g_home_dir) dir = (*g_home_dir)[0] == '/' ? *g_home_dir : dir + *g_home_dir;
  diagnostics(4, "CWD = <%s>", dir.c_str());
  for (int i = 0; file_id[i][0] != '\0'; i++) {
    size_t at = body->find(file_id[i]);
    if (at == std::string::npos) continue;
    at += strlen(file_id[i]);
    // Past blanks, the options and the opening brace of the name.
    while (at < body->size() && ((*body)[at] == ' ' || (*body)[at] == '\n')) at++;
    if (at < body->size() && (*body)[at] == '[') {
      size_t close = body->find(']', at);
      if (close == std::string::npos) continue;
      at = close + 1;
    }
    while (at < body->size() && ((*body)[at] == ' ' || (*body)[at] == '{')) at++;
    if (at < body->size() && (*body)[at] == '/') continue;
    insert(body, at, dir);
  }
}

// The sub-caption "(a) text" under a sub-figure, with the letter bookmarked for
// the sub-figure's label.
void WriteSubCaption(const std::optional<std::string>& caption, const std::optional<std::string>& label) {
  incrementCounter("subfigure");
  int n = getCounter("subfigure");
  std::string letter = n >= 1 && n <= 26 ? std::string(1, static_cast<char>('a' + n - 1)) : std::to_string(n);
  fprintRTF("\\line (");
  if (label)
    InsertBookmark(label, letter);
  else
    fprintRTF("%s", letter.c_str());
  fprintRTF(")");
  if (caption && !caption->empty()) {
    fprintRTF(" ");
    ConvertString(*caption);
  }
}

}  // namespace

// The float's text without its sub-figures and sub-tables, where its own label is.
std::string WithoutSubfigures(const std::string& body) {
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    size_t figure = body.find("\\begin{subfigure}", i);
    size_t table = body.find("\\begin{subtable}", i);
    size_t env = std::min(figure, table);
    size_t cmd = std::min(body.find("\\subfloat", i), body.find("\\subfigure", i));
    size_t at = std::min(env, cmd);
    if (at == std::string::npos) break;
    out += body.substr(i, at - i);
    if (at == env) {
      const char* end_tag = at == figure ? "\\end{subfigure}" : "\\end{subtable}";
      size_t end = body.find(end_tag, at);
      i = end == std::string::npos ? body.size() : end + strlen(end_tag);
      continue;
    }
    // The command's bracketed and braced arguments, matched by nesting.
    i = at + (body.compare(at, 9, "\\subfloat") == 0 ? 9 : 10);
    for (;;) {
      while (i < body.size() && (body[i] == ' ' || body[i] == '\n')) i++;
      if (i >= body.size() || (body[i] != '[' && body[i] != '{')) break;
      char open = body[i], close = open == '[' ? ']' : '}';
      i = std::min(GroupClose(body, i, {open, close}), body.size()) + 1;
      if (close == '}') break;
    }
  }
  if (i < body.size()) out += body.substr(i);
  return out;
}

namespace {

void SubfigureParagraph(const std::string& body, const std::optional<std::string>& caption,
                        const std::optional<std::string>& label) {
  char saved = alignment;
  alignment = 'c';
  CmdEndParagraph(0);
  CmdStartParagraph(0);
  SetTexMode(MODE_HORIZONTAL);
  fprintRTF("{");
  ConvertString(body);
  WriteSubCaption(caption, label);
  fprintRTF("}");
  CmdEndParagraph(0);
  alignment = saved;
}

void CmdLatexFigure(int code) {
  bool starred = (code & ~ON) == FIGURE_STAR;
  if (code & ON) {
    std::optional<std::string> placement = getBracketParam();
    diagnostics(4, "entering CmdFigure [%s]", placement ? placement->c_str() : "");
    g_processing_figure = true;
    std::string pre = starred ? "\\begin{figure*}" : "\\begin{figure}";
    std::string post = starred ? "\\end{figure*}" : "\\end{figure}";
    std::string body = getTexUntil(post, false);
    g_figure_label = ExtractLabelTag(body);
    g_figure_caption = ExtractCaptionTag(&body);
    insert_path(&body);
    diagnostics(4, "Figure label [%s] caption [%s]", g_figure_label ? g_figure_label->c_str() : "",
                g_figure_caption ? g_figure_caption->c_str() : "");
    char saved = alignment;
    alignment = 'c';
    CmdEndParagraph(0);
    SetTexMode(MODE_DISPLAYMATH);
    g_show_equation_number = false;
    fprintRTF("{\\pard\\tqc\\tx%d\\tab ", getLength("textwidth") / 2);
    double scale = setUserPngScale(g_user_fig_scale);
    WriteLatexAsBitmap(pre, body, post);
    setUserPngScale(scale);
    CmdEndParagraph(0);
    fprintRTF("}");
    CmdIndent(INDENT_INHIBIT);
    SetTexMode(MODE_HORIZONTAL);
    ConvertString(post);
    alignment = saved;
    return;
  }
  char saved = alignment;
  alignment = 'c';
  CmdStartParagraph(0);
  fprintRTF("{");
  stepCounter("figure");
  ConvertBabelName("FIGURENAME");
  fprintRTF(" ");
  std::string number = TheCounter("figure");
  if (g_figure_label)
    InsertBookmark(g_figure_label, number);
  else
    fprintRTF("%s", number.c_str());
  fprintRTF(":  ");
  if (g_figure_caption) ConvertString(*g_figure_caption);
  fprintRTF("}");
  CmdEndParagraph(0);
  alignment = saved;
  diagnostics(4, "exiting CmdCaption");
  g_figure_label.reset();
  g_figure_caption.reset();
  g_processing_figure = false;
  diagnostics(4, "exiting CmdFigure");
}

}  // namespace

void CmdFigure(int code) {
  if (g_latex_figures) {
    CmdLatexFigure(code);
    return;
  }
  bool starred = (code & ~ON) == FIGURE_STAR;
  if (code & ON) {
    std::string name = starred ? "figure*" : "figure";
    std::optional<std::string> placement = getBracketParam();
    diagnostics(4, "entering CmdFigure [%s]", placement ? placement->c_str() : "");
    // A float stands apart from the paragraph around it, like a table float, and
    // its \centering ends with it.
    CmdEndParagraph(0);
    CmdIndent(INDENT_NONE);
    AddSpaceBefore(ClassSkip(Skip::InTextSep));
    open_figures.push_back({alignment, g_figure_label});
    g_processing_figure = true;
    setCounter("subfigure", 0);
    std::string body = ReadEnvironmentBody(name, true);
    g_figure_label = ExtractLabelTag(WithoutSubfigures(body));
    ConvertString(std::move(body));
    ConvertString("\\end{" + name + "}");
    return;
  }
  CmdEndParagraph(0);
  AddSpaceBefore(ClassSkip(Skip::InTextSep));
  g_figure_label.reset();
  if (!open_figures.empty()) {
    alignment = open_figures.back().alignment;
    g_figure_label = open_figures.back().label;
    open_figures.pop_back();
  }
  g_processing_figure = !open_figures.empty();
  diagnostics(4, "exiting CmdFigure");
}

void CmdSubfigure(int code) {
  if (!(code & ON)) return;
  std::string end = (code & ~ON) == SUBFLOAT_TABLE ? "\\end{subtable}" : "\\end{subfigure}";
  // The position does not matter here; the width is the line width inside.
  getBracketParam();
  std::string width = getBraceParam();
  std::string body = getTexUntil(end, true);
  std::optional<std::string> label = ExtractLabelTag(body);
  std::optional<std::string> caption = ExtractCaptionTag(&body);
  OpenBoxWidth(width);
  SubfigureParagraph(body, caption, label);
  CloseBoxWidth();
  ConvertString(end);
}

void CmdSubfloat(int) {
  // \subfloat[list entry][caption]{body}: the last bracketed argument is the caption.
  std::optional<std::string> caption = getBracketParam();
  if (std::optional<std::string> second = getBracketParam()) caption = second;
  std::string body = getBraceParam();
  std::optional<std::string> label = ExtractLabelTag(body);
  if (!label && caption) label = ExtractLabelTag(*caption);
  SubfigureParagraph(body, caption, label);
}

void ResetFigures() {
  g_figure_caption.reset();
  open_figures.clear();
  g_figure_label.reset();
  g_processing_figure = false;
}

void CmdIgnoreEnviron(int code) {
  if (!(code & ON)) return;
  int kind = code & ~ON;
  const char* end = kind == IGNORE_ENV_HTMLONLY  ? "\\end{htmlonly}"
                    : kind == IGNORE_ENV_RAWHTML ? "\\end{rawhtml}"
                                                 : nullptr;
  if (!end) return;
  getTexUntil(end, false);
  ConvertString(end);
}
