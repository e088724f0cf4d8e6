// Figures of a real paper open in LibreOffice as pictures of the size LaTeX gives
// them, each with its numbered caption, and \ref finds their numbers. LaTeX itself
// measures every picture (its log), and LibreOffice's own flat document gives the
// frames it made of our RTF. The same for figures and picture environments typeset
// whole by LaTeX through inkcast (-F).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/graphics/";

struct Size {
  double width = 0, height = 0;  // points (1/72.27 inch)
};

// "1.389in", "3.5cm", "12pt": in points.
double LengthInPoints(const std::string& text) {
  char* end = nullptr;
  double v = strtod(text.c_str(), &end);
  std::string unit(end);
  if (unit == "in") return v * 72.27;
  if (unit == "cm") return v * 72.27 / 2.54;
  if (unit == "mm") return v * 72.27 / 25.4;
  if (unit == "pt") return v * 72.27 / 72;
  ADD_FAILURE() << "unknown unit in " << text;
  return 0;
}

std::string Attribute(const std::string& tag, const std::string& name) {
  size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  at += name.size() + 3;
  return tag.substr(at, tag.find('"', at) - at);
}

// What the body of a flat ODT holds, in order: a frame (with its size) or the text of
// a paragraph, white space squeezed; the frames of a paragraph come before its text.
struct Item {
  bool frame = false;
  Size size;
  std::string text;
};

std::string Squeeze(const std::string& xml) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < xml.size(); i++) {
    unsigned char c = static_cast<unsigned char>(xml[i]);
    unsigned char c1 = i + 1 < xml.size() ? static_cast<unsigned char>(xml[i + 1]) : 0;
    unsigned char c2 = i + 2 < xml.size() ? static_cast<unsigned char>(xml[i + 2]) : 0;
    bool space = c == ' ' || c == '\n' || c == '\t';
    if (c == '<') {
      size_t end = xml.find('>', i);
      std::string tag = xml.substr(i, end - i + 1);
      space = tag.rfind("<text:s/", 0) == 0 || tag.rfind("<text:s ", 0) == 0 || tag.rfind("<text:tab", 0) == 0 ||
              tag.rfind("<text:line-break", 0) == 0;
      i = end;
      if (!space) continue;
    } else if (c == 0xC2 && c1 == 0xA0) {  // a tie
      space = true;
      i += 1;
    } else if (c == 0xE2 && c1 == 0x80 && c2 <= 0x8A) {  // the sized spaces doubled blanks become
      space = true;
      i += 2;
    }
    if (space) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += static_cast<char>(c);
  }
  return out;
}

std::vector<Item> ReadBody(const std::string& fodt) {
  std::vector<Item> items;
  size_t at = fodt.find("<office:text");
  if (at == std::string::npos) return items;
  size_t end = fodt.find("</office:text>", at);
  while (true) {
    size_t p = fodt.find("<text:p", at);
    size_t h = fodt.find("<text:h", at);
    size_t next = std::min(p, h);
    if (next == std::string::npos || next >= end) break;
    size_t tag_end = fodt.find('>', next);
    if (fodt[tag_end - 1] == '/') {
      at = tag_end;
      continue;
    }
    std::string close = next == p ? "</text:p>" : "</text:h>";
    size_t stop = fodt.find(close, tag_end);
    std::string inner = fodt.substr(tag_end + 1, stop - tag_end - 1);
    // Frames first, then the paragraph's text without them.
    std::string text;
    size_t from = 0;
    for (size_t f = inner.find("<draw:frame"); f != std::string::npos; f = inner.find("<draw:frame", from)) {
      std::string tag = inner.substr(f, inner.find('>', f) - f + 1);
      Item frame;
      frame.frame = true;
      frame.size = {LengthInPoints(Attribute(tag, "svg:width")), LengthInPoints(Attribute(tag, "svg:height"))};
      items.push_back(frame);
      text += inner.substr(from, f - from);
      size_t frame_end = inner.find("</draw:frame>", f);
      from = frame_end == std::string::npos ? inner.size() : frame_end + 13;
    }
    text += inner.substr(from);
    Item para;
    para.text = Squeeze(text);
    if (!para.text.empty()) items.push_back(para);
    at = stop;
  }
  return items;
}

