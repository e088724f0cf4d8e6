// \includegraphics: the file found as graphicx finds it, its size options, and
// the formats RTF cannot carry turned into PNG (and PICT) by Ghostscript,
// ImageMagick or an SVG converter.

#include "graphics/graphics.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "base/dimension.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/util.h"
#include "defs/lengths.h"
#include "defs/packages.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "graphics/bitmapcache.h"
#include "graphics/latexbitmap.h"
#include "graphics/outside.h"
#include "input/parser.h"
#include "text/fonts.h"

namespace {

// Directories from \graphicspath, each stored with a closing slash because FindGraphicsFile joins
// directory and name without putting anything between them.
std::vector<std::string> graphics_path;
// The extensions of \DeclareGraphicsExtensions, tried before our own list.
std::vector<std::string> declared_extensions;

// The widths of the open minipages and sub-figures, innermost last: inside one,
// \linewidth and \textwidth are its width, as LaTeX sets them.
std::vector<long> box_widths;

// \epsscale's factor, as the text gave it.
std::string eps_scaling = "1.0";

// The order graphicx tries extensions in for a name given without one.
const char* const kExtensions[] = {".pdf", ".PDF", ".png", ".PNG", ".jpg",  ".JPG",  ".jpeg", ".JPEG", ".eps",
                                   ".EPS", ".ps",  ".PS",  ".gif", ".GIF",  ".tif",  ".TIF",  ".tiff", ".TIFF",
                                   ".emf", ".EMF", ".wmf", ".WMF", ".pict", ".PICT", ".svg",  ".SVG"};

// None stands for an extension that kKinds does not list. FindGraphicsFile then tries further
// extensions on the name, and EmbedGraphic refuses a file that still has this kind.
enum class Kind { None, Pict, Png, Gif, Emf, Wmf, Eps, Tiff, Jpeg, Pdf, Svg };

struct ExtensionKind {
  const char* extension;
  Kind kind;
};

// The extensions stand here in lower case and without their dot, the form in which ExtensionOf
// returns them; an entry written otherwise would not match.
const ExtensionKind kKinds[] = {
    {"pict", Kind::Pict}, {"pct", Kind::Pict}, {"png", Kind::Png},   {"gif", Kind::Gif},  {"emf", Kind::Emf},
    {"wmf", Kind::Wmf},   {"eps", Kind::Eps},  {"ps", Kind::Eps},    {"epsi", Kind::Eps}, {"tiff", Kind::Tiff},
    {"tif", Kind::Tiff},  {"jpg", Kind::Jpeg}, {"jpeg", Kind::Jpeg}, {"pdf", Kind::Pdf},  {"svg", Kind::Svg},
};

// The extension after the last full stop of the last path component, lower case.
std::string ExtensionOf(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  // A dot in a directory name is no extension: in "fig.d/plot" the last dot is at 3 and the slash
  // at 5, so the result is empty.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Also takes a bare extension: ".eps" has its dot at 0 and gives Eps, while "eps" has no dot and
// gives None. FindGraphicsFile uses this to test declared extensions.
Kind KindOf(const std::string& name) {
  std::string ext = ExtensionOf(name);
  for (const ExtensionKind& k : kKinds)
    if (ext == k.extension) return k.kind;
  return Kind::None;
}

// Nothing is put between the home directory and the name, so g_home_dir has to end in its own
// separator. An absolute name stays as it is, and without a home directory a relative name counts
// from the current directory.
std::string InHome(const std::string& name) {
  if (!name.empty() && name[0] == '/') return name;
  return g_home_dir ? *g_home_dir + name : name;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A setting outside 25 to 2400 is replaced by 300 rather than moved to the nearer limit.
// Ghostscript and the SVG converter both take their resolution from here.
int Resolution() { return g_dots_per_inch >= 25 && g_dots_per_inch <= 2400 ? g_dots_per_inch : 300; }

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\n");
  return s.substr(b, e - b + 1);
}

// A bounding box in PostScript points, whole points outward.
struct BoundingBox {
  long llx = 0, lly = 0, urx = 0, ury = 0;
};

// Ghostscript's arguments to render PostScript or PDF to the PNG target. PostScript
// that does not say it is EPS (which Ghostscript crops to its box and ends with a page
// of its own) is run inside a page of its bounding box with showpage made harmless and
// one showpage after it, so that a file without one still gives its page.
std::vector<std::string> GhostscriptArguments(const std::string& source, bool eps, int page, const std::string& target,
                                              const std::optional<BoundingBox>& unmarked_box = std::nullopt);

std::vector<std::string> GhostscriptArguments(const std::string& source, bool eps, int page, const std::string& target,
                                              const std::optional<BoundingBox>& unmarked_box) {
  std::vector<std::string> argv = {"gs",
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-sDEVICE=png16m",
                                   "-r" + std::to_string(Resolution()),
                                   "-dTextAlphaBits=4",
                                   "-dGraphicsAlphaBits=4"};
  if (eps && unmarked_box) {
    const BoundingBox& b = *unmarked_box;
    argv.push_back("-dDEVICEWIDTHPOINTS=" + std::to_string(b.urx - b.llx));
    argv.push_back("-dDEVICEHEIGHTPOINTS=" + std::to_string(b.ury - b.lly));
    argv.push_back("-dFIXEDMEDIA");
  } else if (eps) {
    argv.push_back("-dEPSCrop");
  } else {
    argv.push_back("-dFirstPage=" + std::to_string(page));
    argv.push_back("-dLastPage=" + std::to_string(page));
    argv.push_back("-dUseCropBox");
  }
  argv.push_back(GsOutputFile(target));
  if (eps && unmarked_box) {
    argv.push_back("-c");
    argv.push_back(FormatString("%ld %ld translate /showpage {} def", -unmarked_box->llx, -unmarked_box->lly));
    argv.push_back("-f");
    argv.push_back(FileArgument(source));
    argv.push_back("-c");
    argv.push_back("systemdict /showpage get exec");
  } else {
    argv.push_back(FileArgument(source));
  }
  return argv;
}

// ImageMagick's convert from one format to another, as a step; the formats are named
// before the file names, so that nothing in a name is taken for a format.
PictureStep ConvertStep(const std::string& from_format, const std::string& source, const std::string& to_format,
                        const std::string& target, const std::string& what) {
  std::vector<std::string> argv = {"convert", FileArgument(source, from_format + ":") + "[0]"};
  // Without the time of the conversion in it, the same document gives the same RTF.
  if (to_format == "png") {
    argv.push_back("-define");
    argv.push_back("png:exclude-chunks=date,time");
  }
  argv.push_back(FileArgument(target, to_format + ":"));
  PictureStep step;
  step.job = OutsideJob{argv, OutsideTimeLimit(), what, -1, ""};
  step.target = target;
  step.png = to_format == "png";
  return step;
}

// The step that turns a PNG by the angle the options ask for. ImageMagick turns
// clockwise, LaTeX counter-clockwise.
PictureStep TurnStep(const std::string& png, const std::string& target, int angle, const std::string& what) {
  std::vector<std::string> argv = {"convert",
                                   FileArgument(png, "png:"),
                                   "-rotate",
                                   std::to_string(360 - angle),
                                   "-define",
                                   "png:exclude-chunks=date,time",
                                   FileArgument(target, "png:")};
  PictureStep step;
  step.job = OutsideJob{argv, OutsideTimeLimit(), what, -1, ""};
  step.target = target;
  step.failed_warning = FormatString("ImageMagick's convert could not turn <%s> --- not included", what.c_str());
  return step;
}

// The size of a turned picture: the sizes given before the angle go with the other side.
PictureSize TurnedSize(const PictureSize& size) {
  PictureSize turned = size;
  turned.angle = 0;
  if (size.angle % 180 != 0) {
    // The natural size given in the options is the upright picture's.
    std::swap(turned.natural_width, turned.natural_height);
    if (size.sized_before_angle) std::swap(turned.width, turned.height);
  }
  return turned;
}

// Ends a conversion in the PNG of its last step, turned first when the options ask for
// an angle; natural_dpi (when not 0) is the resolution it was made at.
void EndInPng(PictureConversion* c, const std::string& prefix, int angle, const std::string& what,
              double natural_dpi = 0) {
  if (angle != 0) c->steps.push_back(TurnStep(c->steps.back().target, prefix + "-turned.png", angle, what));
  std::string png = c->steps.back().target;
  c->text = [png, natural_dpi](int, const PictureSize& size) {
    PictureSize shown = size.angle != 0 ? TurnedSize(size) : size;
    if (natural_dpi > 0) shown.natural_dpi = natural_dpi;
    return PngPictureText(png, 1.0, &shown);
  };
}

// The digests of the pictures' files, kept for the run while a file keeps its size and
// time, so that a picture shown ten thousand times is read to the end once.
struct KnownDigest {
  off_t size = 0;
  struct timespec changed = {};
  std::string digest;
};
std::map<std::string, KnownDigest> known_digests;

std::string ContentDigest(const std::string& path, const std::optional<std::string>& bytes = std::nullopt) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "";
  auto known = known_digests.find(path);
  if (known != known_digests.end() && known->second.size == st.st_size &&
      known->second.changed.tv_sec == st.st_mtim.tv_sec && known->second.changed.tv_nsec == st.st_mtim.tv_nsec)
    return known->second.digest;
  std::string digest = Sha256Hex(bytes ? *bytes : ReadPictureFile(path).value_or(""));
  known_digests[path] = {st.st_size, st.st_mtim, digest};
  return digest;
}

// What a converted picture depends on: how it is converted, the file by its absolute
// path, and its content.
std::string ConversionKey(const std::string& how, const std::string& source,
                          const std::optional<std::string>& bytes = std::nullopt) {
  // One file by any name: "./a.pdf", "dir/../a.pdf" and a link to it.
  std::string path = source;
  if (char* real = realpath(source.c_str(), nullptr)) {
    path = real;
    free(real);
  }
  return how + FormatString(" %d\n", Resolution()) + path + "\n" + ContentDigest(source, bytes);
}

// Shows a picture that outside programs convert: when the output is finished, with the
// others at once, or now when the output cannot be rewritten.
void ShowConverted(const std::string& key, const std::function<PictureConversion(const std::string&)>& make,
                   const PictureSize* size) {
  PictureSize asked = size ? *size : PictureSize();
  if (DeferPicture(key, make, asked)) return;
  std::optional<std::string> base = MakeTempFile("pyr_", "");
  if (!base) return;
  TempFile base_file(*base);
  PictureConversion c = make(*base);
  std::vector<TempFile> files;
  for (const PictureStep& step : c.steps) files.emplace_back(step.target);
  int made = RunPictureSteps({&c.steps}, 1)[0];
  if (made < 0) return;
  std::string text = c.text(made, asked);
  WriteRtfText(text.data(), text.size());
}

// The PostScript of an EPS file (a DOS EPS file carries it in a section), and
// its bounding box; false after a warning when it has none.
bool ReadEps(const std::string& path, const std::string& bytes, std::string* postscript, BoundingBox* box) {
  *postscript = bytes;
  if (bytes.size() >= 30 && static_cast<unsigned char>(bytes[0]) == 0xC5 &&
      static_cast<unsigned char>(bytes[1]) == 0xD0 && static_cast<unsigned char>(bytes[2]) == 0xD3 &&
      static_cast<unsigned char>(bytes[3]) == 0xC6) {
    auto le32 = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
      return v;
    };
    uint32_t start = le32(4), length = le32(8);
    if (start > bytes.size() || length > bytes.size() - start) {
      diagnostics(1, "EPS file <%s> is damaged (its PostScript section lies outside it) --- not included",
                  path.c_str());
      return false;
    }
    *postscript = bytes.substr(start, length);
  }
  if (postscript->compare(0, 2, "%!") != 0) {
    diagnostics(1, "Graphics file <%s> is not a PostScript file --- not included", path.c_str());
    return false;
  }
  size_t at = 0;
  for (;;) {
    at = postscript->find("%%BoundingBox:", at);
    if (at == std::string::npos) break;
    double llx, lly, urx, ury;
    if (sscanf(postscript->c_str() + at + 14, "%lf %lf %lf %lf", &llx, &lly, &urx, &ury) == 4 && urx > llx &&
        ury > lly && std::fabs(llx) < 1e6 && std::fabs(lly) < 1e6 && std::fabs(urx) < 1e6 && std::fabs(ury) < 1e6) {
      *box = {static_cast<long>(std::floor(llx)), static_cast<long>(std::floor(lly)), static_cast<long>(std::ceil(urx)),
              static_cast<long>(std::ceil(ury))};
      return true;
    }
    at += 14;  // "(atend)": the real one follows
  }
  diagnostics(1, "EPS file <%s> has no bounding box --- not included", path.c_str());
  return false;
}

