// Document setup: the class and its options, packages, title data, headers and
// footers, and the RTF header written from that state once the preamble is read.

#include "text/preamble.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "base/dimension.h"
#include "base/escape.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/util.h"
#include "config/cfg.h"
#include "defs/counters.h"
#include "defs/lengths.h"
#include "defs/packages.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "engine/ignore.h"
#include "input/parser.h"
#include "math/science.h"
#include "refs/biblio.h"
#include "text/algorithms.h"
#include "text/chars.h"
#include "text/encode.h"
#include "text/fonts.h"
#include "text/languages.h"
#include "text/letterformat.h"
#include "text/paragraphs.h"
#include "text/running_heads.h"
#include "text/sections.h"
#include "text/skips.h"
#include "text/text_packages.h"
#include "text/title_packages.h"

namespace {

bool g_preambleLandscape = false;
bool g_title_written = false;
// The page margins that geometry or fullpage set, in twips: left, right, top, bottom.
std::optional<std::array<int, 4>> g_geometryMargins;
// The class is one of today's that is set out as a standard one (amsart, memoir...).
bool g_class_kin = false;
// The class is one of the AMS ones, which print the date with the authors' details.
bool g_class_ams = false;
// The class collects its front matter as amsart does (the AMS classes, revtex,
// acmart, elsarticle): each \author adds an author, and an abstract given before
// \maketitle is set in the title block. The others replace the author and print
// the abstract where it stands.
bool g_class_holds_front = false;
// \maketitle prints today's date when the document gives none.
bool g_class_dated = true;
std::optional<std::string> g_preambleTitle, g_preambleAuthor, g_preambleDate;
// The title, the authors (without the affiliations that the title block sets under
// them) and the date, as the document's properties show them.
struct TitleInfo {
  std::optional<std::string> title, author, date;
};
TitleInfo g_titleInfo;
// The body writes a title block further on (\maketitle, or the end of elsarticle's
// front matter), which takes the abstract and the keywords that come before it.
bool g_title_block_ahead = false;
// Those environments, held until the title block is written.
std::string g_held_front;
// amsart's labelled details of the authors, written after the abstract.
std::vector<std::string> g_title_details;
// elsarticle's note texts by their labels (\tnotetext[t1]{...}, \cortext, \fntext).
std::map<std::string, std::string> g_title_notes;
// The document's properties that \hypersetup names.
std::optional<std::string> g_pdfTitle, g_pdfAuthor, g_pdfSubject, g_pdfKeywords;

void setPointSize(const std::string& option) {
  int size = 24, baselineskip = 280, parindent = 360;
  if (option == "10pt") {
    size = 20;
    baselineskip = 240;
    parindent = 300;
  } else if (option == "11pt") {
    size = 22;
    parindent = 340;
  }
  InitializeDocumentFont(-1, size, -1, -1);
  setLength("baselineskip", baselineskip);
  setLength("parindent", parindent);
  setLength("parskip", 0);
}

namespace {
// The standard paper last chosen, so that a later landscape option can lay it out again.
std::string g_paperName = "letterpaper";
// A KOMA-Script class lays its A4 page out in DIV strips (0: the size's own
// number), less a binding correction (BCOR, in points) at the inner edge.
bool g_koma = false;
int g_komaDiv = 0;
double g_komaBcor = 0;
}  // namespace

void setPaperSize(const std::string& option) {
  if (option == "landscape") {
    g_preambleLandscape = true;
    setPaperSize(g_paperName);
    return;
  }
  setLength("hoffset", 0);
  setLength("voffset", 0);
  setLength("headheight", 240);
  setLength("headsep", 500);
  setLength("footskip", 600);
  setLength("marginparpush", 100);
  setLength("marginparsep", 200);
  setLength("columnsep", 200);
  int size = DefaultFontSize();
  int column = size == 20 ? 0 : size == 22 ? 1 : 2;
  // The a4 and a4wide packages' own layouts, at 20 twips to the point.
  struct Package {
    const char* name;
    int odd[3], textheight[3], textwidth[3];
  };
  static const Package packages[] = {
      {"a4", {800, 660, 280}, {12920, 12740, 12420}, {7220, 7520, 8240}},
      {"a4wide", {360, 180, 0}, {12420, 12740, 12420}, {8500, 8860, 9220}},
  };
  for (const Package& p : packages) {
    if (option != p.name) continue;
    setLength("pageheight", 16838);
    setLength("pagewidth", 11906);
    setLength("topmargin", 0);
    setLength("oddsidemargin", p.odd[column]);
    setLength("textheight", p.textheight[column]);
    setLength("textwidth", p.textwidth[column]);
    return;
  }
  // The papers in exact twips, as a word processor names them.
  static const std::pair<const char*, std::pair<int, int>> papers[] = {
      {"a4paper", {11906, 16838}}, {"letterpaper", {12240, 15840}}, {"legalpaper", {12240, 20160}},
      {"a5paper", {8391, 11906}},  {"b5paper", {9979, 14173}},
  };
  auto paper = std::find_if(std::begin(papers), std::end(papers), [&](const auto& p) { return option == p.first; });
  if (paper == std::end(papers)) return;
  g_paperName = option;
  setLength("pagewidth", paper->second.first);
  setLength("pageheight", paper->second.second);
  // The page as the classes lay it out, in points (1/72.27 inch) rounded down to
  // whole points as they round them; the lengths are kept at 20 twips to the point.
  double width = paper->second.first * kPointsPerInch / kTwipsPerInch,
         height = paper->second.second * kPointsPerInch / kTwipsPerInch;
  if (g_preambleLandscape) std::swap(width, height);
  const double inch = kPointsPerInch;
  static const double text_widths[] = {345, 360, 390}, baselineskips[] = {12, 13.6, 14.5}, topskips[] = {10, 11, 12};
  // A book's head sits closer to the text (a quarter inch or .275 in) and its foot
  // .35 in or .38 in below it, but 30 pt at 12 pt.
  static const double book_headseps[] = {18.07, 19.87, 19.87}, book_footskips[] = {25.29, 27.46, 30};
  bool book = g_document_type == DOC_BOOK;
  double headheight = 12, headsep = book ? book_headseps[column] : 25, footskip = book ? book_footskips[column] : 30;
  // One column is as wide as the size sets it, two are twice as wide, but no
  // wider than the paper less two inches.
  double room = width - 2 * inch, wanted = (twocolumn ? 2 : 1) * text_widths[column];
  double textwidth = std::trunc(room > wanted ? wanted : room);
  // One-sided the text is centred; two-sided the inner margin takes 2/5 of the rest.
  double odd = std::trunc((twoside ? 0.4 : 0.5) * (width - textwidth) - inch);
  // Whole lines in the paper less 3.5 inches, and the top margin halves what is left.
  double lines = std::trunc((height - 3.5 * inch) / baselineskips[column]);
  double textheight = lines * baselineskips[column] + topskips[column];
  double topmargin = std::trunc((height - 2 * inch - headheight - headsep - textheight - footskip) / 2);
  // The text width is kept at 20 twips to the point like the document's other
  // widths, which tables and tab stops fill; the lengths that only place the text
  // on the page are exact, so that the margins are LaTeX's on any paper.
  if (g_document_type == DOC_LETTER) {
    // The letter class: the article's text block centred across, unrounded, below a
    // fixed 27 pt top margin and a 45 pt head separation.
    headsep = 45;
    footskip = 25;
    odd = (width - textwidth) / 2 - inch;
    topmargin = 27;
  } else if (g_class_ams) {
    // The AMS classes: a 30 pc measure and 50.5 pc (54.5 pc on A4) less the head,
    // centred both ways, but never closer than half an inch to the edge.
    bool book_like = g_document_type == DOC_BOOK;
    headheight = 8;
    headsep = 14;
    footskip = book_like ? 18 : 12;
    textwidth = 360;
    textheight = (option == "a4paper" ? 654 : 606) - headheight - headsep;
    odd = std::max((width - textwidth) / 2, inch / 2) - inch;
    topmargin = std::max((height - textheight - headheight - headsep) / 2, inch / 2) - inch;
  } else if (g_koma && option == "a4paper" && !g_preambleLandscape) {
    // The page in DIV strips: the text 3 fewer wide and high, the inner margin one
    // strip (a strip and a half one-sided), the top margin one; whole lines.
    static const int divs[] = {8, 10, 12};
    int div = g_komaDiv > 3 ? g_komaDiv : divs[column];
    double strip_w = (width - g_komaBcor) / div, strip_h = height / div;
    double bskip = baselineskips[column];
    textwidth = (div - 3) * strip_w;
    odd = g_komaBcor + (twoside ? 1 : 1.5) * strip_w - inch;
    textheight = std::trunc((div - 3) * strip_h / bskip) * bskip + topskips[column];
    headheight = 1.25 * bskip;
    headsep = 1.5 * bskip;
    footskip = 3.5 * bskip;
    topmargin = strip_h - inch - headheight - headsep;
  }
  auto twips = [](double points) { return static_cast<int>(std::lround(points * 20)); };
  setLength("headheight", PointsToTwips(headheight));
  setLength("headsep", PointsToTwips(headsep));
  setLength("footskip", PointsToTwips(footskip));
  setLength("textwidth", twips(textwidth));
  setLength("oddsidemargin", PointsToTwips(odd));
  setLength("textheight", PointsToTwips(textheight));
  setLength("topmargin", PointsToTwips(topmargin));
}

// A TeX length such as "2cm", "1.5in" or "72pt" in twips; none when it is not one.
std::optional<int> ParseTwips(const std::string& text) {
  size_t used = 0;
  std::optional<long long> scaled = ReadScaled(text, &used);
  if (!scaled) return std::nullopt;
  std::optional<long long> sp = UnitScaledPoints(*scaled, std::string_view(text).substr(used));
  if (!sp) return std::nullopt;
  long long twips = ScaledPointsToTwips(*sp);
  if (twips < -10000000 || twips > 10000000) return std::nullopt;
  return static_cast<int>(twips);
}

// The pieces of a key=value list split at the commas outside braces, and a
// value's outer braces taken off.
std::vector<std::string> SplitOptions(const std::string& options) {
  std::vector<std::string> pieces(1);
  int depth = 0;
  for (char c : options) {
    if (c == '{') depth++;
    if (c == '}' && depth > 0) depth--;
    if (c == ',' && depth == 0)
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}
std::string Unbraced(std::string t) {
  size_t a = t.find_first_not_of(" \t\n"), b = t.find_last_not_of(" \t\n");
  t = a == std::string::npos ? "" : t.substr(a, b - a + 1);
  if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
  return t;
}

// The geometry package's options: paper, margins and text sizes. What is not given
// follows the package's rules: a margin alone sets its opposite one too, a text size
// alone centres the text, and nothing at all leaves 70% of the paper to the text.
namespace {
// The geometry keys given so far: a later \geometry{...} changes only the keys it
// names, as geometry does.
struct GeometryKeys {
  std::optional<int> m[4], text_width, text_height;  // left, right, top, bottom
  // The head and the foot count in the body that the margins frame when included;
  // textheight is the text alone, height the whole body.
  bool include_head = false, include_foot = false, centering = false;
  std::optional<int> text_only_height;
};
GeometryKeys g_geometryKeys;
void setGeometryLayout(GeometryKeys& keys, int head, int foot);
}  // namespace

void setGeometry(const std::string& options) {
  GeometryKeys& keys = g_geometryKeys;
  std::optional<int>(&m)[4] = keys.m;
  std::optional<int>&text_width = keys.text_width, &text_height = keys.text_height;
  bool &include_head = keys.include_head, &include_foot = keys.include_foot, &centering = keys.centering;
  std::optional<int>& text_only_height = keys.text_only_height;
  for (const std::string& piece : SplitOptions(options)) {
    std::string item = Unbraced(piece);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : Unbraced(item.substr(eq + 1));
    if (eq == std::string::npos) {
      if (key == "landscape") {
        g_preambleLandscape = true;
      } else if (key == "portrait") {
        g_preambleLandscape = false;
      } else if (key == "a4paper" || key == "letterpaper" || key == "legalpaper" || key == "a5paper" ||
                 key == "b5paper") {
        setPaperSize(key);
      } else if (key == "includehead" || key == "includeheadfoot" || key == "includeall") {
        include_head = true;
        if (key != "includehead") include_foot = true;
      } else if (key == "includefoot") {
        include_foot = true;
      } else if (key == "twoside") {
        twoside = true;
      } else if (key == "centering") {
        centering = true;
      } else if (key != "showframe" && key != "pass" && key != "nohead" && key != "nofoot" && key != "noheadfoot" &&
                 key != "includemp") {
        diagnostics(1, "geometry option <%s> ignored", key.c_str());
      }
      continue;
    }
    if (key == "paper" || key == "papername") {
      setPaperSize(value);
      continue;
    }
    std::vector<std::string> values = SplitOptions(value);
    std::vector<std::optional<int>> lengths;
    bool bad = false;
    for (const std::string& v : values) {
      lengths.push_back(ParseTwips(Unbraced(v)));
      if (!lengths.back() || *lengths.back() < 0) bad = true;
    }
    static const std::pair<const char*, int> sides[] = {{"left", 0},    {"lmargin", 0}, {"inner", 0}, {"right", 1},
                                                        {"rmargin", 1}, {"outer", 1},   {"top", 2},   {"tmargin", 2},
                                                        {"bottom", 3},  {"bmargin", 3}};
    auto side = std::find_if(std::begin(sides), std::end(sides), [&](const auto& s) { return key == s.first; });
    bool known = side != std::end(sides) || key == "margin" || key == "hmargin" || key == "vmargin" ||
                 key == "textwidth" || key == "width" || key == "textheight" || key == "height" ||
                 key == "headheight" || key == "headsep" || key == "footskip";
    if (!known) {
      diagnostics(1, "geometry option <%s> ignored", key.c_str());
      continue;
    }
    if (bad || lengths.empty()) {
      diagnostics(1, "geometry option <%s> has a bad length <%s>: ignored", key.c_str(), value.c_str());
      continue;
    }
    int first = *lengths[0], second = lengths.size() > 1 ? *lengths[1] : first;
    if (side != std::end(sides)) {
      m[side->second] = first;
    } else if (key == "margin") {
      m[0] = m[1] = m[2] = m[3] = first;
    } else if (key == "hmargin") {
      m[0] = first;
      m[1] = second;
    } else if (key == "vmargin") {
      m[2] = first;
      m[3] = second;
    } else if (key == "textwidth" || key == "width") {
      text_width = first;
    } else if (key == "headheight" || key == "headsep" || key == "footskip") {
      setLength(key, first);
    } else if (key == "textheight") {
      text_only_height = first;
    } else {
      text_height = first;
    }
  }
  int head = include_head ? getLength("headheight") + getLength("headsep") : 0;
  int foot = include_foot ? getLength("footskip") : 0;
  GeometryKeys given = keys;
  setGeometryLayout(given, head, foot);
}

namespace {
void setGeometryLayout(GeometryKeys& keys, int head, int foot) {
  std::optional<int>(&m)[4] = keys.m;
  std::optional<int>&text_width = keys.text_width, &text_height = keys.text_height;
  bool centering = keys.centering;
  if (keys.text_only_height) text_height = *keys.text_only_height + head + foot;
  int width = getLength("pagewidth"), height = getLength("pageheight");
  if (g_preambleLandscape && width < height) std::swap(width, height);
  // One direction: the two margins and the text between them fill the paper.
  // What neither margin fixes is shared as geometry shares it: top to bottom 2:3,
  // inner to outer 2:3 on two-sided pages, and evenly otherwise or when centred.
  auto settle = [](std::optional<int>& a, std::optional<int>& b, std::optional<int>& text, int paper, int ratio_a,
                   int ratio_b) {
    // One margin alone: the other keeps the width that the first has by default.
    int default_a = (paper - paper * 7 / 10) * ratio_a / (ratio_a + ratio_b);
    if (a && !b && !text) b = default_a;
    if (b && !a && !text) a = default_a;
    if (!a && !b) {
      int t = text ? *text : paper * 7 / 10;
      a = (paper - t) * ratio_a / (ratio_a + ratio_b);
      b = paper - t - *a;
    }
    if (!a) a = paper - *text - *b;
    if (!b) b = paper - *text - *a;
    // Margins wider than the paper leave no text: keep a tenth of it for the text.
    if (*a < 0) a = 0;
    if (*b < 0) b = 0;
    if (*a + *b > paper * 9 / 10) {
      diagnostics(1, "geometry margins wider than the paper: the text keeps a tenth of it");
      double scale = paper * 0.9 / (*a + *b);
      a = static_cast<int>(*a * scale);
      b = static_cast<int>(*b * scale);
    }
    text = paper - *a - *b;
  };
  settle(m[0], m[1], text_width, width, centering || !twoside ? 1 : 2, centering || !twoside ? 1 : 3);
  settle(m[2], m[3], text_height, height, centering ? 1 : 2, centering ? 1 : 3);
  // The margins that the reader gets run to the text itself.
  int text = std::max(*text_height - head - foot, height / 10);
  g_geometryMargins = std::array<int, 4>{*m[0], *m[1], *m[2] + head, height - *m[2] - head - text};
  setLength("textwidth", *text_width);
  setLength("textheight", text);
}
}  // namespace

void setPackageFont(const std::string& font) {
  const char* name = nullptr;
  if (font == "palatino")
    name = "Palatino";
  else if (font.find("times") != std::string::npos)
    name = "Times";
  else if (font == "chancery")
    name = "Zapf Chancery";
  else if (font == "courier")
    name = "Courier";
  else if (font.find("avant") != std::string::npos)
    name = "Avant Garde";
  else if (font.find("helvet") != std::string::npos)
    name = "Helvetica";
  else if (font.find("newcen") != std::string::npos)
    name = "New Century Schoolbook";
  else if (font.find("book") != std::string::npos)
    name = "Bookman";
  if (name) InitializeDocumentFont(RtfFontNumber(name), -1, -1, -1);
}

// The plain text of a title or an author for the document's properties: \thanks
// and notes dropped with their arguments, \and a comma, \\ a blank, math and
// braces unwrapped, other command names dropped.
size_t SkipArgument(const std::string& tex, size_t j) {
  while (j < tex.size() && (tex[j] == ' ' || tex[j] == '\n')) j++;
  if (j < tex.size() && tex[j] == '[') {
    size_t close = tex.find(']', j);
    j = close == std::string::npos ? tex.size() : close + 1;
  }
  while (j < tex.size() && (tex[j] == ' ' || tex[j] == '\n')) j++;
  if (j >= tex.size() || tex[j] != '{') return j;
  size_t close = GroupClose(tex, j);
  return close == std::string::npos ? tex.size() : close + 1;  // braces left open: the rest went with it
}

std::string PlainInfoText(const std::string& tex) {
  static const char* const dropped[] = {
      "thanks",   "footnote", "footnotemark", "label", "thanksref", "inst", "IEEEauthorrefmark",
      "tnoteref", "fnref",    "corref",       "email", "orcid"};
  std::string out;
  size_t i = 0;
  while (i < tex.size()) {
    char c = tex[i];
    if (c == '\\') {
      size_t j = i + 1;
      while (j < tex.size() && std::isalpha(static_cast<unsigned char>(tex[j]))) j++;
      std::string name = tex.substr(i + 1, j - i - 1);
      if (name.empty()) {
        // The accents of Latin-1's letters, as \"a or \"{a}.
        static const struct {
          char accent;
          const char* letters;
          const char32_t* codes;
        } accents[] = {
            {'`', "AEIOUaeiou", U"\u00C0\u00C8\u00CC\u00D2\u00D9\u00E0\u00E8\u00EC\u00F2\u00F9"},
            {'\'', "AEIOUYaeiouy", U"\u00C1\u00C9\u00CD\u00D3\u00DA\u00DD\u00E1\u00E9\u00ED\u00F3\u00FA\u00FD"},
            {'^', "AEIOUaeiou", U"\u00C2\u00CA\u00CE\u00D4\u00DB\u00E2\u00EA\u00EE\u00F4\u00FB"},
            {'~', "ANOano", U"\u00C3\u00D1\u00D5\u00E3\u00F1\u00F5"},
            {'"', "AEIOUaeiouy", U"\u00C4\u00CB\u00CF\u00D6\u00DC\u00E4\u00EB\u00EF\u00F6\u00FC\u00FF"},
        };
        if (j + 1 < tex.size()) {
          size_t letter = tex[j + 1] == '{' ? j + 2 : j + 1;
          for (const auto& a : accents) {
            const char* at = a.accent == tex[j] && letter < tex.size() && tex[letter] != 0
                                 ? std::strchr(a.letters, tex[letter])
                                 : nullptr;
            if (!at) continue;
            char32_t u = a.codes[at - a.letters];
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
            j = letter + 1;
            if (tex[j - 2] == '{' && j < tex.size() && tex[j] == '}') j++;
            break;
          }
          if (j != i + 1) {
            i = j;
            continue;
          }
        }
        if (j < tex.size()) {
          char s = tex[j];
          if (std::strchr("&%$#_{}", s))
            out += s;
          else
            out += ' ';
          j++;
        }
        i = j;
        continue;
      }
      if (name == "and" || name == "AND")
        out += ", ";
      else if (std::find(std::begin(dropped), std::end(dropped), name) != std::end(dropped))
        j = SkipArgument(tex, j);
      else if (name == "newline" || name == "linebreak" || name == "quad" || name == "qquad")
        out += ' ';
      i = j;
      continue;
    }
    if (c == '%') {  // a comment runs to the end of its line
      size_t nl = tex.find('\n', i);
      i = nl == std::string::npos ? tex.size() : nl + 1;
      continue;
    }
    i++;
    if (c == '{' || c == '}' || c == '$') continue;
    if (c == '~' || c == '\n' || c == '\t' || c == '\r') c = ' ';
    out += c;
  }
  // One blank between words, none before a comma, none at the ends.
  std::string squeezed;
  for (char c : out) {
    if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ')) continue;
    if (c == ',' && !squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    if (c == ',' && !squeezed.empty() && squeezed.back() == ',') continue;
    squeezed += c;
  }
  while (!squeezed.empty() && (squeezed.back() == ' ' || squeezed.back() == ',')) squeezed.pop_back();
  while (!squeezed.empty() && (squeezed.front() == ',' || squeezed.front() == ' ')) squeezed.erase(0, 1);
  return squeezed;
}

// Plain text as the text of an RTF destination: the group characters escaped,
// other than ASCII as Unicode escapes.
std::string InfoRtf(const std::string& text) {
  std::string rtf;
  std::u32string chars;
  Utf8Decoder decoder;
  bool utf8 = DetectUtf8(text);
  for (unsigned char b : text) {
    if (utf8)
      decoder.Feed(b, chars);
    else
      chars.push_back(b);
  }
  decoder.Flush(chars);
  AppendRtfText(&rtf, chars, RtfMode::Text);
  return rtf;
}

// A title command's text applied as LaTeX applies it: the last title and date
// count; in amsart and the classes like it each \author adds an author.
void ApplyTitle(TitleInfo& info, int code, const std::string& text) {
  if (code == TITLE_TITLE)
    info.title = text;
  else if (code == TITLE_AUTHOR)
    info.author = g_class_holds_front && info.author ? *info.author + "\\and " + text : text;
  else if (code == TITLE_DATE)
    info.date = text;
}

// The argument at j of a scanned text (an optional [..] before it skipped): its text
// and the place after it; none when no braced argument follows or its braces stay open.
std::optional<std::string> ScannedArgument(std::string_view text, size_t* j) {
  size_t k = *j;
  auto blanks = [&] {
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) k++;
  };
  blanks();
  if (k < text.size() && text[k] == '[') {
    size_t close = text.find(']', k);
    if (close == std::string_view::npos) return std::nullopt;
    k = close + 1;
    blanks();
  }
  if (k >= text.size() || text[k] != '{') return std::nullopt;
  size_t close = GroupClose(text, k);
  if (close == std::string_view::npos) return std::nullopt;
  *j = close + 1;
  return std::string(text.substr(k + 1, close - k - 1));
}

// The \title, \author, \date and \hypersetup that the body sets before its title
// block: the header is written at \begin{document}, so the document's properties
// read them ahead. Notes whether a title block follows.
void SetPdfInfo(const std::string& options);

TitleInfo ScanBodyTitle(TitleInfo info) {
  std::string_view text = UnreadSourceText();
  static const char* const verbatims[] = {"verbatim", "verbatim*", "lstlisting", "comment", "minted", "Verbatim"};
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '%') {
      size_t nl = text.find('\n', i);
      i = nl == std::string_view::npos ? text.size() : nl + 1;
      continue;
    }
    if (c != '\\') {
      i++;
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) j++;
    std::string_view name = text.substr(i + 1, j - i - 1);
    if (name.empty()) {
      i = j + 1;  // \%, \\ and the like
      continue;
    }
    if (name == "maketitle") {
      g_title_block_ahead = true;
      break;
    }
    if (name == "begin" || name == "end") {
      size_t k = j;
      std::optional<std::string> env = ScannedArgument(text, &k);
      if (!env) break;
      if (name == "end" && *env == "document") break;
      if (name == "end" && *env == "frontmatter") {
        g_title_block_ahead = true;
        break;
      }
      if (name == "begin" && std::find(std::begin(verbatims), std::end(verbatims), *env) != std::end(verbatims)) {
        size_t close = text.find("\\end{" + *env + "}", k);
        if (close == std::string_view::npos) break;
        k = close + 1;
      }
      i = k;
      continue;
    }
    if (name == "hypersetup") {  // hyperref takes the properties from the first page on
      if (std::optional<std::string> options = ScannedArgument(text, &j)) SetPdfInfo(*options);
      i = j;
      continue;
    }
    int code = name == "title" ? TITLE_TITLE : name == "author" ? TITLE_AUTHOR : name == "date" ? TITLE_DATE : 0;
    if (code != 0) {
      std::optional<std::string> argument = ScannedArgument(text, &j);
      if (!argument) break;  // the command will say what is wrong when it is read
      ApplyTitle(info, code, *argument);
    }
    i = j;
  }
  return info;
}