std::string Shown(const std::vector<Item>& items) {
  std::string s;
  for (const Item& i : items)
    s += i.frame ? "[frame " + std::to_string(i.size.width) + " x " + std::to_string(i.size.height) + " pt]\n"
                 : i.text + "\n";
  return s;
}

// The frames in order, and the paragraph that follows each.
struct Figure {
  Size size;
  std::string after;
};

std::vector<Figure> Figures(const std::vector<Item>& items) {
  std::vector<Figure> out;
  for (size_t i = 0; i < items.size(); i++)
    if (items[i].frame) out.push_back({items[i].size, i + 1 < items.size() ? items[i + 1].text : ""});
  return out;
}

void ExpectNear(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, want * 0.03) << what << ": " << got << "pt where " << want << "pt was expected";
}

// The log lines "PICTURE name width height" that the measuring wrapper writes.
std::vector<Size> MeasuredByLatex(const std::string& log) {
  std::vector<Size> sizes;
  for (size_t at = log.find("PICTURE "); at != std::string::npos; at = log.find("PICTURE ", at + 1)) {
    std::string line = log.substr(at, log.find('\n', at) - at);
    size_t w = line.rfind(' ');
    size_t name_end = line.rfind(' ', w - 1);
    sizes.push_back({strtod(line.c_str() + name_end + 1, nullptr), strtod(line.c_str() + w + 1, nullptr)});
  }
  return sizes;
}

TEST(Graphics, FiguresOpenInLibreOfficeAtTheSizeLatexGivesThem) {
  SKIP_OR_FAIL_WITHOUT(!FindProgram("pdflatex").empty(), "pdflatex");
  std::string dir = MakeTempDir("papyrine-figures-");
  WriteFile(dir + "/doc.tex", ReadFile(kFixtures + "figures.tex"));
  for (const char* f : {"plain.png", "photo.jpg", "box.eps", "plot.pdf"})
    WriteFile(dir + "/" + f, ReadFile(kFixtures + f));
  WriteFile(dir + "/wide.png", ReadFile(kFixtures + "dpi150.png"));
  // LaTeX typesets the document with every \includegraphics measured into its log;
  // its .aux gives the converter the figure numbers.
  WriteFile(dir + "/measure.tex",
            "\\AtBeginDocument{\\let\\PyrGraphics\\includegraphics\n"
            "\\renewcommand\\includegraphics[2][]{\\setbox0=\\hbox{\\PyrGraphics[#1]{#2}}%\n"
            "\\typeout{PICTURE #2 \\the\\wd0 \\space\\the\\ht0}\\box0}}\n"
            "\\input{doc}\n");
  RunResult tex = RunProgram({"pdflatex", "-interaction=batchmode", "-jobname=doc", "measure.tex"}, "", 120, dir);
  ASSERT_TRUE(tex.exited && tex.status == 0) << ReadFile(dir + "/doc.log");
  std::vector<Size> latex = MeasuredByLatex(ReadFile(dir + "/doc.log"));
  ASSERT_EQ(latex.size(), 5u) << ReadFile(dir + "/doc.log");
  // LaTeX's converted EPS must not pass for the EPS itself.
  std::filesystem::remove(dir + "/box-eps-converted-to.pdf");

  RunResult r = RunProgram({PAPYRINE_BIN, "doc.tex"}, "", 120, dir);
  ASSERT_TRUE(r.exited) << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("not included"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err;
  EXPECT_EQ(CheckRtf(ReadFile(dir + "/doc.rtf")), "");

  std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(dir + "/doc.rtf");
  SKIP_OR_FAIL_WITHOUT(fodt.has_value(), "LibreOffice");
  std::vector<Item> items = ReadBody(*fodt);
  std::vector<Figure> figures = Figures(items);
  const char* const captions[] = {"Figure 1: A PNG picture", "Figure 2: A JPEG photograph", "Figure 3: An EPS drawing",
                                  "Figure 4: A PDF plot", "Figure 5: A picture named without its extension"};
  ASSERT_EQ(figures.size(), std::size(captions)) << Shown(items);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].text, "Figures 1, 2, 3, 4 and 5 follow.") << Shown(items);
  for (size_t i = 0; i < figures.size(); i++) {
    EXPECT_EQ(figures[i].after, captions[i]) << Shown(items);
    ExpectNear(figures[i].size.width, latex[i].width, std::string(captions[i]) + ", width");
    ExpectNear(figures[i].size.height, latex[i].height, std::string(captions[i]) + ", height");
  }
  if (!HasFailure()) RemoveTree(dir);
}

