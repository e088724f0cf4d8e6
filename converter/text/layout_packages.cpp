// setspace, ragged2e, changepage and multicol. Line spacing is a paragraph property
// in RTF (\sl with \slmult1, in 240ths of a line); setspace's factors are those that
// make a double or one-and-a-half spaced page, which the word processor's own
// settings of 2 and 1.5 lines show. A multicols environment is a section of its own
// that begins on the same page.

#include "text/layout_packages.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/dimension.h"
#include "base/globals.h"
#include "base/output.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/paragraphs.h"
#include "text/preamble.h"

namespace {

int line_spacing = 0;
std::vector<int> saved_spacing;     // at each open spacing environment
std::vector<char> saved_alignment;  // at each open justify environment
struct Widths {
  int left, right;
};
std::vector<Widths> added_widths;  // at each open adjustwidth
int columns_open = 0;

int SpacingOf(int code, const std::string& factor) {
  switch (code) {
    case SPACING_ONEHALF: return 360;
    case SPACING_DOUBLE: return 480;
    case SPACING_STRETCH:
    case SPACING_ENVIRONMENT: {
      char* end = nullptr;
      double f = strtod(factor.c_str(), &end);
      if (end == factor.c_str() || !(f > 0 && f < 20)) {
        diagnostics(1, "Line spacing <%s> not understood; the spacing is left as it is", factor.c_str());
        return line_spacing;
      }
      int sl = static_cast<int>(240 * f + 0.5);
      return sl == 240 ? 0 : sl;
    }
    default: return 0;
  }
}

// A length such as 1cm or -2em in twips; a length register counts as none.
int TwipsOf(const std::string& text) {
  size_t used = 0;
  std::optional<long long> scaled = ReadScaled(text, &used);
  if (!scaled) return 0;
  size_t p = used;
  while (p < text.size() && text[p] == ' ') p++;
  std::optional<long long> twips = UnitTwips(*scaled, std::string_view(text).substr(p, 2), 20);
  return twips ? static_cast<int>(*twips) : 0;
}

}  // namespace

int LineSpacing() { return line_spacing; }

void CmdLineSpacing(int code) {
  int kind = code & 0xff;
  if (code & SPACING_IN_ENVIRONMENT) {
    CmdEndParagraph(0);
    if (code & ON) {
      std::string factor = kind == SPACING_ENVIRONMENT ? getBraceParam() : "";
      saved_spacing.push_back(line_spacing);
      line_spacing = SpacingOf(kind, factor);
    } else if (!saved_spacing.empty()) {
      // The end of the environment restores the spacing around it.
      line_spacing = saved_spacing.back();
      saved_spacing.pop_back();
    }
    return;
  }
  std::string factor = kind == SPACING_STRETCH ? getBraceParam() : "";
  line_spacing = SpacingOf(kind, factor);
}

void CmdJustifying(int code) {
  if (!(code & JUSTIFY_ENVIRONMENT)) {
    alignment = 'j';
    return;
  }
  CmdEndParagraph(0);
  if (code & ON) {
    saved_alignment.push_back(alignment);
    alignment = 'j';
  } else if (!saved_alignment.empty()) {
    alignment = saved_alignment.back();
    saved_alignment.pop_back();
  }
}

void CmdAdjustWidth(int code) {
  CmdEndParagraph(0);
  if (code & ON) {
    Widths w{TwipsOf(getBraceParam()), TwipsOf(getBraceParam())};
    indent += w.left;
    indent_right += w.right;
    added_widths.push_back(w);
  } else if (!added_widths.empty()) {
    indent -= added_widths.back().left;
    indent_right -= added_widths.back().right;
    added_widths.pop_back();
  }
}

void CmdMulticols(int code) {
  CmdEndParagraph(0);
  if (code & ON) {
    std::string n = getBraceParam();
    std::optional<std::string> preface = getBracketParam();
    int columns = atoi(n.c_str());
    if (columns < 1 || columns > 10) {
      diagnostics(1, "multicols with <%s> columns; the text is set in one", n.c_str());
      columns = 1;
    }
    // multicol sets its preface across the page, above the columns.
    if (preface) {
      ConvertString(*preface);
      CmdEndParagraph(0);
    }
    fprintRTF("\\sect\\sectd\\sbknone%s\\cols%d\\colsx709\n", SectionLayout(false).c_str(), columns);
    columns_open++;
  } else {
    if (columns_open > 0) columns_open--;
    fprintRTF("\\sect\\sectd\\sbknone%s\n", SectionLayout(twocolumn).c_str());
  }
}

void ResetLayoutPackages() {
  line_spacing = 0;
  saved_spacing.clear();
  saved_alignment.clear();
  added_widths.clear();
  columns_open = 0;
}