// A date as \creatim writes it: "22 December 2026", "December 22, 2026", "Dec. 22,
// 2026", "2026-12-22" or \today, with the month names of English and of the
// document's language; none for any other text.
std::optional<CalendarDay> ParseDate(const std::string& plain) {
  std::vector<std::string> words;
  std::string word;
  for (char c : plain) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || u >= 0x80) {
      word += static_cast<char>(std::tolower(u));
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!std::strchr(" ,.-/", c)) return std::nullopt;
  }
  if (!word.empty()) words.push_back(word);
  if (words.size() != 3) return std::nullopt;
  auto number = [](std::string w, bool ordinal) -> std::optional<int> {
    if (ordinal && w.size() > 2) {
      std::string tail = w.substr(w.size() - 2);
      if (tail == "st" || tail == "nd" || tail == "rd" || tail == "th") w.resize(w.size() - 2);
    }
    if (w.empty() || w.size() > 4 || !std::all_of(w.begin(), w.end(), [](char d) { return std::isdigit(d); }))
      return std::nullopt;
    return std::atoi(w.c_str());
  };
  static const char* const english[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
  auto month = [&](const std::string& w) -> std::optional<int> {
    for (int m = 1; m <= 12; m++) {
      std::string full = english[m - 1];
      if (w == full || (w.size() >= 3 && full.rfind(w, 0) == 0)) return m;
      if (std::optional<std::string> own = SearchRtfCmd("MONTH" + std::to_string(m), CONFIG_LANGUAGE)) {
        std::string name = PlainInfoText(*own);
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (w == name) return m;
      }
    }
    return std::nullopt;
  };
  std::optional<int> year, mon, day;
  if (words[0].size() == 4 && number(words[0], false)) {  // 2026-12-22
    year = number(words[0], false);
    mon = number(words[1], false);
    day = number(words[2], false);
  } else if (words[2].size() == 4 && (mon = month(words[0]))) {  // December 22, 2026
    day = number(words[1], true);
    year = number(words[2], false);
  } else if (words[2].size() == 4 && (mon = month(words[1]))) {  // 22 December 2026
    day = number(words[0], true);
    year = number(words[2], false);
  }
  if (!year || !mon || !day) return std::nullopt;
  if (*mon < 1 || *mon > 12 || *day < 1) return std::nullopt;
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  if (*day > lengths[*mon - 1] + (*mon == 2 && leap ? 1 : 0)) return std::nullopt;
  return CalendarDay{*year, *mon, *day};
}