// Figures typeset by LaTeX with -F and a picture environment: each one picture, at
// the size LaTeX gives it times the scale of such bitmaps (1.35 for a figure, 1.22
// for a picture), the figure's caption numbered below it; nothing is left in the
// temporary directory.
TEST(Graphics, LatexFiguresAndPicturesThroughInkcast) {
  for (const char* tool : {"latex", "dvips", "gs"}) SKIP_OR_FAIL_WITHOUT(!FindProgram(tool).empty(), tool);
  std::string dir = MakeTempDir("papyrine-inkcast-figures-");
  std::string tmp = dir + "/tmp";
  std::filesystem::create_directory(tmp);
  WriteFile(dir + "/box.eps", ReadFile(kFixtures + "box.eps"));
  WriteFile(dir + "/doc.tex",
            "\\documentclass{article}\n"
            "\\usepackage{graphicx}\n"
            "\\begin{document}\n"
            "Figure~\\ref{fig:box} shows a box.\n"
            "\\begin{figure}[h]\n"
            "\\centering\n"
            "\\includegraphics{box.eps}\n"
            "\\caption{The box}\\label{fig:box}\n"
            "\\end{figure}\n"
            "A frame drawn by LaTeX:\n"
            "\\setlength{\\unitlength}{1pt}\n"
            "\\begin{picture}(100,50)\n"
            "\\put(0,0){\\framebox(100,50){}}\n"
            "\\put(10,10){\\line(2,1){60}}\n"
            "\\end{picture}\n"
            "\n"
            "The end.\n"
            "\\end{document}\n");
  RunResult tex = RunProgram({"latex", "-interaction=batchmode", "doc.tex"}, "", 120, dir);
  ASSERT_TRUE(tex.exited && tex.status == 0) << ReadFile(dir + "/doc.log");

  RunResult r = RunProgram({PAPYRINE_BIN, "-F", "-T", tmp, "doc.tex"}, "", 300, dir);
  ASSERT_TRUE(r.exited) << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
  EXPECT_EQ(CheckRtf(ReadFile(dir + "/doc.rtf")), "");
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the fragments' files were left behind";

  std::optional<std::string> fodt = RtfToFlatOdtWithLibreOffice(dir + "/doc.rtf");
  SKIP_OR_FAIL_WITHOUT(fodt.has_value(), "LibreOffice");
  std::vector<Item> items = ReadBody(*fodt);
  std::vector<Figure> figures = Figures(items);
  ASSERT_EQ(figures.size(), 2u) << Shown(items);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].text, "Figure 1 shows a box.") << Shown(items);
  EXPECT_EQ(figures[0].after, "Figure 1: The box") << Shown(items);
  // The box's ink is its 144 bp less a stroke's width; the picture's frame is 100 pt
  // wide. Heights hold the margins inkcast keeps above and below a displayed bitmap.
  ExpectNear(figures[0].size.width, 142 * 72.27 / 72 * 1.35, "the figure's width");
  ExpectNear(figures[1].size.width, 100.4 * 1.22, "the picture's width");
  EXPECT_GT(figures[1].size.height, 50 * 1.22) << Shown(items);
  EXPECT_LT(figures[1].size.height, 60 * 1.22) << Shown(items);
  if (!HasFailure()) RemoveTree(dir);
}

}  // namespace
