#pragma once
// biblatex's citation commands and \printbibliography, over the data of biber's .bbl.

#include <optional>
#include <string>
#include <vector>

// \usepackage[...]{biblatex} and \ExecuteBibliographyOptions{...}.
void NoteBiblatexPackage(const std::optional<std::string>& options);
bool BiblatexActive();
// The .bbl text, once it is read; false when it holds no biblatex data.
bool ReadBiblatexData(const std::string& bbl_text, const std::string& file_name);
// Whether the bibliography will enclose shown in the key's bookmark (numeric labels).
bool BiblatexWillEnclose(const std::string& key, const std::string& shown);

// What a citation command prints; the capital forms add kCiteCapital.
enum class BlxCite {
  Cite,
  Parencite,
  Textcite,
  Autocite,
  Footcite,
  Footcitetext,
  Smartcite,
  Supercite,
  Citeauthor,
  Citetitle,
  Citeyear,
  Citedate,
  Citeurl,
  Fullcite,
  Footfullcite,
  Notecite,
  Pnotecite,
  Fnotecite,
  Citefield,
  Citelist,
  Citename,
};
constexpr int kCiteCapital = 0x200;
constexpr int kCiteStarred = 0x100;
constexpr int kCiteVolume = 0x400;  // \volcite and kin: a volume before the key
constexpr int kCiteMulti = 0x800;   // \cites and kin: several key lists with their notes

// Reads the command's arguments from the input and writes the citation.
void CmdBiblatexCite(int code);
// \printbibliography[options], \printbibheading[options], \defbibheading.
void CmdPrintBiblatexBibliography(int code);
// The same with the options given.
void PrintBiblatexEntries(const std::string& options);
void CmdPrintBibheading(int code);
// \printshorthands[options]: the shorthands with their entries.
void CmdPrintShorthands(int code);
void CmdDefbibheading(int code);
// \ExecuteBibliographyOptions[types]{options}
void CmdExecuteBibliographyOptions(int code);
// refsection and refsegment (environments and \newrefsection, \newrefsegment).
enum { BLX_REFSECTION = 1, BLX_REFSEGMENT = 2 };
void CmdRefsection(int code);
// \addtocategory{category}{keys}
void CmdAddtocategory(int code);

void ResetBiblatexCite();  // for tests