// \today in a date as the text it stands for, so that the date can be read.
std::string WithToday(std::string tex) {
  for (size_t at = tex.find("\\today"); at != std::string::npos; at = tex.find("\\today", at)) {
    size_t after = at + 6;
    if (after < tex.size() && std::isalpha(static_cast<unsigned char>(tex[after]))) {
      at = after;
      continue;
    }
    std::string today = TodayText();
    tex.replace(at, 6, today);
    at += today.size();
  }
  return tex;
}

// The option list of \usepackage, where a value in braces may hold a ']' (as in
// pdftitle={A [draft]}), as LaTeX reads it. Braces left open, a comment or a source
// that is not a string: the first ']' ends the list, as for any optional argument.
std::optional<std::string> PackageOptions() {
  std::string_view t;
  size_t pos;
  if (!PeekStringSource(&t, &pos)) return getBracketParam();
  size_t open = pos;
  while (open < t.size() && (t[open] == ' ' || t[open] == '\n')) open++;
  if (open >= t.size() || t[open] != '[') return getBracketParam();
  size_t k = OptionalCloseFrom(t, open + 1, true);
  if (k == std::string_view::npos) return getBracketParam();
  std::string_view taken = t.substr(pos, k + 1 - pos);
  AdvanceStringSource(taken.size(), static_cast<int>(std::count(taken.begin(), taken.end(), '\n')));
  return std::string(t.substr(open + 1, k - open - 1));
}

