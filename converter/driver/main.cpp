// The run driver: command line, file names, start-up order, preamble and body, and
// the hooks that connect the bottom floor to the modules above it.

#include "driver/main.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/signals.h"
#include "base/util.h"
#include "buildconfig.h"
#include "config/cfg.h"
#include "defs/counters.h"
#include "defs/definitions.h"
#include "defs/lengths.h"
#include "defs/packages.h"
#include "defs/user_environments.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "engine/file_tests.h"
#include "engine/ignore.h"
#include "graphics/drawings.h"
#include "graphics/graphics.h"
#include "input/parser.h"
#include "input/stack.h"
#include "math/equation.h"
#include "math/science.h"
#include "refs/xref.h"
#include "text/acronyms.h"
#include "text/algorithms.h"
#include "text/colors.h"
#include "text/encode.h"
#include "text/figures.h"
#include "text/fonts.h"
#include "text/inclusion.h"
#include "text/layout_packages.h"
#include "text/letterformat.h"
#include "text/lists.h"
#include "text/notes_margin.h"
#include "text/paragraphs.h"
#include "text/preamble.h"
#include "text/quotes.h"
#include "text/rtf_header.h"
#include "text/sections.h"
#include "text/tables.h"
#include "text/title_packages.h"
#include "text/underlines.h"

namespace {

// Gives printf a printable text for an empty optional. The pointer belongs to s, so it must be
// used while s is alive and unchanged.
const char* OrNull(const std::optional<std::string>& s) { return s ? s->c_str() : "(null)"; }
const char* EnvOrNull(const char* name) {
  const char* v = getenv(name);
  return v ? v : "(null)";
}

// Supplies the code argument, because the close hook is called without one.
void EndParagraphForClose() { CmdEndParagraph(0); }
int BraceDepth() { return BraceLevel; }
int LengthByName(const std::string& name) { return getLength(name); }

// Sets the language flag and pushes the matching environment. Other languages change nothing here,
// and the pushed environment is not popped in this function.
void SelectLanguageStyle(const std::string& language) {
  if (language == "german") {
    GermanMode = true;
    PushEnvironment(GERMAN_MODE);
  } else if (language == "french") {
    FrenchMode = true;
    PushEnvironment(FRENCH_MODE);
  }
}

// Translates the splitter's own enumeration into the DEF_ codes, so the input layer needs no
// knowledge of them. A kind other than NewCommand or Def is read as a renewed command.
void ReadSplitDefinition(SplitDefinition kind) {
  CmdNewDef(kind == SplitDefinition::NewCommand ? DEF_NEWCOMMAND
            : kind == SplitDefinition::Def      ? DEF_DEF
                                                : DEF_RENEWCOMMAND);
}

}  // namespace

void InstallHooks() {
  SetOutputHooks({PushFontSettings, PopFontSettings, MonitorFontChanges, WriteEightBitChar, FlushEightBitChar,
                  EndParagraphForClose, WriteRtfHeaderOpening});
  SetDiagnosticsHooks(
      {CurrentLineNumber, CurrentFileName, BraceDepth, FlushRtfBeforeMessage, WriteRtfWarning, CloseRtfAndExit});
  SetReaderHooks({CurrentFontSize, LengthByName, SelectLanguageStyle});
  // The splitter leaves an alias of a built-in command in the text: expanded, it
  // would give the built-in's name, which the splitter would expand again as soon as
  // the document redefines it.
  auto definition_not_alias = [](std::string_view name) {
    int i = existsDefinition(name);
    return BuiltinAlias(i) ? -1 : i;
  };
  SetSplitterHooks({DefinitionCount, maybeDefinition, definition_not_alias, expandDefinition, existsEnvironment,
                    expandEnvironment, existsTheorem, ReadSplitDefinition});
}

void ResetAllModules() {
  ResetGlobals();
  ResetDiagnostics();
  ResetOutput();
  ResetParser();
  ResetShortVerbs();
  ResetConvert();
  ResetFonts();
  ResetCounters();
  ResetLengths();
  ResetEnvironments();
  ResetDefinitions();
  ResetPackages();
  ResetIgnore();
  ResetFileTests();
  ResetUserEnvironments();
  ResetLists();
  ResetColors();
  ResetAcronyms();
  ResetQuotes();
  ResetTextLines();
  ResetMarginNotes();
  ResetLayoutPackages();
  ResetTitlePackages();
  ResetParagraphState();
  ResetSections();
  ResetTables();
  ResetBookmarks();
  ResetEncode();
  ResetPreamble();
  ResetLetters();
  ResetUserPngScale();
  ResetEquations();
  ResetScience();
  ResetGraphics();
  ResetDrawings();
  ResetFigures();
  ResetAlgorithms();
  InstallHooks();
}