// Writes the high byte first, as PICT wants it. Bits above the lowest 16 are dropped, so a length
// has to fit; the limit of 32000 in eps_to_pict sees to that for the PostScript.
void PutBig16(std::string* out, unsigned v) {
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
  out->push_back(static_cast<char>(v & 0xFF));
}

// A picture comment: opcode, kind, and the length when there is one.
void PicComment(std::string* out, unsigned kind, unsigned length) {
  PutBig16(out, length ? 0x00A1 : 0x00A0);
  PutBig16(out, kind);
  if (length) PutBig16(out, length);
}

}  // namespace

// Puts the PostScript into the bitmap's PICT: comment 190 goes in after the first 552 bytes, then
// the rest of the bitmap, then the PostScript in comment 192, then comment 191. The bitmap's last
// two bytes are left out and 0x00FF is written after the comments, so that they stay inside the
// picture. The bitmap must have at least 554 bytes, or the lengths computed here go wrong.
std::string PostScriptPict(const std::string& bitmap, const std::string& postscript) {
  std::string pict = bitmap.substr(0, 552);
  PicComment(&pict, 190, 0);
  pict += bitmap.substr(552, bitmap.size() - 552 - 2);
  // Rounds up to an even length: 7 becomes 8 and 8 stays 8. The comment's length field counts the
  // space that is added below for an odd size, so that a reader finds the next opcode where it
  // expects it.
  size_t even = (postscript.size() + 1) & ~static_cast<size_t>(1);
  PicComment(&pict, 192, static_cast<unsigned>(even));
  pict += postscript;
  if (postscript.size() % 2) pict.push_back(' ');
  PicComment(&pict, 191, 0);
  PutBig16(&pict, 0x00FF);
  return pict;
}