// The document properties of a hyperref key=value list (of \hypersetup or of the
// package's options): pdftitle, pdfauthor, pdfsubject and pdfkeywords.
void SetPdfInfo(const std::string& options) {
  int depth = 0;
  for (size_t i = 0; i < options.size(); i++) {
    if (options[i] == '\\')
      i++;
    else if (options[i] == '{')
      depth++;
    else if (options[i] == '}')
      depth--;
  }
  if (depth != 0)
    diagnostics(1, "hyperref options <%s> with unbalanced braces: a value may take the keys after it", options.c_str());
  for (const std::string& pair : SplitOptions(options)) {
    size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Unbraced(pair.substr(0, eq)), value = Unbraced(pair.substr(eq + 1));
    if (key == "pdftitle")
      g_pdfTitle = value;
    else if (key == "pdfauthor")
      g_pdfAuthor = value;
    else if (key == "pdfsubject")
      g_pdfSubject = value;
    else if (key == "pdfkeywords")
      g_pdfKeywords = value;
  }
}

void ConvertTitlePart(const std::optional<std::string>& text) {
  if (text && !text->empty()) ConvertString(*text);
}

}  // namespace

void WriteInfo() {
  TitleInfo scanned = ScanBodyTitle(g_titleInfo);
  const std::pair<const char*, std::optional<std::string>> fields[] = {
      {"title", g_pdfTitle ? g_pdfTitle : scanned.title},
      {"subject", g_pdfSubject},
      {"author", g_pdfAuthor ? g_pdfAuthor : scanned.author},
      {"keywords", g_pdfKeywords},
  };
  std::string info;
  for (const auto& [name, text] : fields) {
    if (!text) continue;
    std::string plain = PlainInfoText(*text);
    if (!plain.empty()) info += FormatString("{\\%s %s}", name, InfoRtf(plain).c_str());
  }
  // The date is the creation time when it names a day; other text (a season, "Draft
  // of \today") is kept as the document's comment.
  if (scanned.date) {
    std::string plain = PlainInfoText(WithToday(*scanned.date));
    if (std::optional<CalendarDay> day = ParseDate(plain))
      info += FormatString("{\\creatim\\yr%d\\mo%d\\dy%d}", day->year, day->month, day->day);
    else if (!plain.empty())
      info += FormatString("{\\doccomm %s}", InfoRtf(plain).c_str());
  }
  if (!info.empty()) fprintRTF("{\\info%s}\n", info.c_str());
}

