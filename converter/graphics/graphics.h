#pragma once
// \includegraphics and its relatives: finding the file, the size options, and
// the conversions by outside programs of what RTF cannot carry.

#include <optional>
#include <string>

#include "graphics/pictures.h"

// Codes of CmdGraphics: \includegraphics, the epsf commands, and psfig's key list.
enum GraphicsCode : int {
  GRAPHICS_INCLUDE = 0,
  GRAPHICS_EPSF = 1,
  GRAPHICS_PSFIG = 2,
  // The AAS classes' \plotone{f} and \plottwo{f}{g}: pictures at 0.85 and 0.425 of the
  // line width, times the factor of \epsscale.
  GRAPHICS_PLOTONE = 3,
  GRAPHICS_PLOTTWO = 4,
};
void CmdGraphics(int code);
void CmdGraphicsPath(int code);
// \epsscale{f}: the factor of the AAS classes' \plotone and \plottwo.
void CmdEpsScale(int code);
void CmdGraphicsExtensions(int code);
void CmdPicture(int code);

void PutEpsFile(const std::string& name, const PictureSize* size = nullptr);
void PutPdfFile(const std::string& name, const PictureSize* size = nullptr);
void PutSvgFile(const std::string& name, const PictureSize* size = nullptr);
void PutGifFile(const std::string& name, const PictureSize* size = nullptr);
void PutTiffFile(const std::string& name, const PictureSize* size = nullptr);

// The file a graphics name stands for, relative to the document's directory:
// the name itself when it has an extension we know, else the name with the
// first extension that exists, tried in the order of \DeclareGraphicsExtensions
// and then in graphicx's order, in the document's directory and then in each
// \graphicspath directory.
std::optional<std::string> FindGraphicsFile(const std::string& name);

// Reads an \includegraphics key=value list into a size; warns about values it
// cannot use.
PictureSize ParseGraphicsOptions(const std::string& options);
// A TeX length such as "5cm", "0.8\textwidth" or "\linewidth", in twips.
std::optional<long> ParseGraphicsLength(const std::string& text);

// A PICT that holds a bitmap PICT (at least 554 bytes: header, version 2
// opening, picture, end) and an EPS file of at most 32000 bytes, for readers that
// print the PostScript and show the bitmap.
std::string PostScriptPict(const std::string& bitmap, const std::string& postscript);

// A minipage or sub-figure of the given width (a TeX length) opens or closes:
// \linewidth and \textwidth in picture sizes are its width while it is open.
void OpenBoxWidth(const std::string& width);
void CloseBoxWidth();

// Forgets the \graphicspath directories and open box widths between runs.
void ResetGraphics();
