// The RTF header, written once the preamble is read: the opening control words, the
// font and colour tables, the stylesheet, the list tables, then the document's properties, the running
// heads and the page size.

#include "text/rtf_header.h"

#include <string>

#include "base/diagnostics.h"
#include "base/escape.h"
#include "base/globals.h"
#include "base/output.h"
#include "config/cfg.h"
#include "text/colors.h"
#include "text/fonts.h"
#include "text/languages.h"
#include "text/lists.h"
#include "text/preamble.h"
#include "text/running_heads.h"
#include "text/sections.h"

namespace {

// The font family and pitch that tell a reader which font to substitute when the
// named one is missing: by the LaTeX class first, then by the font's own name.
struct FontKind {
  const char* family;
  int pitch;  // 1 fixed, 2 variable
};

FontKind FontKindOf(const ConfigEntryT& e, int charset) {
  const std::string& cls = e.TexCommand;
  const std::string& name = e.RtfCommand;
  if (charset == 2) return {"ftech", 2};
  auto has = [](const std::string& s, const char* part) { return s.find(part) != std::string::npos; };
  if (has(cls, "Typewriter") || has(name, "Courier") || has(name, "Mono")) return {"fmodern", 1};
  if (has(cls, "Sans Serif") || has(name, "Arial") || has(name, "Helvetica") || has(name, "Avant Garde"))
    return {"fswiss", 2};
  if (has(cls, "Calligraphic") || has(name, "Chancery")) return {"fscript", 2};
  if (has(cls, "Roman") || has(cls, "Slanted") || has(name, "Times") || has(name, "Palatino") || has(name, "Bookman") ||
      has(name, "Schoolbook"))
    return {"froman", 2};
  return {"fnil", 0};
}

void WriteFontHeader() {
  fprintRTF("{\\fonttbl\n");
  int num = 3;
  for (const ConfigEntryT* e = CfgNext(CONFIG_FONT, CfgStartIterate(CONFIG_FONT)); e;
       e = CfgNext(CONFIG_FONT, e), num++) {
    int charset = g_fcharset;
    // Fonts of symbols rather than letters take the symbol character set.
    for (const char* symbolic : {"Symbol", "MT Extra", "Wingdings", "Webdings", "Zapf Dingbats", "Dingbats"})
      if (e->RtfCommand.rfind(symbolic, 0) == 0) charset = 2;
    if (e->TexCommand.rfind("Cyrillic", 0) == 0) charset = 204;
    FontKind kind = FontKindOf(*e, charset);
    fprintRTF(" {\\f%d\\%s\\fcharset%d\\fprq%d ", num, kind.family, charset, kind.pitch);
    // The name comes from a configuration file: braces and backslashes in it are text.
    WriteRtfEscaped(e->RtfCommand, RtfMode::Text);
    fprintRTF(";}\n");
  }
  fprintRTF("}\n");
}

// The Windows language code of the document's language (English unless babel says otherwise).
int DocumentLanguage() { return MainLanguageCode(); }

void WriteStyleHeader() {
  int family = DefaultFontFamily();
  int lang = DocumentLanguage();
  // The Normal style names the document's font: a reader that finds none takes
  // the first of the font table for every style based on it.
  fprintRTF("{\\stylesheet{\\f%d\\fs%d\\lang%d\\snext0 Normal;}\n", family, CurrentFontSize(), lang);
  // The heading styles carry the outline level that makes a reader list their
  // paragraphs as headings; the headings write their own spacing and number, so the
  // styles add neither.
  for (int n = 0; n < kHeadingStyles; n++)
    fprintRTF("{\\s%d\\keepn\\outlinelevel%d\\b\\f%d\\fs%d\\lang%d%s \\sbasedon0\\snext0 heading %d;}\n", n + 1, n,
              family,
              n == 0  ? 32
              : n < 4 ? 24
                      : CurrentFontSize(),
              lang, n == 0 ? "\\kerning28" : "", n + 1);
  // Set as heading 1 but without its outline level: the headings LaTeX keeps out of
  // the contents.
  fprintRTF("{\\s%d\\keepn\\b\\f%d\\fs32\\lang%d\\kerning28 \\sbasedon0\\snext0 TOC Heading;}\n", kUnlistedHeadingStyle,
            family, lang);
  fprintRTF("{\\s%d\\f%d\\fs%d\\lang%d \\sbasedon0\\snext%d footnote text;}\n", kFootnoteTextStyle, family,
            CurrentFontSize(), lang, kFootnoteTextStyle);
  fprintRTF("{\\*\\cs%d \\additive\\super \\sbasedon10 footnote reference;}\n", kFootnoteReferenceStyle);
  fprintRTF("{\\*\\cs%d \\additive\\b \\sbasedon10 Run-in Heading;}\n", kRunInHeadingStyle);
  fprintRTF("%s\n", "{\\*\\cs10 \\additive Default Paragraph Font;}\n}");
  fprintRTF("%s\n", "{\\*\\pnseclvl1\\pnucrm\\pnstart1\\pnindent720\\pnhang{\\pntxta .}}");
  fprintRTF("%s\n", "{\\*\\pnseclvl2\\pnucltr\\pnstart1\\pnindent720\\pnhang{\\pntxta .}}");
  fprintRTF("%s\n", "{\\*\\pnseclvl3\\pndec\\pnstart1\\pnindent720\\pnhang{\\pntxta .}}");
  fprintRTF("%s\n", "{\\*\\pnseclvl4\\pnlcltr\\pnstart1\\pnindent720\\pnhang{\\pntxta .}}");
}

}  // namespace

void WriteRtfHeaderOpening() {
  diagnostics(4, "Writing header for RTF file");
  // The code page of the 8-bit escapes: Windows-1252, or the one the font table
  // declares when bytes are passed through raw for Central European fonts.
  int codepage = (g_encoding == "raw" && g_fcharset == 238) ? 1250 : 1252;
  fprintRTF("{\\rtf1\\ansi\\ansicpg%d\\fs%d\\deff%d\\deflang%d\n", codepage, DefaultFontSize(), DefaultFontFamily(),
            DocumentLanguage());
  if (fRtf != stderr) MarkRtfDocumentOpened();
}

void WriteRtfHeader() {
  WriteRtfHeaderOpening();
  WriteFontHeader();
  // The colours and the lists of the body are known only once it has been converted.
  MarkHeaderTable(WriteColorTable);
  WriteStyleHeader();
  MarkHeaderTable(WriteListTables);
  WriteInfo();
  WritePageSize();
  WriteDocumentHeadFoot();
}