void WritePageSize() {
  int pagewidth = getLength("pagewidth");
  int pageheight = getLength("pageheight");
  // A landscape page is wider than high; the lengths describe the portrait sheet.
  if (g_preambleLandscape && pagewidth < pageheight) std::swap(pagewidth, pageheight);
  fprintRTF("\\paperw%d", pagewidth);
  fprintRTF("\\paperh%d", pageheight);
  // Two-sided pages mirror their margins: the left margin is the inner one.
  if (twoside) fprintRTF("\\facingp\\margmirror");
  if (g_preambleLandscape) fprintRTF("\\landscape");
  fprintRTF("%s", SectionLayout(twocolumn).c_str());
  if (g_geometryMargins) {
    const std::array<int, 4>& m = *g_geometryMargins;
    fprintRTF("\\margl%d\\margr%d\\margt%d\\margb%d", m[0], m[1], m[2], m[3]);
    fprintRTF("\\pgnstart%d", getCounter("page"));
    fprintRTF("\\widowctrl\\qj\\ftnbj\n");
    return;
  }
  int left = 1440 + getLength("oddsidemargin") + getLength("hoffset");
  int right = pagewidth - (getLength("textwidth") + left);
  int top = 1440 + getLength("topmargin") + getLength("voffset") + getLength("headheight") + getLength("headsep");
  // The body ends with the text block; the foot lies in the margin below it.
  int bottom = pageheight - (getLength("textheight") + top);
  // A text block that runs off the paper (LaTeX lets it) keeps the page's edge.
  for (int* margin : {&left, &right, &top, &bottom})
    if (*margin < 0) {
      diagnostics(1, "The text block runs off the page: a margin of %d pt set to 0", *margin / 20);
      *margin = 0;
    }
  fprintRTF("\\margl%d\\margr%d\\margt%d\\margb%d", left, right, top, bottom);
  diagnostics(4, "Writepagesize margins left %d, right %d, top %d, bottom %d pt", left / 20, right / 20, top / 20,
              bottom / 20);
  fprintRTF("\\pgnstart%d", getCounter("page"));
  fprintRTF("\\widowctrl\\qj\\ftnbj\n");
}

std::string SectionLayout(bool two_columns) {
  std::string layout;
  if (g_preambleLandscape) layout += "\\lndscpsxn";
  if (two_columns) layout += "\\cols2\\colsx709";
  return layout;
}

void setPackageInputenc(const std::string& option) {
  static const char* const known[] = {"applemac", "cp437",  "cp437de", "cp850",  "cp852",  "cp865",
                                      "decmulti", "cp1250", "cp1252",  "latin1", "latin2", "latin3",
                                      "latin4",   "latin5", "latin9",  "next",   "cp1251", "cp855",
                                      "cp866",    "maccyr", "macukr",  "koi8-r", "koi8-u"};
  if (option == "ansinew") {
    g_encoding = "cp1252";
    return;
  }
  if (SelectUtf8Encoding(option)) return;
  for (const char* k : known) {
    if (option == k) {
      g_encoding = option;
      return;
    }
  }
  if (SelectUtf8Encoding(option)) return;
  if (option == "1250") {
    g_fcharset = 238;
    g_encoding = "raw";
    return;
  }
  if (option == "oem") {
    g_fcharset = 255;
    g_encoding = "raw";
    return;
  }
  if (option.rfind("chs", 0) == 0) {
    int n;
    char extra;
    if (sscanf(option.c_str(), "chs%d%c", &n, &extra) == 1 && n >= 0 && n <= 255) {
      g_fcharset = n;
      g_encoding = "raw";
    }
    return;
  }
  diagnostics(1, "\n Input Encoding <%s> not supported", option.c_str());
}

bool setPackageBabelMode(const std::string& option) { return SetMainLanguage(option); }

void setPackageBabelTerms(const std::string& option) {
  if (const BabelLanguage* l = FindLanguage(option)) ReadLanguage(l->cfg);
}

void setPackageBabel(const std::string& option) { SetBabelOptions(option); }

void setDocumentOptions(const std::string& optionlist) {
  for (const std::string& option : SplitAt(optionlist, ',')) {
    if (option.empty()) continue;
    diagnostics(4, "                    option   <%s>", option.c_str());
    if (option == "10pt" || option == "11pt" || option == "12pt") {
      setPointSize(option);
    } else if (option.rfind("fontsize=", 0) == 0 || option.rfind("DIV=", 0) == 0 || option.rfind("BCOR=", 0) == 0) {
      // KOMA-Script's own size and type area, read with the class.
    } else if (option.rfind("paper=", 0) == 0) {
      std::string name = option.substr(6);
      setPaperSize(name.find("paper") == std::string::npos ? name + "paper" : name);
    } else if (option == "a4" || option == "a4paper" || option == "a4wide" || option == "b5paper" ||
               option == "a5paper" || option == "letterpaper" || option == "landscape" || option == "legalpaper") {
      setPaperSize(option);
    } else if (FindLanguage(option)) {
      NoteLanguageOption(option);
    } else if (option == "twoside" || option == "oneside") {
      twoside = option == "twoside";
    } else if (option == "twocolumn" || option == "onecolumn") {
      twocolumn = option == "twocolumn";
    } else if (option == "titlepage") {
      titlepage = true;
    } else if (ContentsClassOption(option)) {
    } else if (option == "isolatin1") {
      setPackageInputenc("latin1");
    } else if (option == "hyperlatex") {
      PushEnvironment(HYPERLATEX_MODE);
    } else if (option == "fancyhdr") {
      diagnostics(1, "Only partial support for %s", option.c_str());
    } else if (option == "textcomp" || option == "fontenc") {
    } else if (!IsIgnoredOption(option)) {
      // Options and packages are only looked up: an entry such as \color (one
      // argument) must not take the next group of the preamble as its argument.
      diagnostics(1, "Unknown style option %s ignored", option.c_str());
    }
  }
}

namespace {

// Set by the set-up of a class, so that a local class that loads none is set up as article.
bool g_base_class_set = false;

bool IsBuiltInClass(const std::string& cls) {
  static const char* const names[] = {"book",      "report",    "letter",     "scrlttr2", "article",  "slides",
                                      "amsart",    "amsproc",   "scrartcl",   "IEEEtran", "llncs",    "revtex4",
                                      "revtex4-1", "revtex4-2", "elsarticle", "acmart",   "jarticle", "amsbook",
                                      "scrbook",   "memoir",    "scrreprt",   "aastex",   "aastex6",  "aastex61",
                                      "aastex62",  "aastex63",  "aastex631",  "aastex7"};
  for (const char* n : names)
    if (cls == n) return true;
  return false;
}

void SetUpClass(const std::string& cls, const std::optional<std::string>& options);

}  // namespace