namespace {

// The picture of an EPS file: Ghostscript's PNG, and when ImageMagick is there, a PICT
// of that bitmap with the PostScript itself inside for readers that print it. A turned
// picture is the PNG alone: the PICT's PostScript would not turn with it.
void ShowEps(const std::string& name, const PictureSize* size) {
  diagnostics(2, "eps_to_pict filename = <%s>", name.c_str());
  std::string source = InHome(name);
  std::optional<std::string> bytes = ReadPictureFile(source);
  if (!bytes) {
    diagnostics(1, "Cannot open graphics file <%s> --- not included", source.c_str());
    return;
  }
  std::string postscript;
  BoundingBox box;
  if (!ReadEps(source, *bytes, &postscript, &box)) return;
  // Ghostscript knows a file for EPS by the first line of its PostScript.
  std::string first_line = postscript.substr(0, postscript.find_first_of("\r\n"));
  std::optional<BoundingBox> unmarked;
  if (first_line.find("EPSF") == std::string::npos) unmarked = box;
  int angle = size ? size->angle : 0;
  bool with_pict = angle == 0 && ProgramOnPath("convert");
  if (with_pict && postscript.size() > 32000)
    diagnostics(1, "EPS file >32K ... using bitmap only");
  else if (with_pict)
    diagnostics(2, "eps size is 0x%X bytes", static_cast<unsigned>(postscript.size()));
  if (!with_pict || postscript.size() > 32000) postscript.clear();
  auto make = [&](const std::string& prefix) {
    PictureConversion c;
    PictureStep gs;
    gs.target = prefix + ".png";
    gs.job = OutsideJob{GhostscriptArguments(source, true, 1, gs.target, unmarked), OutsideTimeLimit(), source, -1, ""};
    gs.failed_warning = FormatString("Ghostscript made no picture of <%s> --- not included", source.c_str());
    c.steps.push_back(gs);
    if (!with_pict) {
      EndInPng(&c, prefix, angle, source);
      return c;
    }
    PictureStep pict = ConvertStep("png", gs.target, "pict", prefix + "a.pict", gs.target);
    pict.needed = false;
    c.steps.push_back(pict);
    std::string png = gs.target, bitmap = pict.target;
    c.text = [png, bitmap, postscript](int made, const PictureSize& size) {
      std::optional<std::string> pict_bytes = made >= 2 ? ReadPictureFile(bitmap) : std::nullopt;
      if (!pict_bytes || pict_bytes->size() < 556) return PngPictureText(png, 1.0, &size);
      if (!postscript.empty()) pict_bytes = PostScriptPict(*pict_bytes, postscript);
      return PictWithPngText(*pict_bytes, bitmap, png, &size, true);
    };
    return c;
  };
  ShowConverted(ConversionKey(FormatString("eps %d", angle), source, bytes), make, size);
}

// GIF and TIFF (and a JPEG to be turned) through ImageMagick to a PNG.
void ShowConvertedToPng(const std::string& format, const std::string& name, const PictureSize* size) {
  diagnostics(2, "filename = <%s>", name.c_str());
  std::string source = InHome(name);
  if (!IsFile(source)) {
    diagnostics(1, "Cannot open graphics file <%s> --- not included", source.c_str());
    return;
  }
  int angle = size ? size->angle : 0;
  auto make = [&](const std::string& prefix) {
    PictureConversion c;
    PictureStep step = ConvertStep(format, source, "png", prefix + ".png", source);
    step.failed_warning = FormatString("ImageMagick's convert made no PNG of <%s> --- not included", source.c_str());
    c.steps.push_back(step);
    EndInPng(&c, prefix, angle, source);
    return c;
  };
  ShowConverted(ConversionKey(FormatString("%s %d", format.c_str(), angle), source), make, size);
}

// A picture's length is at least a twip and at most twenty feet.
std::optional<long> Acceptable(long long twips) {
  if (twips < 1 || twips > 20LL * 1440 * 12) return std::nullopt;
  return static_cast<long>(twips);
}

}  // namespace

