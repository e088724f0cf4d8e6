// The natural sizes of the standard classes' vertical skips, from their size10.clo,
// size11.clo and size12.clo and the sectioning commands of article, report and book.

#include "text/skips.h"

#include "base/dimension.h"
#include "text/fonts.h"

namespace {
struct SizeSkips {
  double ex;  // the x-height of the body font (cmr10, cmr10 at 10.95 pt, cmr12)
  double em;
  double display;  // \abovedisplayskip, and \belowdisplayskip, which is the same
  double topsep;
  double intextsep;
  double textfloatsep;
};

// 10 pt, 11 pt, 12 pt.
constexpr SizeSkips kSizes[] = {
    {4.30555, 10.0, 10.0, 8.0, 12.0, 20.0},
    {4.71458, 10.95, 11.0, 9.0, 12.0, 20.0},
    {5.16666, 12.0, 12.0, 10.0, 14.0, 20.0},
};

const SizeSkips& CurrentSizes() {
  int half_points = DefaultFontSize();
  if (half_points <= 21) return kSizes[0];
  if (half_points <= 23) return kSizes[1];
  return kSizes[2];
}
}  // namespace

int ClassSkip(Skip which) {
  const SizeSkips& s = CurrentSizes();
  double pt = 0;
  switch (which) {
    case Skip::SectionBefore: pt = 3.5 * s.ex; break;
    case Skip::SectionAfter: pt = 2.3 * s.ex; break;
    case Skip::SubsectionBefore: pt = 3.25 * s.ex; break;
    case Skip::SubsectionAfter: pt = 1.5 * s.ex; break;
    case Skip::ParagraphBefore: pt = 3.25 * s.ex; break;
    case Skip::ChapterBefore: pt = 50; break;
    case Skip::ChapterAfter: pt = 40; break;
    case Skip::AboveDisplay:
    case Skip::BelowDisplay: pt = s.display; break;
    case Skip::TopSep: pt = s.topsep; break;
    case Skip::InTextSep: pt = s.intextsep; break;
    case Skip::TextFloatSep: pt = s.textfloatsep; break;
    case Skip::TitleBefore: pt = 2 * s.em; break;
    case Skip::AuthorBefore:
    case Skip::TitleAfter: pt = 1.5 * s.em; break;
    case Skip::DateBefore: pt = s.em; break;
  }
  return PointsToTwips(pt);
}