void CmdDocumentStyle(int) {
  std::optional<std::string> options = getBracketParam();
  std::string cls = *strdup_noblanks(getBraceParam());
  if (options)
    diagnostics(4, "Documentstyle/class[%s]{%s}", options->c_str(), cls.c_str());
  else
    diagnostics(4, "Documentstyle/class{%s}", cls.c_str());
  NoteClassLoaded(cls);
  // The AAS classes cite with natbib, author and year.
  if (cls.rfind("aastex", 0) == 0) NoteCitationPackage("natbib", std::nullopt);
  // The document's own class: read for its definitions; the class it loads sets
  // the document out.
  if (!IsBuiltInClass(cls) && FindLocalFile(cls, ".cls")) {
    g_base_class_set = false;
    LoadLocalClass(cls, options ? *strdup_noblanks(options) : "");
    if (!g_base_class_set) {
      diagnostics(2, "Document class <%s> loads no class; converted as article", cls.c_str());
      SetUpClass("article", options);
    }
    return;
  }
  SetUpClass(cls, options);
}

namespace {

void SetUpClass(const std::string& cls, const std::optional<std::string>& options) {
  g_base_class_set = true;
  g_document_type = DOC_ARTICLE;
  // Classes of today that set out their text as one of the standard ones.
  static const std::pair<const char*, int> kin[] = {
      {"amsart", DOC_ARTICLE},     {"amsproc", DOC_ARTICLE},  {"scrartcl", DOC_ARTICLE},  {"IEEEtran", DOC_ARTICLE},
      {"llncs", DOC_ARTICLE},      {"revtex4", DOC_ARTICLE},  {"revtex4-1", DOC_ARTICLE}, {"revtex4-2", DOC_ARTICLE},
      {"elsarticle", DOC_ARTICLE}, {"acmart", DOC_ARTICLE},   {"jarticle", DOC_ARTICLE},  {"amsbook", DOC_BOOK},
      {"scrbook", DOC_BOOK},       {"memoir", DOC_BOOK},      {"scrreprt", DOC_REPORT},   {"aastex", DOC_ARTICLE},
      {"aastex6", DOC_ARTICLE},    {"aastex61", DOC_ARTICLE}, {"aastex62", DOC_ARTICLE},  {"aastex63", DOC_ARTICLE},
      {"aastex631", DOC_ARTICLE},  {"aastex7", DOC_ARTICLE},
  };
  static const char* const kind_names[] = {"", "article", "report", "book"};
  if (cls == "book")
    g_document_type = DOC_BOOK;
  else if (cls == "report")
    g_document_type = DOC_REPORT;
  else if (cls == "letter" || cls == "scrlttr2")
    g_document_type = DOC_LETTER;
  else if (cls == "article")
    g_document_type = DOC_ARTICLE;
  else if (cls == "slides")
    g_document_type = DOC_SLIDES;
  else if (auto it = std::find_if(std::begin(kin), std::end(kin), [&](const auto& k) { return cls == k.first; });
           it != std::end(kin)) {
    g_document_type = it->second;
    g_class_kin = true;
    g_class_ams = cls.rfind("ams", 0) == 0;
    SetRunningHeadClass(g_class_ams);
    g_class_holds_front = g_class_ams || cls.rfind("revtex", 0) == 0 || cls.rfind("aastex", 0) == 0 ||
                          cls == "acmart" || cls == "elsarticle";
    g_class_dated = cls.rfind("scr", 0) == 0 || cls == "memoir" || cls == "jarticle";
    diagnostics(2, "Document class <%s> converted as %s", cls.c_str(), kind_names[it->second]);
  } else
    diagnostics(1, "Document format <%s> unknown, using article format", cls.c_str());
  // How deep the class numbers its headings and lists them in the contents.
  static const struct {
    const char* cls;
    int secnumdepth, tocdepth;
  } depths[] = {{"amsart", 3, 2}, {"amsproc", 3, 1}, {"amsbook", 3, 1}, {"memoir", 1, 1}};
  bool chapters = HasChapters();
  SetClassCounters(cls, chapters);
  setCounter("secnumdepth", chapters ? 2 : 3);
  setCounter("tocdepth", chapters ? 2 : 3);
  for (const auto& d : depths)
    if (cls == d.cls) {
      setCounter("secnumdepth", d.secnumdepth);
      setCounter("tocdepth", d.tocdepth);
    }
  std::string list = options ? *strdup_noblanks(options) : "";
  // The class's page layout depends on its type size and on whether it is set
  // two-sided (books are): those first, then the paper (letter unless an option
  // names another).
  // Books and the AMS classes are two-sided.
  twoside = g_document_type == DOC_BOOK || g_class_ams;
  // KOMA-Script's classes set 11 pt on A4 unless told otherwise.
  g_koma = cls == "scrartcl" || cls == "scrreprt" || cls == "scrbook";
  g_komaDiv = 0;
  g_komaBcor = 0;
  std::string paper = g_koma ? "a4paper" : "letterpaper";
  if (g_koma) setPointSize("11pt");
  for (const std::string& option : SplitAt(list, ',')) {
    if (option == "10pt" || option == "11pt" || option == "12pt") setPointSize(option);
    if (option.rfind("fontsize=", 0) == 0) setPointSize(option.substr(9));
    if (option.rfind("DIV=", 0) == 0) g_komaDiv = std::atoi(option.c_str() + 4);
    if (option.rfind("BCOR=", 0) == 0)
      if (std::optional<int> bcor = ParseTwips(option.substr(5))) g_komaBcor = *bcor * kPointsPerInch / kTwipsPerInch;
    if (option == "oneside" || option == "twoside") twoside = option == "twoside";
    if (option == "onecolumn" || option == "twocolumn") twocolumn = option == "twocolumn";
    if (option == "landscape") g_preambleLandscape = true;
  }
  setPaperSize(paper);
  if (options) setDocumentOptions(list);
}

}  // namespace

void CmdUsepackage(int) {
  std::optional<std::string> given = PackageOptions();
  std::optional<std::string> options = strdup_noblanks(given);
  std::string package = *strdup_noblanks(getBraceParam());
  // hyperref's values (a title, the authors) keep their blanks.
  if (given && package == "hyperref") SetPdfInfo(*given);
  if (options)
    diagnostics(4, "Package {%s} with options [%s]", package.c_str(), options->c_str());
  else
    diagnostics(4, "Package {%s} with no options", package.c_str());
  NoteCitationPackage(package, options);
  NoteAlgorithmPackage(package, options);
  for (const std::string& name : SplitAt(package, ','))
    if (!name.empty()) NotePackageLoaded(name);
  // siunitx's options are its \sisetup keys, blanks and all.
  if (package == "siunitx" && given) SetScienceOptions(*given);
  if (package == "inputenc" && options) {
    setPackageInputenc(*options);
  } else if (package == "isolatin1") {
    setPackageInputenc("latin1");
  } else if (package == "geometry") {
    setGeometry(options.value_or(""));
  } else if (package == "tocbibind") {
    UseTocbibind(options.value_or(""));
  } else if (package == "fullpage") {
    // An inch all round, or 1.5 cm with the cm option.
    setGeometry(options && options->find("cm") != std::string::npos ? "margin=1.5cm" : "margin=1in");
  } else if (package == "babel") {
    // The class's language options count as babel's own, before these.
    setPackageBabel(options.value_or(""));
  } else if (package == "german" || package == "ngerman" || package == "french") {
    NoteLanguageOption(package);
  } else if (SetTextPackage(package, options) || SetTitlePackage(package, options)) {
  } else if (package == "polyglossia") {
    // The languages come with \setmainlanguage.
  } else if (package == "palatino" || package == "times" || package == "bookman" || package == "chancery" ||
             package == "courier" || package.find("avant") != std::string::npos ||
             package.find("newcen") != std::string::npos || package.find("helvet") != std::string::npos) {
    setPackageFont(package);
  } else {
    // The document's own packages are read; the rest are looked up as always. A
    // local copy of a package this program knows is not read: its own handling is better.
    std::string rest;
    for (const std::string& name : SplitAt(package, ',')) {
      if (name.empty()) continue;
      bool known = IsIgnoredOption(name) || name == "fancyhdr" || name == "textcomp" || name == "fontenc";
      if (!known && LoadLocalPackage(name, options.value_or(""))) continue;
      rest += (rest.empty() ? "" : ",") + name;
    }
    if (!rest.empty()) setDocumentOptions(rest);
  }
}