void ResetGraphics() {
  ResetPictureBoxes();
  ResetLatexBitmaps();
  known_digests.clear();
  graphics_path.clear();
  declared_extensions.clear();
  box_widths.clear();
  eps_scaling = "1.0";
}

// Pushes a width even when the text cannot be read, because CloseBoxWidth removes one entry for
// each box closed. The fallback is the enclosing box, then the column: a text width of 9000 with a
// column gap of 200 gives 4400 in two columns. The width is read before the push, so 0.5\linewidth
// inside a box of 4000 means 2000.
void OpenBoxWidth(const std::string& width) {
  std::optional<long> twips = ParseGraphicsLength(width);
  if (!twips) twips = box_widths.empty() ? std::optional<long>() : box_widths.back();
  if (!twips) {
    long line = getLength("textwidth");
    twips = twocolumn ? (line - getLength("columnsep")) / 2 : line;
  }
  box_widths.push_back(*twips);
}

void CloseBoxWidth() {
  if (!box_widths.empty()) box_widths.pop_back();
}

std::optional<long> ParseGraphicsLength(const std::string& text) {
  std::string s = Trim(text);
  size_t i = 0;
  int sign = 1;
  while (i < s.size() && (s[i] == '-' || s[i] == '+' || s[i] == ' ')) {
    if (s[i] == '-') sign = -sign;
    i++;
  }
  size_t start = i;
  while (i < s.size() && (isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == ',')) i++;
  // A bare length is one of it.
  long long number = 1 << 16;
  if (i > start) {
    size_t used = 0;
    std::optional<long long> scaled = ReadScaled(std::string_view(s).substr(start, i - start), &used);
    if (!scaled || used != i - start) return std::nullopt;
    number = *scaled;
  }
  std::string unit = Trim(s.substr(i));
  long long twips = 0;
  if (!unit.empty() && unit[0] == '\\') {
    std::string length = unit.substr(1);
    bool in_box = !box_widths.empty();
    if (in_box && (length == "linewidth" || length == "columnwidth" || length == "hsize" || length == "textwidth")) {
      twips = box_widths.back();
    } else if (length == "linewidth" || length == "columnwidth" || length == "hsize") {
      twips = getLength("textwidth");
      if (twocolumn) twips = (twips - getLength("columnsep")) / 2;
    } else if (length == "paperwidth") {
      twips = getLength("pagewidth");
    } else if (length == "paperheight") {
      twips = getLength("pageheight");
    } else if (length == "textwidth" || length == "textheight" || length == "columnsep" || length == "parindent" ||
               length == "baselineskip") {
      twips = getLength(length);
    } else {
      return std::nullopt;
    }
  } else {
    for (char& c : unit) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // A pixel is pdfTeX's default, a big point.
    if (unit == "px") unit = "bp";
    std::optional<long long> value = i == start ? std::nullopt : UnitTwips(number, unit, CurrentFontSize());
    if (!value) return std::nullopt;
    return Acceptable(sign * *value);
  }
  return Acceptable(sign * ScaleTwips(number, twips));
}