[[noreturn]] void usage() {
  static const char* const lines[] = {
      " -a auxfile       : use LaTeX auxfile rather than input.aux",
      " -b bblfile       : use BibTex bblfile rather than input.bbl)",
      " -d#              : debug level (# is 0-7)",
      " -h               : display this help",
      " -i language      : babel idiom (german, french)",
      " -l               : use latin1 encoding",
      " -o outputfile    : RTF output other than input.rtf",
      " -s e#            : scale of equation bitmaps (default 1.22)",
      " -s f#            : scale of figure bitmaps (default 1.35)",
      " -v               : version information",
      " -C codepage      : input encoding (latin1, cp850, etc.)",
      " -D#              : dots per inch for bitmaps",
      " -F               : figures to bitmaps made by LaTeX",
      " -M#              : math equation handling",
      "      -M1         :  displayed equations to RTF",
      "      -M2         :  inline equations to RTF",
      "      -M3         :  inline and displayed equations to RTF (default)",
      "      -M4         :  displayed equations to bitmap",
      "      -M6         :  inline equations to RTF and displayed equations to bitmaps",
      "      -M8         :  inline equations to bitmap",
      "      -M12        :  inline and displayed equations to bitmaps",
      "      -M16        :  insert Word comment field that the original equation text",
      "      -M32        :  displayed equations to Office Math (native equations)",
      "      -M64        :  inline equations to Office Math",
      "      -M96        :  inline and displayed equations to Office Math; the bits add up with the others",
      " -P /path/to/cfg  : directory containing .cfg files",
      " -V               : version information",
      " -S               : use ';' to separate args in RTF fields",
      " -T /path/to/tmp  : temporary directory",
      " -W               : include warnings in RTF",
      " -X               : inline equation bitmaps not aligned on the baseline",
      " -Z#              : add # of '}'s at end of rtf file (# is 0-9)",
  };
  fprintf(stderr, "Usage:\n\t %s [options] input[.tex]\nOptions:\n", progname.c_str());
  for (const char* l : lines) fprintf(stderr, "\t%s\n", l);
  fprintf(stderr, "\n");
  fprintf(stderr, "RTFPATH designates the directory for configuration files (*.cfg)\n");
  fprintf(stderr, "\t RTFPATH = '%s'\n", EnvOrNull("RTFPATH"));
  fprintf(stderr, "\t CFGDIR  = '%s'\n\n", PAPYRINE_CFGDIR);
  EndRun(1);
}

// Has to run after the resets, which empty both tables, and before the preamble is converted, so
// that the document's own settings replace the defaults and not the reverse.
void InitializeLatexLengths() {
  RegisterDefaultLengths();
  RegisterDefaultCounters();
}

void ConvertLatexPreamble() {
  diagnostics(4, "Reading LaTeX Preamble");
  FILE* saved = fRtf;
  SetHiddenRtfStream(saved);
  fRtf = stderr;
  g_preamble = ReadPreambleText();
  diagnostics(4, "Entering ConvertString() from ConvertLatexPreamble <%s>", g_preamble.c_str());
  ConvertString(g_preamble);
  // What the packages left for \begin{document}.
  RunAtBeginDocument();
  diagnostics(4, "Exiting ConvertString() from ConvertLatexPreamble");
  // A character the preamble left unfinished is the preamble's, not text ahead of the header.
  FlushPendingRtfChar();
  fRtf = saved;
  SetHiddenRtfStream(nullptr);
}

// The header is written after the preamble has been converted, so it can reflect the preamble's
// settings. The body is then read one heading ahead: with sections A and B, the first getSection
// gives the text before A and the heading A. The first pass of the loop reads A's body and the
// heading B, then converts A; the second reads B's body, finds no further heading, converts B and
// ends.
void ConvertWholeDocument() {
  PushEnvironment(PREAMBLE_MODE);
  SetTexMode(MODE_VERTICAL);
  ConvertLatexPreamble();
  WriteRtfHeader();
  // Text the preamble wrote to standard error, and the header and footer texts
  // (which end with their own paragraph mark), must not leave the body inside a
  // paragraph that was never opened in it.
  g_TeX_mode = MODE_VERTICAL;
  // Converted while g_processing_preamble is still true; the flag drops only afterwards.
  ConvertString("\\begin{document}");
  g_processing_preamble = false;

  std::string body;
  std::optional<std::string> head, label;
  getSection(&body, &head, &label);
  diagnostics(2, "*******************\nbody=%s", body.c_str());
  diagnostics(2, "*******************\nsec_head=%s", head ? head->c_str() : "(null)");
  diagnostics(2, "*******************\nlabel=%s", label ? label->c_str() : "(null)");
  ConvertString(std::move(body));
  // A document that has ended stops the loop even when a heading has already been read.
  while (head && !g_document_ended) {
    std::optional<std::string> next_head;
    getSection(&body, &next_head, &g_section_label);
    // A label inside the heading itself takes precedence over the one getSection found. It is
    // settled before the heading is converted, so that the heading's conversion sees the right
    // label.
    if (std::optional<std::string> tag = ExtractLabelTag(*head)) g_section_label = tag;
    diagnostics(2, "\n========this section head==========\n%s", head->c_str());
    diagnostics(2, "\n============ label ================\nlabel=%s",
                g_section_label ? g_section_label->c_str() : "(null)");
    diagnostics(2, "\n==============body=================\n%s\n=========end  body=================", body.c_str());
    diagnostics(2, "\n========next section head==========\n%s", next_head ? next_head->c_str() : "(null)");
    ConvertString(*head);
    ConvertString(std::move(body));
    head = next_head;
  }
}