void CmdTitle(int code) {
  // A short form for the running heads, or elsarticle's labels.
  std::optional<std::string> short_form = getBracketParam();
  std::string text = getBraceParam();
  if (code == TITLE_TITLE) SetShortTitle(short_form.value_or(text));
  // authblk's optional argument is the marks of the author's affiliations.
  if (code == TITLE_AUTHOR && AuthblkActive()) {
    AuthblkAuthor(short_form, text);
    short_form.reset();
  }
  if (code == TITLE_AUTHOR) AddShortAuthor(short_form.value_or(text));
  UpdateLineNumber(text);
  ApplyTitle(g_titleInfo, code, text);
  if (code == TITLE_TITLE)
    g_preambleTitle = text;
  else if (code == TITLE_AUTHOR)
    g_preambleAuthor = g_class_holds_front && g_preambleAuthor ? *g_preambleAuthor + "\\and " + text : text;
  else if (code == TITLE_DATE)
    g_preambleDate = text;
}

void CmdAuthorDetail(int code) {
  std::optional<std::string> short_form = getBracketParam();
  std::string text = getBraceParam();
  if (code == TITLE_DETAIL_AFFILIATION && AuthblkActive()) {
    AuthblkAffiliation(short_form, text);
    return;
  }
  // The address is the author's in amsart and its kin; elsewhere the letter's
  // own handler keeps it (the sender's) or leaves it visible.
  if (code == TITLE_DETAIL_ADDRESS && !g_class_kin) {
    PushSource(std::nullopt, "{" + text + "}");
    CmdAddress(0);
    PopSource();
    return;
  }
  if (code == TITLE_DETAIL_DROPPED) return;   // details a word processor has no place for: read and dropped
  if (code == TITLE_DETAIL_INSTITUTE_MARK) {  // llncs's \inst{1}: the author's mark
    ConvertString("\\textsuperscript{" + text + "}");
    return;
  }
  if (code == TITLE_DETAIL_INSTITUTION ||
      code == TITLE_DETAIL_INSTITUTION_PART) {  // acmart's parts of an affiliation, with commas between
    if (code == TITLE_DETAIL_INSTITUTION_PART) fprintRTF(", ");
    ConvertString(text);
    return;
  }
  if (code == TITLE_DETAIL_NOTE_TEXT) {  // elsarticle's note texts, written where their marks are
    if (short_form) g_title_notes[Unbraced(*short_form)] = text;
    return;
  }
  if (code == TITLE_DETAIL_NOTE_REF) {  // \tnoteref{t1,t2}, \corref, \fnref: the notes they mark
    for (const std::string& label : SplitOptions(text)) {
      auto note = g_title_notes.find(Unbraced(label));
      if (note != g_title_notes.end()) ConvertString("\\footnote{" + note->second + "}");
    }
    return;
  }
  if (code == TITLE_DETAIL_ELS_ADDRESS)
    code = short_form && Unbraced(*short_form) == "url" ? TITLE_DETAIL_URL : TITLE_DETAIL_EMAIL;  // elsarticle's \ead
  // elsarticle's affiliation as keys (organization={...}, city={...}): the values.
  if (code == TITLE_DETAIL_AFFILIATION && text.find('=') != std::string::npos) {
    static const char* const keys[] = {"organization", "addressline", "city", "postcode", "state", "country"};
    std::string joined;
    bool all_keys = true;
    for (const std::string& piece : SplitOptions(text)) {
      size_t eq = piece.find('=');
      std::string key = Unbraced(piece.substr(0, eq == std::string::npos ? 0 : eq));
      if (eq == std::string::npos || std::find(std::begin(keys), std::end(keys), key) == std::end(keys)) {
        all_keys = false;
        break;
      }
      std::string value = Unbraced(piece.substr(eq + 1));
      if (!value.empty()) joined += (joined.empty() ? "" : ", ") + value;
    }
    if (all_keys) text = joined;
  }
  // The details amsart prints, with the words it prints before them (a colon is
  // written with its blank, and a blank after a full stop would be a second one).
  static const char* const labels[] = {"",
                                       "",
                                       "",
                                       "",
                                       "",
                                       "Email address:",
                                       "URL:",
                                       "Current address:",
                                       "Key words and phrases.\\ ",
                                       "Mathematics Subject Classification.\\ ",
                                       "",
                                       "PACS numbers:"};
  if (code == TITLE_DETAIL_KEYWORDS) {  // llncs separates its keywords with \and: a comma, not a new line
    for (size_t at = text.find("\\and"); at != std::string::npos; at = text.find("\\and", at)) {
      size_t after = at + 4;
      if (after < text.size() && std::isalpha(static_cast<unsigned char>(text[after]))) {
        at = after;
        continue;
      }
      while (after < text.size() && (text[after] == ' ' || text[after] == '\n')) after++;
      size_t before = at;
      while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\n')) before--;
      text.replace(before, after - before, ", ");
      at = before + 2;
    }
  }
  if ((code >= TITLE_DETAIL_EMAIL && code <= TITLE_DETAIL_SUBJECT_CLASS) || code == TITLE_DETAIL_PACS) {
    std::string label = labels[code];
    if (code == TITLE_DETAIL_SUBJECT_CLASS && short_form) label = *short_form + " " + label;
    text = label + text;
  }
  if (code == TITLE_DETAIL_IEEE_NAME ||
      code == TITLE_DETAIL_IEEE_AFFILIATION) {  // IEEEtran's author blocks inside \author: name, then affiliation
    if (code == TITLE_DETAIL_IEEE_AFFILIATION) fprintRTF("\\line ");
    ConvertString(text);
    return;
  }
  // The affiliation goes under the author's name in the title block; once the title
  // is written it is a paragraph of its own where it stands.
  if (!g_processing_preamble && g_title_written) {
    CmdEndParagraph(0);
    CmdStartParagraph(0);
    ConvertString(text);
    CmdEndParagraph(0);
    return;
  }
  // The labelled details (e-mail, keywords ...) follow the abstract, as amsart sets
  // them apart from the names, at the foot of the first page.
  if (code >= TITLE_DETAIL_EMAIL) {
    g_title_details.push_back(text);
    return;
  }
  g_preambleAuthor = g_preambleAuthor.value_or("") + (g_preambleAuthor ? "\\\\ " : "") + text;
}

void CmdHypersetup(int) {
  // Without its braced list the command is dropped alone, as other ignored ones are.
  char c = getNonSpace();
  ungetTexChar(c);
  if (c != '{') {
    diagnostics(1, "Ignored command missing {} expected %d - found %d", 1, 0);
    return;
  }
  SetPdfInfo(getBraceParam());
}

void CmdGeometry(int) { setGeometry(*strdup_noblanks(getBraceParam())); }

void CmdTitlePart(int code) {
  ConvertTitlePart(code == TITLE_TITLE ? g_preambleTitle : code == TITLE_AUTHOR ? g_preambleAuthor : g_preambleDate);
}