PictureSize ParseGraphicsOptions(const std::string& options) {
  PictureSize size;
  // Items are taken from left to right, so a repeated key replaces the earlier value. A value that
  // cannot be used is reported and leaves what was set before; unknown keys are passed over
  // without a message.
  for (const std::string& piece : SplitAt(options, ',')) {
    std::string item = Trim(piece);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    // For an item without '=' this takes the whole of it as the key, which is how a bare
    // keepaspectratio is recognised.
    std::string key = Trim(item.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : Trim(item.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
      value = Trim(value.substr(1, value.size() - 2));
    if (key == "width" || key == "height" || key == "totalheight") {
      std::optional<long> twips = ParseGraphicsLength(value);
      if (!twips) {
        diagnostics(1, "Cannot use %s=%s for a picture --- ignored", key.c_str(), value.c_str());
        continue;
      }
      (key == "width" ? size.width : size.height) = *twips;
    } else if (key == "scale") {
      char* end = nullptr;
      double s = strtod(value.c_str(), &end);
      if (end == value.c_str() || *end != '\0' || !(s > 0.001) || s > 1000) {
        diagnostics(1, "Cannot use scale=%s for a picture --- ignored", value.c_str());
        continue;
      }
      size.scale = s;
    } else if (key == "bb") {
      // The corners in big points, or as lengths: the box LaTeX takes for the picture.
      std::vector<std::string> corners;
      for (const std::string& c : SplitAt(value, ' '))
        if (!Trim(c).empty()) corners.push_back(Trim(c));
      double v[4];
      bool ok = corners.size() == 4;
      for (size_t i = 0; ok && i < 4; i++) {
        char* end = nullptr;
        v[i] = strtod(corners[i].c_str(), &end);
        // A plain number is in big points already. With a unit behind it the corner is read as a
        // length and divided by 20: 1in is 1440 twips and gives 72.
        if (*end != '\0') {
          std::optional<long> twips = ParseGraphicsLength(corners[i]);
          ok = twips.has_value() && end != corners[i].c_str();
          if (ok) v[i] = *twips / 20.0;
        } else {
          ok = end != corners[i].c_str();
        }
      }
      // The smallest side, 0.05 big points, is one twip, so neither natural side is rounded to
      // zero. Only the differences count: "10 10 210 110" gives 4000 by 2000 twips.
      if (!ok || !(v[2] - v[0] >= 0.05) || !(v[3] - v[1] >= 0.05) || v[2] - v[0] > 20000 || v[3] - v[1] > 20000) {
        diagnostics(1, "Cannot use bb=%s for a picture --- ignored", value.c_str());
        continue;
      }
      size.natural_width = std::lround((v[2] - v[0]) * 20);
      size.natural_height = std::lround((v[3] - v[1]) * 20);
    } else if (key == "natwidth" || key == "natheight") {
      std::optional<long> twips = ParseGraphicsLength(value);
      if (!twips) {
        diagnostics(1, "Cannot use %s=%s for a picture --- ignored", key.c_str(), value.c_str());
        continue;
      }
      (key == "natwidth" ? size.natural_width : size.natural_height) = *twips;
    } else if (key == "page") {
      char* end = nullptr;
      long page = strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || page < 1 || page > 100000) {
        diagnostics(1, "Cannot use page=%s for a picture --- ignored", value.c_str());
        continue;
      }
      size.page = static_cast<int>(page);
    } else if (key == "keepaspectratio") {
      size.keepaspectratio = value.empty() || value == "true";
    } else if (key == "angle") {
      char* end = nullptr;
      double a = strtod(value.c_str(), &end);
      long whole = std::lround(a);
      if (end == value.c_str() || *end != '\0' || a != static_cast<double>(whole) || whole % 90 != 0) {
        diagnostics(1, "Pictures are turned only by multiples of 90 degrees (angle=%s) --- ignored", value.c_str());
        continue;
      }
      // Brings the angle into 0 to 270, since % keeps the sign of a negative number: -90 becomes
      // 270, and 450 becomes 90.
      size.angle = static_cast<int>(((whole % 360) + 360) % 360);
      // Only a width or height read before this item counts, so the order of the options matters
      // here. EmbedPng needs this to know which side a size belongs to after a quarter turn.
      size.sized_before_angle = size.width > 0 || size.height > 0;
    }
  }
  return size;
}

// Returns the name relative to the home directory, so whoever opens the file has to apply InHome
// again. The empty first entry makes the home directory win over the \graphicspath ones, which an
// absolute name does not use.
std::optional<std::string> FindGraphicsFile(const std::string& name) {
  std::vector<std::string> dirs = {""};
  if (name.empty() || name[0] != '/') dirs.insert(dirs.end(), graphics_path.begin(), graphics_path.end());
  // As graphicx looks: each extension in turn, and for each the directories.
  std::vector<std::string> extensions;
  // A name whose extension is known is tried only as it stands. "fig.v2" has an unknown one, so
  // "fig.v2.pdf" and the others are tried first.
  if (KindOf(name) == Kind::None) {
    // Declared extensions of an unknown kind are left out, because EmbedGraphic could not use a
    // file found through them.
    for (const std::string& ext : declared_extensions)
      if (KindOf(ext) != Kind::None) extensions.push_back(ext);
    extensions.insert(extensions.end(), std::begin(kExtensions), std::end(kExtensions));
  }
  // Last the name as it stands: a known extension, or a file without one.
  extensions.push_back("");
  for (const std::string& ext : extensions)
    for (const std::string& dir : dirs)
      if (IsFile(InHome(dir + name + ext))) return dir + name + ext;
  return std::nullopt;
}

void PutEpsFile(const std::string& name, const PictureSize* size) {
  diagnostics(2, "PutEpsFile filename = <%s>", name.c_str());
  ShowEps(name, size);
}

void PutPdfFile(const std::string& name, const PictureSize* size) {
  diagnostics(2, "PutPdfFile filename = <%s>", name.c_str());
  std::string source = InHome(name);
  std::optional<std::string> bytes = ReadPictureFile(source);
  if (!bytes) {
    diagnostics(1, "Cannot open graphics file <%s> --- not included", source.c_str());
    return;
  }
  if (bytes->substr(0, 1024).find("%PDF-") == std::string::npos) {
    diagnostics(1, "Graphics file <%s> is not a PDF file --- not included", source.c_str());
    return;
  }
  int page = size ? size->page : 1;
  int angle = size ? size->angle : 0;
  auto make = [&](const std::string& prefix) {
    PictureConversion c;
    PictureStep gs;
    gs.target = prefix + ".png";
    gs.job = OutsideJob{GhostscriptArguments(source, false, page, gs.target), OutsideTimeLimit(), source, -1, ""};
    gs.failed_warning = FormatString("Ghostscript made no picture of <%s> --- not included", source.c_str());
    c.steps.push_back(gs);
    EndInPng(&c, prefix, angle, source);
    return c;
  };
  ShowConverted(ConversionKey(FormatString("pdf %d %d", page, angle), source, bytes), make, size);
}

void PutSvgFile(const std::string& name, const PictureSize* size) {
  diagnostics(2, "PutSvgFile filename = <%s>", name.c_str());
  std::string source = InHome(name);
  if (!IsFile(source)) {
    diagnostics(1, "Cannot open graphics file <%s> --- not included", source.c_str());
    return;
  }
  if (!ProgramOnPath("rsvg-convert")) {
    diagnostics(1, "No SVG converter (rsvg-convert) is installed --- <%s> not included", source.c_str());
    return;
  }
  int dpi = Resolution();
  int angle = size ? size->angle : 0;
  auto make = [&](const std::string& prefix) {
    PictureConversion c;
    PictureStep step;
    step.target = prefix + ".png";
    // An SVG pixel is a 96th of an inch; the zoom renders it at our resolution.
    std::string zoom = FormatString("%.4f", dpi / 96.0);
    std::vector<std::string> argv = {"rsvg-convert", "-f", "png", "-z", zoom, "-o", FileArgument(step.target)};
    argv.push_back(FileArgument(source));
    step.job = OutsideJob{argv, OutsideTimeLimit(), source, -1, ""};
    step.failed_warning = FormatString("rsvg-convert made no picture of <%s> --- not included", source.c_str());
    c.steps.push_back(step);
    EndInPng(&c, prefix, angle, source, dpi);
    return c;
  };
  ShowConverted(ConversionKey(FormatString("svg %d", angle), source), make, size);
}

void PutGifFile(const std::string& name, const PictureSize* size) { ShowConvertedToPng("gif", name, size); }
void PutTiffFile(const std::string& name, const PictureSize* size) { ShowConvertedToPng("tiff", name, size); }

namespace {

// A PICT of the document's, with a PNG rendition beside it when ImageMagick can
// make one.
void PutPictWithRendition(const std::string& name, const PictureSize* size) {
  std::string source = InHome(name);
  std::optional<std::string> bytes = IsFile(source) ? ReadPictureFile(source) : std::nullopt;
  if (!bytes || !ProgramOnPath("convert")) {
    PutPictFile(name, false, size);
    return;
  }
  // Its traces and checks come where it stands, as when it is written there.
  if (!CheckPictFile(*bytes, source)) return;
  auto make = [&](const std::string& prefix) {
    PictureConversion c;
    PictureStep step = ConvertStep("pict", source, "png", prefix + ".png", source);
    step.needed = false;
    c.steps.push_back(step);
    std::string png = step.target;
    c.text = [source, png](int made, const PictureSize& size) {
      std::optional<std::string> pict = ReadPictureFile(source);
      if (!pict) {
        diagnostics(1, "Cannot open graphics file <%s> --- not included", source.c_str());
        return std::string();
      }
      return PictWithPngText(*pict, source, made >= 1 ? std::optional<std::string>(png) : std::nullopt, &size, false);
    };
    return c;
  };
  ShowConverted(ConversionKey("pict", source, bytes), make, size);
}

// A PNG as it is, or turned first by ImageMagick when the options ask for an angle.
void ShowPng(const std::string& name, const PictureSize* size) {
  if (!size || size->angle == 0) {
    PutPngFile(name, 1.0, false, size);
    return;
  }
  std::string source = InHome(name);
  auto make = [&](const std::string& prefix) {
    PictureConversion c;
    c.steps.push_back(TurnStep(source, prefix + ".png", size->angle, source));
    EndInPng(&c, prefix, 0, source);
    return c;
  };
  ShowConverted(ConversionKey(FormatString("png %d", size->angle), source), make, size);
}

void EmbedGraphic(const std::string& written, const PictureSize* size) {
  std::string name = Trim(written);
  if (name.empty()) {
    diagnostics(1, "A graphics command without a file name --- ignored");
    return;
  }
  std::optional<std::string> found = FindGraphicsFile(name);
  if (!found) {
    diagnostics(1, "Graphics file <%s> not found --- not included", name.c_str());
    return;
  }
  Kind kind = KindOf(*found);
  if (kind == Kind::None) {
    diagnostics(1, "Conversion of '%s' not supported", found->c_str());
    return;
  }
  if (g_TeX_mode == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  PictureSize as_png;
  if (size && size->angle != 0) {
    if (kind == Kind::Emf || kind == Kind::Wmf || kind == Kind::Pict) {
      diagnostics(1, "Metafiles and PICT pictures are not turned (angle=%d): <%s> is shown upright", size->angle,
                  found->c_str());
      as_png = *size;
      as_png.angle = 0;
      size = &as_png;
    } else if (kind == Kind::Jpeg) {
      // A JPEG is turned into a PNG.
      ShowConvertedToPng("jpeg", *found, size);
      return;
    }
  }
  switch (kind) {
    case Kind::Pict: PutPictWithRendition(*found, size); break;
    case Kind::Png: ShowPng(*found, size); break;
    case Kind::Gif: PutGifFile(*found, size); break;
    case Kind::Emf: PutEmfFile(*found, false, size); break;
    case Kind::Wmf: PutWmfFile(*found, size); break;
    case Kind::Eps: PutEpsFile(*found, size); break;
    case Kind::Tiff: PutTiffFile(*found, size); break;
    case Kind::Jpeg: PutJpegFile(*found, size); break;
    case Kind::Pdf: PutPdfFile(*found, size); break;
    case Kind::Svg: PutSvgFile(*found, size); break;
    case Kind::None: break;
  }
}

// psfig's and epsfig's key=value list: the file and the size.
void PsfigGraphic() {
  // Takes the file name out of the list and joins the other items again for ParseGraphicsOptions:
  // "file=a.eps,width=5cm" gives the file a.eps and the options "width=5cm,". The comma left at
  // the end does no harm, as empty items are skipped there.
  std::string args = getBraceParam();
  std::string file;
  std::string options;
  for (const std::string& piece : SplitAt(args, ',')) {
    std::string item = Trim(piece);
    size_t eq = item.find('=');
    std::string key = Trim(item.substr(0, eq));
    if ((key == "figure" || key == "file") && eq != std::string::npos)
      file = Trim(item.substr(eq + 1));
    else
      options += item + ",";
  }
  PictureSize size = ParseGraphicsOptions(options);
  EmbedGraphic(file, &size);
}

}  // namespace

void CmdGraphics(int code) {
  if (code == GRAPHICS_PSFIG) {
    PsfigGraphic();
    return;
  }
  if (code == GRAPHICS_PLOTONE || code == GRAPHICS_PLOTTWO) {
    char* end = nullptr;
    double factor = strtod(eps_scaling.c_str(), &end);
    if (end == eps_scaling.c_str() || !(factor > 0) || factor > 100) factor = 1.0;
    char width[64];
    snprintf(width, sizeof width, "width=%.4f\\linewidth", factor * (code == GRAPHICS_PLOTONE ? 0.85 : 0.425));
    int count = code == GRAPHICS_PLOTONE ? 1 : 2;
    for (int i = 0; i < count; i++) {
      std::string name = getBraceParam();
      if (name.find('\\') != std::string::npos) name = Trim(ExpandUserCommands(name, ""));
      PictureSize size = ParseGraphicsOptions(width);
      EmbedGraphic(name, &size);
      if (i + 1 < count) fprintRTF(" ");
    }
    return;
  }
  std::optional<std::string> first = getBracketParam();
  std::optional<std::string> second = code == GRAPHICS_INCLUDE ? getBracketParam() : std::nullopt;
  std::string name = getBraceParam();
  // A file named by a macro (a class's \@illustration, set by its \illustration) is
  // the macro's text at this point.
  if (name.find('\\') != std::string::npos) name = Trim(ExpandUserCommands(name, ""));
  PictureSize size;
  // Two bracketed arguments are the old form's bounding box corners.
  if (code == GRAPHICS_INCLUDE && first && !second) size = ParseGraphicsOptions(*first);
  EmbedGraphic(name, &size);
}

void CmdGraphicsPath(int) {
  std::string arg = getBraceParam();
  graphics_path.clear();
  size_t i = 0;
  // "{img}{../fig/}" gives "img/" and "../fig/". Text between the groups is skipped, and a group
  // without its closing brace ends the list.
  while ((i = arg.find('{', i)) != std::string::npos) {
    size_t close = arg.find('}', i + 1);
    if (close == std::string::npos) break;
    std::string dir = Trim(arg.substr(i + 1, close - i - 1));
    if (!dir.empty()) {
      if (dir.back() != '/') dir.push_back('/');
      graphics_path.push_back(dir);
    }
    i = close + 1;
  }
}

void CmdEpsScale(int) { eps_scaling = Trim(getBraceParam()); }

void CmdGraphicsExtensions(int) {
  declared_extensions.clear();
  for (const std::string& piece : SplitAt(getBraceParam(), ',')) {
    std::string ext = Trim(piece);
    // The dot is part of the extension: ".png" is kept and later tried, while "png" is stored here
    // but passed over by FindGraphicsFile.
    if (!ext.empty()) declared_extensions.push_back(ext);
  }
}

void CmdPicture(int code) {
  // The work is all done at \begin. The call for \end, which comes without ON, finds nothing left
  // to do.
  if (!(code & ON)) return;
  std::string text = getTexUntil("\\end{picture}", true);
  if (g_TeX_mode == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  WriteLatexAsBitmap("\\begin{picture}", text, "\\end{picture}");
  // getTexUntil has already taken the end marker from the input, so it is converted here to close
  // what the \begin opened.
  ConvertString("\\end{picture}");
}