namespace {

// An option's number: decimal digits and nothing else, so that a missing value does not
// take the next word (-M doc.tex) and no value is read from its first digits alone.
bool ReadNumberArg(const char* s, int* out) {
  if (!*s) return false;
  long v = 0;
  for (const char* p = s; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > 1000000) return false;
  }
  *out = static_cast<int>(v);
  return true;
}

// LaTeX reads UTF-8 unless told otherwise, so a document file that is well-formed
// UTF-8 is read as such; the preamble can still select another encoding.
// A document that names no encoding is read as UTF-8 when its text is well-formed
// UTF-8, as LaTeX itself reads it; standard input is looked at the same way.
void DetectUtf8Input() {
  // Needs the source to be pushed already. Text that is not well-formed UTF-8 leaves g_encoding as
  // it was.
  if (DetectUtf8(std::string(CurrentSourceText()))) g_encoding = "utf8";
}

// Names the user gave that lead nowhere are said at once: the run goes on without
// them, and without a word a mistyped name would look like an empty .aux or .bbl.
void WarnOfMissingNamedFiles(bool aux_given, bool bbl_given) {
  struct stat st;
  if (g_config_path && (stat(g_config_path->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
    diagnostics(1, "No folder <%s> (option -P); the .cfg files are looked for elsewhere", g_config_path->c_str());
  const std::pair<bool, const std::optional<std::string>*> named[] = {{aux_given, &g_aux_name},
                                                                      {bbl_given, &g_bbl_name}};
  for (const auto& [given, name] : named) {
    if (!given || !*name) continue;
    std::string path = DocumentPath(**name);
    if (stat(path.c_str(), &st) != 0)
      diagnostics(1, "No file <%s> (option -%c)", path.c_str(), name == &g_aux_name ? 'a' : 'b');
  }
}

}  // namespace

namespace {

int RunMain(int argc, char** argv) {
  progname = argc > 0 && argv[0] ? argv[0] : "papyrine";
  std::optional<std::string> language;
  bool encoding_given = false;  // -C or -l: no UTF-8 detection
  bool aux_given = false, bbl_given = false;

  int c;
  optind = 1;
  while ((c = getopt(argc, argv, "XFlhvSVWZ:o:a:b:d:i:s:C:D:M:P:T:")) != -1) {
    switch (c) {
      case 'a':
        g_aux_name = optarg;
        aux_given = true;
        break;
      case 'b':
        g_bbl_name = optarg;
        bbl_given = true;
        break;
      case 'C':
        setPackageInputenc(optarg);
        encoding_given = true;
        break;
      case 'l':
        setPackageInputenc("latin1");
        encoding_given = true;
        break;
      case 'd':
        if (!ReadNumberArg(optarg, &g_verbosity_level) || g_verbosity_level > 7) {
          g_verbosity_level = 1;
          diagnostics(1, "debug level (-d# option) must be 0-7");
          usage();
        }
        break;
      case 'D':
        if (!ReadNumberArg(optarg, &g_dots_per_inch) || g_dots_per_inch < 25 || g_dots_per_inch > 600) {
          diagnostics(1, "Dots per inch must be between 25 and 600 dpi");
          usage();
        }
        break;
      case 'F': g_latex_figures = true; break;
      case 'h': usage();
      case 'i':
        // The language's table takes effect now, its terms once english.cfg has been read.
        language = optarg;
        setPackageBabelMode(optarg);
        break;
      case 'M': {
        int n = 0;
        if (!ReadNumberArg(optarg, &n)) usage();
        diagnostics(2, "Math option = %s x=%d", optarg, n);
        g_equation_display_rtf = n & 1;
        g_equation_inline_rtf = n & 2;
        g_equation_display_bitmap = n & 4;
        g_equation_inline_bitmap = n & 8;
        g_equation_comment = n & 16;
        g_equation_display_omath = n & 32;
        g_equation_inline_omath = n & 64;
        diagnostics(2, "Math option g_equation_display_rtf   = %d", g_equation_display_rtf);
        diagnostics(2, "Math option g_equation_inline_rtf    = %d", g_equation_inline_rtf);
        diagnostics(2, "Math option g_equation_display_bitmap= %d", g_equation_display_bitmap);
        diagnostics(2, "Math option g_equation_inline_bitmap = %d", g_equation_inline_bitmap);
        diagnostics(2, "Math option g_equation_comment       = %d", g_equation_comment);
        diagnostics(2, "Math option g_equation_display_omath = %d", g_equation_display_omath);
        diagnostics(2, "Math option g_equation_inline_omath  = %d", g_equation_inline_omath);
        break;
      }
      case 'o': g_rtf_name = optarg; break;
      case 'P': g_config_path = optarg; break;
      case 's': {
        // e# or f#, the scale of equation or of figure bitmaps: a number above 0 (and not
        // beyond any use, which also keeps out inf).
        char* end = nullptr;
        double x = optarg[0] ? strtod(optarg + 1, &end) : 0;
        if (!end || end == optarg + 1 || *end || !(x > 0) || x > 1000) usage();
        if (optarg[0] == 'e')
          g_user_eq_scale = x;
        else if (optarg[0] == 'f')
          g_user_fig_scale = x;
        else
          usage();
        break;
      }
      case 'S': g_field_separator = ';'; break;
      case 'T': g_tmp_path = optarg; break;
      case 'v': fprintf(stderr, "%s: %s\n", progname.c_str(), Version); return 0;
      case 'V':
        fprintf(stderr, "%s: %s\n", progname.c_str(), Version);
        fprintf(stderr, "RTFPATH = '%s'\n", EnvOrNull("RTFPATH"));
        return 0;
      case 'W': g_RTF_warnings = true; break;
      case 'X': g_inline_eq_align = !g_inline_eq_align; break;
      case 'Z':
        if (!ReadNumberArg(optarg, &g_safety_braces) || g_safety_braces > 9) {
          g_safety_braces = 0;
          diagnostics(1, "Number of safety braces (-Z#) must be 0-9");
          usage();
        }
        break;
      default: usage();
    }
  }

  int files = argc - optind;
  if (files > 1) {
    diagnostics(1, "Only a single file can be processed at a time");
    diagnostics(0, " Type \"papyrine -h\" for help");
  }
  if (files == 1 && strcmp(argv[optind], "-") != 0) {
    std::string arg = argv[optind];
    std::string base = arg;
    size_t slash = arg.rfind('/');
    if (slash != std::string::npos) {
      g_home_dir = arg.substr(0, slash + 1);
      base = arg.substr(slash + 1);
    }
    size_t tex = base.find(".tex");
    if (tex != std::string::npos) base.erase(tex);
    g_tex_name = base + ".tex";
    if (!g_rtf_name) g_rtf_name = base + ".rtf";
    if (!g_aux_name) g_aux_name = base + ".aux";
    if (!g_bbl_name) g_bbl_name = base + ".bbl";
    diagnostics(3, "latex filename is <%s>", OrNull(g_tex_name));
    diagnostics(3, "  rtf filename is <%s>", OrNull(g_rtf_name));
    diagnostics(3, "  aux filename is <%s>", OrNull(g_aux_name));
    diagnostics(3, "  bbl filename is <%s>", OrNull(g_bbl_name));
    diagnostics(3, "home directory is <%s>", OrNull(g_home_dir));
  }

  WarnOfMissingNamedFiles(aux_given, bbl_given);
  ReadCfg();
  if (language) setPackageBabelTerms(*language);

  if (PushSource(g_tex_name, std::nullopt) != 0) {
    fprintf(stdout, "\n");
    return 1;
  }
  if (!encoding_given) DetectUtf8Input();
  OpenRtfFile(g_rtf_name, &fRtf);
  InitializeStack();
  InitializeLatexLengths();
  InitializeDocumentFont(TexFontNumber("Roman"), 20, 13, 1);
  PushTrackLineNumber(true);
  ConvertWholeDocument();
  PopSource();
  FinishBookmarks();
  CloseRtf(&fRtf);
  PrintWarningSummary();
  fprintf(stdout, "\n");
  return RtfOutputFailed() ? 1 : 0;
}

}  // namespace

int papyrine_main(int argc, char** argv) {
  // A signal that ends the run first ends the outside programs and removes the
  // temporary files.
  InstallSignalCleanup();
  ResetAllModules();
  try {
    return RunMain(argc, argv);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Memory ran out: a fatal error like the others, which still completes the RTF.
  diagnostics(0, "Could not allocate enough memory to process file. Sorry.");
  return 1;
}