void CmdMakeTitle(int) {
  g_title_written = true;
  PushTrackLineNumber(false);
  int size = CurrentFontSize();
  // The sizes are written as plain numbers: a padded "%2d" would put a blank inside
  // the control word for sizes below 10.
  std::string title_size = FormatString("%s%d", "\\fs", size * 30 / 20);
  std::string author_size = FormatString("%s%d", "\\fs", size * 24 / 20);
  alignment = 'c';
  // The block's skips (2em above the title, 1.5em, 1em, 1.5em below) are the
  // paragraphs' own space, not empty paragraphs.
  if (GetTexMode() != MODE_VERTICAL) fprintRTF("\n\\par");
  fprintRTF("\n\\pard");
  SetTexMode(MODE_VERTICAL);
  CmdIndent(INDENT_NONE);
  SetNextParagraphSpacing(ClassSkip(Skip::TitleBefore), 0);
  CmdStartParagraph(0);
  fprintRTF("{%s ", title_size.c_str());
  ConvertTitlePart(g_preambleTitle);
  fprintRTF("}");
  // A line with nothing to show is left out rather than written as an empty paragraph.
  std::optional<std::string> authors = AuthblkBlock();
  if (!authors) authors = g_preambleAuthor;
  if (authors && !authors->empty()) {
    fprintRTF("\n\\par\\qc\\sb%d {%s ", ClassSkip(Skip::AuthorBefore), author_size.c_str());
    ConvertTitlePart(authors);
    fprintRTF("}");
  }
  // The standard classes, KOMA-Script and memoir date the title block today when
  // no \date is given; IEEEtran, llncs, revtex and the like print no date then.
  std::optional<std::string> date =
      g_preambleDate || !g_class_dated ? g_preambleDate : std::optional<std::string>("\\today");
  if (!g_class_ams && date && !date->empty()) {
    fprintRTF("\n\\par\\qc\\sb%d {%s ", ClassSkip(Skip::DateBefore), author_size.c_str());
    ConvertTitlePart(date);
    fprintRTF("}");
  } else if (g_class_ams && g_preambleDate && !g_preambleDate->empty()) {
    g_title_details.insert(g_title_details.begin(), "Date:" + *g_preambleDate);
  }
  // The text that follows opens a paragraph of its own, justified and indented:
  // left in the title block's, it would be centred.
  fprintRTF("\n\\par\\pard ");
  AddSpaceBefore(ClassSkip(Skip::TitleAfter));
  alignment = 'j';
  g_TeX_mode = MODE_VERTICAL;
  FlushHeldFrontMatter();
  for (const std::string& detail : g_title_details) {
    CmdIndent(INDENT_NONE);
    CmdStartParagraph(0);
    ConvertString(detail);
    CmdEndParagraph(0);
  }
  g_title_details.clear();
  if (titlepage) fprintRTF("\\page ");
  PopTrackLineNumber();
}

bool HoldThanks() {
  if (!g_class_ams || g_title_written) return false;
  std::optional<std::string> mark = getBracketParam();
  std::string note = "\\thanks" + (mark ? "[" + *mark + "]" : "") + "{" + getBraceParam() + "}";
  g_preambleAuthor = g_preambleAuthor.value_or("") + note;
  return true;
}

bool HoldForTitleBlock(const std::string& env) {
  if (!g_class_holds_front || g_title_written || !g_title_block_ahead || g_processing_preamble) return false;
  const std::string begin = "\\begin{" + env + "}", end = "\\end{" + env + "}";
  // Without its end the environment would take the rest of the document with it.
  if (UnreadSourceText().find(end) == std::string_view::npos) return false;
  // An environment of the same name inside ends at its own \end, not this one's.
  std::string body;
  for (size_t open = 1; open > 0 && StillSource();) {
    if (!body.empty()) body += end;
    size_t from = body.size();
    body += getTexUntil(end, true);
    for (size_t at = body.find(begin, from); at != std::string::npos; at = body.find(begin, at + begin.size())) open++;
    open--;
  }
  UpdateLineNumber(body);
  g_held_front += begin + body + end + "\n";
  return true;
}

void FlushHeldFrontMatter() {
  if (g_held_front.empty()) return;
  std::string held;
  held.swap(g_held_front);
  ConvertString(held);
}

void CmdKeywordEnv(int code) {
  if (!(code & ON)) return;
  bool ieee = (code & ~ON) == 1;
  const std::string name = ieee ? "IEEEkeywords" : "keyword";
  const std::string end = "\\end{" + name + "}";
  if (!HoldForTitleBlock(name)) {
    std::string body = getTexUntil(end, true);
    UpdateLineNumber(body);
    // elsarticle's \sep separates the keywords.
    std::string text;
    for (size_t i = 0; i < body.size(); i++) {
      if (body.compare(i, 4, "\\sep") == 0 &&
          (i + 4 >= body.size() || !std::isalpha(static_cast<unsigned char>(body[i + 4])))) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
        text += ", ";
        i += 3;
        while (i + 1 < body.size() && (body[i + 1] == ' ' || body[i + 1] == '\n')) i++;
        continue;
      }
      // The classification codes that elsarticle sets after the keywords: \MSC[2010].
      bool code_list = false;
      for (const char* scheme : {"MSC", "PACS", "JEL"}) {
        size_t n = std::strlen(scheme);
        if (body.compare(i, n + 1, std::string("\\") + scheme) != 0 ||
            (i + n + 1 < body.size() && std::isalpha(static_cast<unsigned char>(body[i + n + 1]))))
          continue;
        size_t j = i + n + 1;
        std::string year;
        if (j < body.size() && body[j] == '[') {
          size_t close = body.find(']', j);
          if (close != std::string::npos) {
            year = body.substr(j + 1, close - j - 1) + " ";
            j = close + 1;
          }
        }
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
        text += std::string(text.empty() ? "" : "; ") + year + scheme + ":";
        while (j < body.size() && (body[j] == ' ' || body[j] == '\n')) j++;  // the colon writes its blank
        i = j - 1;
        code_list = true;
        break;
      }
      if (code_list) continue;
      text += body[i];
    }
    text.erase(0, text.find_first_not_of(" \n"));
    CmdEndParagraph(0);
    CmdIndent(INDENT_NONE);
    CmdStartParagraph(0);
    // IEEEtran prints "Index Terms" and a dash, elsarticle "Keywords:".
    fprintRTF(ieee ? "{\\b\\i Index Terms}\\emdash " : "{\\i Keywords:} ");
    ConvertString(text);
    CmdEndParagraph(0);
  }
  ConvertString(end);
}

void CmdFrontMatter(int code) {
  // elsarticle writes its title block where the front matter ends.
  if (code & ON) return;
  CmdEndParagraph(0);
  if (!g_title_written && (g_preambleTitle || g_preambleAuthor)) CmdMakeTitle(0);
  FlushHeldFrontMatter();
}

void CmdHyphenation(int) { getBraceParam(); }

const std::optional<std::string>& PreambleDate() { return g_preambleDate; }

void ResetPreamble() {
  ResetLanguages();
  g_preambleLandscape = false;
  g_paperName = "letterpaper";
  g_koma = false;
  g_komaDiv = 0;
  g_komaBcor = 0;
  g_title_written = false;
  g_class_kin = false;
  g_class_ams = false;
  g_class_holds_front = false;
  g_class_dated = true;
  g_geometryMargins.reset();
  g_geometryKeys = GeometryKeys();
  g_preambleTitle.reset();
  g_preambleAuthor.reset();
  g_pdfTitle.reset();
  g_pdfAuthor.reset();
  g_pdfSubject.reset();
  g_pdfKeywords.reset();
  g_preambleDate.reset();
  g_titleInfo = TitleInfo();
  g_title_block_ahead = false;
  g_held_front.clear();
  g_title_details.clear();
  g_title_notes.clear();
  ResetRunningHeads();
}
