// The run driver: command line, file names, start-up order, preamble and body,
// plus the diagnostics printer and the two writers of the RTF stream.

#include "driver/main.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "buildconfig.h"
#include "config/cfg.h"
#include "defs/lengths.h"
#include "driver/globals.h"
#include "driver/util.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "input/stack.h"
#include "text/encode.h"
#include "text/fonts.h"
#include "text/funct1.h"
#include "text/preamble.h"

// ---- program-wide settings and document state ----
int g_verbosity_level = 1;
bool g_RTF_warnings = false;
int g_safety_braces = 0;
int g_dots_per_inch = 300;
char g_field_separator = ',';
bool g_inline_eq_align = true;
bool g_latex_figures = false;
bool g_equation_display_rtf = true;
bool g_equation_inline_rtf = true;
bool g_equation_display_bitmap = false;
bool g_equation_inline_bitmap = false;
bool g_equation_comment = false;
double g_user_eq_scale = 1.22;
double g_user_fig_scale = 1.35;
std::optional<std::string> g_config_path;
std::optional<std::string> g_tmp_path;
std::optional<std::string> g_tex_name;
std::optional<std::string> g_rtf_name;
std::optional<std::string> g_aux_name;
std::optional<std::string> g_bbl_name;
std::optional<std::string> g_home_dir;
std::string progname = "papyrine";
const char* Version = PAPYRINE_VERSION;
std::string g_preamble;
bool g_little_endian = false;

bool GermanMode = false;
bool FrenchMode = false;
bool RussianMode = false;
std::string g_encoding = "cp1252";
int g_fcharset = 0;
bool twoside = false;
bool twocolumn = false;
bool titlepage = false;
bool pagenumbering = true;
int headings = 0;
int g_document_type = 1;
bool g_processing_preamble = true;
bool g_processing_figure = false;
bool g_processing_eqnarray = false;
bool g_processing_tabular = false;
bool g_processing_equation = false;
bool g_processing_tabbing = false;
int g_processing_arrays = 0;
int g_processing_fields = 0;
bool g_show_equation_number = false;
bool g_suppress_equation_number = false;
int g_equation_column = 1;
int g_enumerate_depth = 0;
bool g_aux_file_missing = false;
int indent = 0;
char alignment = 'j';
int RecursionLevel = 0;
FILE* fRtf = nullptr;

std::optional<std::string> g_section_label;
std::optional<std::string> g_figure_label;
std::optional<std::string> g_table_label;
std::optional<std::string> g_equation_label;

void ResetGlobals() {
  g_verbosity_level = 1;
  g_RTF_warnings = false;
  g_safety_braces = 0;
  g_dots_per_inch = 300;
  g_field_separator = ',';
  g_inline_eq_align = true;
  g_latex_figures = false;
  g_equation_display_rtf = g_equation_inline_rtf = true;
  g_equation_display_bitmap = g_equation_inline_bitmap = g_equation_comment = false;
  g_user_eq_scale = 1.22;
  g_user_fig_scale = 1.35;
  g_config_path.reset();
  g_tmp_path.reset();
  g_tex_name.reset();
  g_rtf_name.reset();
  g_aux_name.reset();
  g_bbl_name.reset();
  g_home_dir.reset();
  g_preamble.clear();
  GermanMode = FrenchMode = RussianMode = false;
  g_encoding = "cp1252";
  g_fcharset = 0;
  twoside = twocolumn = titlepage = false;
  pagenumbering = true;
  headings = 0;
  g_document_type = 1;
  g_processing_preamble = true;
  g_processing_figure = g_processing_eqnarray = g_processing_tabular = false;
  g_processing_equation = g_processing_tabbing = false;
  g_processing_arrays = g_processing_fields = 0;
  g_show_equation_number = g_suppress_equation_number = false;
  g_equation_column = 1;
  g_enumerate_depth = 0;
  g_aux_file_missing = false;
  indent = 0;
  alignment = 'j';
  RecursionLevel = 0;
  fRtf = nullptr;
  g_section_label.reset();
  g_figure_label.reset();
  g_table_label.reset();
  g_equation_label.reset();
}

namespace {

// While the preamble is converted fRtf is standard error; the real output waits here
// so that a fatal error can still close it with its braces.
FILE* hidden_rtf = nullptr;
// Whether the document group has been opened in the output yet.
bool rtf_document_opened = false;
// Real RTF groups open in the output (escaped braces are text, not groups), so that
// closing can end every group a broken document left open.
long rtf_group_depth = 0;
bool rtf_escape = false;

const char* OrNull(const std::optional<std::string>& s) { return s ? s->c_str() : "(null)"; }
const char* EnvOrNull(const char* name) {
  const char* v = getenv(name);
  return v ? v : "(null)";
}

// The RTF goes through one buffer in front of the stream: most writes are a few
// bytes, and a stdio call for each would cost more than the conversion itself.
constexpr size_t kOutSize = 1 << 16;
char obuf[kOutSize];
size_t olen = 0;
FILE* obuf_file = nullptr;

void FlushOut() {
  if (obuf_file && olen) fwrite(obuf, 1, olen, obuf_file);
  olen = 0;
}

inline void Out(FILE* f, const char* p, size_t n) {
  if (f != obuf_file) {
    FlushOut();
    obuf_file = f;
  }
  if (olen + n > kOutSize) {
    FlushOut();
    if (n > kOutSize) {
      fwrite(p, 1, n, f);
      return;
    }
  }
  memcpy(obuf + olen, p, n);
  olen += n;
}

inline void OutC(FILE* f, char c) {
  if (f != obuf_file) {
    FlushOut();
    obuf_file = f;
  }
  if (olen == kOutSize) FlushOut();
  obuf[olen++] = c;
}

// The bytes the RTF writer must look at: group braces, control words, 8-bit bytes.
struct SpecialTable {
  bool special[256] = {};
  SpecialTable() {
    special[static_cast<unsigned char>('{')] = special[static_cast<unsigned char>('}')] = true;
    special[static_cast<unsigned char>('\\')] = true;
    for (int c = 128; c < 256; c++) special[c] = true;
  }
};
const SpecialTable kRtfSpecial;

// Writes formatted RTF bytes: plain runs go out in one piece, braces and control
// words are reported to the font tracker, 8-bit bytes go to the encoder.
void EmitRtf(const char* text, size_t n) {
  FILE* out = fRtf;
  if (!out) return;
  size_t run = 0;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!kRtfSpecial.special[c]) continue;
    // A UTF-8 character cut short must be reported before the text that cut it.
    if (i > run || c < 128) {
      FlushEightBitChar();
      out = fRtf;
      if (!out) return;
    }
    if (i > run) {
      Out(out, text + run, i - run);
      rtf_escape = false;
    }
    run = i + 1;
    if (c >= 128) {
      rtf_escape = false;
      WriteEightBitChar(static_cast<char>(c));
      out = fRtf;
      if (!out) return;
      continue;
    }
    OutC(out, static_cast<char>(c));
    // An escaped brace is text, not a group, and the second backslash of "\\\\" starts
    // no control word; neither touches the font state.
    bool escaped = rtf_escape;
    rtf_escape = c == '\\' && !escaped;
    if (escaped) continue;
    if (c == '{') {
      if (out != stderr) rtf_group_depth++;
      PushFontSettings();
    } else if (c == '}') {
      if (out != stderr) rtf_group_depth--;
      PopFontSettings();
    } else {
      MonitorFontChanges(std::string_view(text + i, n - i));
    }
  }
  if (n > run) {
    FlushEightBitChar();
    out = fRtf;
    if (!out) return;
    Out(out, text + run, n - run);
    rtf_escape = false;
  }
}

}  // namespace

void SetHiddenRtfStream(FILE* f) { hidden_rtf = f; }

void DiscardRtfOutput() {
  olen = 0;
  obuf_file = nullptr;
  rtf_escape = false;
}

void FlushRtfOutput() {
  FlushOut();
  if (obuf_file) fflush(obuf_file);
}

std::string FormatStringV(const char* format, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char small[256];
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(out.data(), out.size(), format, ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string FormatString(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = FormatStringV(format, ap);
  va_end(ap);
  return s;
}

void diagnostics(int level, const char* format, ...) {
  if (level <= g_verbosity_level) {
    // RTF written to standard error during the preamble must come out in order.
    if (obuf_file == stderr) FlushOut();
    int line = CurrentLineNumber();
    std::optional<std::string> name = CurrentFileName();
    if (level == 0) {
      fprintf(stderr, "\nError! line=%d ", line);
    } else if (level == 1) {
      fprintf(stderr, "\nWarning line=%d ", line);
    } else if (level <= 6) {
      fprintf(stderr, "\n%s %4d rec=%d ", name ? name->c_str() : "(null)", line, RecursionLevel);
      int braces = BraceLevel;
      for (int i = 0; i < braces; i++) fputc('{', stderr);
      for (int i = braces; i < 8; i++) fputc(' ', stderr);
      for (int i = 0; i < RecursionLevel; i++) fputs("  ", stderr);
    } else {
      fprintf(stderr, "\nline=%d ", line);
    }
    va_list ap;
    va_start(ap, format);
    std::string msg = FormatStringV(format, ap);
    va_end(ap);
    // The RTF copy goes first; it is skipped while the preamble writes to standard error.
    if (level == 1 && g_RTF_warnings && fRtf && fRtf != stderr) {
      fprintRTF("{\\plain\\cf2 [papyrine:");
      for (char c : msg) putRtfChar(c);
      fprintRTF("]}");
    }
    fputs(msg.c_str(), stderr);
  }
  if (level == 0) {
    fputc('\n', stderr);
    CloseRtfAndExit(1);
  }
}

void (*g_fatal_exit_hook)(int status) = nullptr;

namespace {
bool closing_for_exit = false;
}

void ResetDriver() { closing_for_exit = false; }

void CloseRtfAndExit(int status) {
  // An error raised while closing must not close again.
  if (closing_for_exit) exit(status);
  closing_for_exit = true;
  fflush(stderr);
  if (hidden_rtf) {
    fRtf = hidden_rtf;
    hidden_rtf = nullptr;
  }
  if (fRtf) CloseRtf(&fRtf);
  if (g_fatal_exit_hook) g_fatal_exit_hook(status);
  exit(status);
}

namespace {

// The RTF writer's formats are nearly all plain %d, %c, %s and %u: those are formatted
// here, which costs far less than a trip through vsnprintf for every small write.
bool SimpleFormat(const char* format) {
  for (const char* p = format; (p = strchr(p, '%')) != nullptr; p += 2) {
    char k = p[1];
    if (k != 'd' && k != 'c' && k != 's' && k != 'u' && k != '%') return false;
  }
  return true;
}

void AppendInt(std::string* out, long long v) {
  char buf[24];
  int n = 0;
  unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) out->push_back('-');
  while (n) out->push_back(buf[--n]);
}

void FormatSimple(std::string* out, const char* format, va_list ap) {
  for (const char* p = format; *p; p++) {
    if (*p != '%') {
      const char* next = strchr(p, '%');
      size_t len = next ? static_cast<size_t>(next - p) : strlen(p);
      out->append(p, len);
      p += len - 1;
      continue;
    }
    switch (*++p) {
      case 'd': AppendInt(out, va_arg(ap, int)); break;
      case 'u': AppendInt(out, va_arg(ap, unsigned)); break;
      case 'c': out->push_back(static_cast<char>(va_arg(ap, int))); break;
      case 's': {
        const char* str = va_arg(ap, const char*);
        out->append(str ? str : "(null)");
        break;
      }
      default: out->push_back('%'); break;
    }
  }
}

}  // namespace

void fprintRTF(const char* format, ...) {
  if (!fRtf) return;
  // Most calls are fixed texts; they need no formatting pass.
  if (!strchr(format, '%')) {
    EmitRtf(format, strlen(format));
    return;
  }
  va_list ap;
  va_start(ap, format);
  std::string s;
  if (SimpleFormat(format))
    FormatSimple(&s, format, ap);
  else
    s = FormatStringV(format, ap);
  va_end(ap);
  EmitRtf(s.data(), s.size());
}

void MarkRtfDocumentOpened() { rtf_document_opened = true; }

void WriteRtfText(const char* text, size_t length) { EmitRtf(text, length); }

void WritePlainRtf(const char* text, size_t length) {
  if (!fRtf) return;
  FlushEightBitChar();
  if (!fRtf) return;
  Out(fRtf, text, length);
  rtf_escape = false;
}

void WriteRtfByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 128 || c == '{' || c == '}' || c == '\\') {
    EmitRtf(&c, 1);
  } else if (fRtf) {
    // A UTF-8 character cut short must be reported before the text that cut it.
    FlushEightBitChar();
    if (!fRtf) return;
    OutC(fRtf, c);
    rtf_escape = false;
  }
}

void putRtfChar(char c) {
  if (!fRtf) return;
  rtf_escape = false;
  switch (c) {
    case '\\': Out(fRtf, "\\\\", 2); break;
    case '{': Out(fRtf, "\\{", 2); break;
    case '}': Out(fRtf, "\\}", 2); break;
    case '\n': Out(fRtf, "\n\\par ", 6); break;
    default: OutC(fRtf, c); break;
  }
}

void OpenRtfFile(const std::optional<std::string>& filename, FILE** f) {
  rtf_document_opened = false;
  rtf_group_depth = 0;
  rtf_escape = false;
  if (!filename) {
    diagnostics(4, "Writing RTF to stdout");
    *f = stdout;
    return;
  }
  std::string path = g_home_dir ? *g_home_dir + *filename : *filename;
  diagnostics(3, "Opening RTF file <%s>", path.c_str());
  *f = fopen(path.c_str(), "wb");
  if (!*f) diagnostics(0, "Error opening RTF file <%s>\n", path.c_str());
}

void CloseRtf(FILE** f) {
  if (!*f) return;
  // A run that stops before the header leaves an empty but complete document.
  if (!rtf_document_opened && *f != stderr) {
    fRtf = *f;
    WriteRtfHeaderOpening();
  }
  CmdEndParagraph(0);
  if (BraceLevel > 1) diagnostics(1, "Mismatched '{' in RTF file, Conversion may cause problems.");
  if (g_safety_braces < BraceLevel - 1)
    diagnostics(1, "Try translating with 'papyrine -Z%d %s'", BraceLevel - 1, OrNull(g_tex_name));
  // Groups a broken document left open are closed here, so the file is always a
  // complete RTF document; the safety braces asked for with -Z still count.
  for (long i = rtf_group_depth - 1 - g_safety_braces; i > 0; i--) OutC(*f, '}');
  rtf_group_depth = 0;
  Out(*f, "}\n", 2);
  for (int i = 0; i < g_safety_braces; i++) OutC(*f, '}');
  FlushOut();
  FILE* closing = *f;
  *f = nullptr;
  if (closing != stdout && closing != stderr) {
    if (fclose(closing) != 0) diagnostics(1, "Error closing RTF-File");
  } else {
    fflush(closing);
  }
  if (fRtf == closing) fRtf = nullptr;
  diagnostics(4, "Closed RTF file");
}

[[noreturn]] void usage() {
  static const char* const lines[] = {
      " -a auxfile       : use LaTeX auxfile rather than input.aux",
      " -b bblfile       : use BibTex bblfile rather than input.bbl)",
      " -d#              : debug level (# is 0-6)",
      " -h               : display this help",
      " -i language      : babel idiom (german, french)",
      " -l               : use latin1 encoding (default)",
      " -o outputfile    : RTF output other than input.rtf",
      " -v               : version information",
      " -C codepage      : input encoding (latin1, cp850, etc.)",
      " -D#              : dots per inch for bitmaps",
      " -M#              : math equation handling",
      "      -M1         :  displayed equations to RTF",
      "      -M2         :  inline equations to RTF",
      "      -M3         :  inline and displayed equations to RTF (default)",
      "      -M4         :  displayed equations to bitmap",
      "      -M6         :  inline equations to RTF and displayed equations to bitmaps",
      "      -M8         :  inline equations to bitmap",
      "      -M12        :  inline and displayed equations to bitmaps",
      "      -M16        :  insert Word comment field that the original equation text",
      " -P /path/to/cfg  : directory containing .cfg files",
      " -V               : version information",
      " -S               : use ';' to separate args in RTF fields",
      " -T /path/to/tmp  : temporary directory",
      " -W               : include warnings in RTF",
      " -Z#              : add # of '}'s at end of rtf file (# is 0-9)",
  };
  fprintf(stderr, "Usage:\n\t %s [options] input[.tex]\nOptions:\n", progname.c_str());
  for (const char* l : lines) fprintf(stderr, "\t%s\n", l);
  fprintf(stderr, "\n");
  fprintf(stderr, "RTFPATH designates the directory for configuration files (*.cfg)\n");
  fprintf(stderr, "\t RTFPATH = '%s'\n", EnvOrNull("RTFPATH"));
  fprintf(stderr, "\t CFGDIR  = '%s'\n\n", PAPYRINE_CFGDIR);
  exit(1);
}

void SetEndianness() {
  uint32_t value = 0xAABBCCDD;
  unsigned char first;
  memcpy(&first, &value, 1);
  g_little_endian = (first == 0xDD);
}

void InitializeLatexLengths() { RegisterDefaultLengthsAndCounters(); }

void ConvertLatexPreamble() {
  diagnostics(4, "Reading LaTeX Preamble");
  FILE* saved = fRtf;
  SetHiddenRtfStream(saved);
  fRtf = stderr;
  g_preamble = ReadPreambleText();
  diagnostics(4, "Entering ConvertString() from ConvertLatexPreamble <%s>", g_preamble.c_str());
  ConvertString(g_preamble);
  diagnostics(4, "Exiting ConvertString() from ConvertLatexPreamble");
  fRtf = saved;
  SetHiddenRtfStream(nullptr);
}

void ConvertWholeDocument() {
  PushEnvironment(PREAMBLE_MODE);
  SetTexMode(MODE_VERTICAL);
  ConvertLatexPreamble();
  WriteRtfHeader();
  // Text the preamble wrote to standard error, and the header and footer texts
  // (which end with their own paragraph mark), must not leave the body inside a
  // paragraph that was never opened in it.
  g_TeX_mode = MODE_VERTICAL;
  ConvertString("\\begin{document}");
  g_processing_preamble = false;

  std::string body;
  std::optional<std::string> head, label;
  getSection(&body, &head, &label);
  diagnostics(2, "*******************\nbody=%s", body.c_str());
  diagnostics(2, "*******************\nsec_head=%s", head ? head->c_str() : "(null)");
  diagnostics(2, "*******************\nlabel=%s", label ? label->c_str() : "(null)");
  ConvertString(std::move(body));
  while (head && !g_document_ended) {
    std::optional<std::string> next_head;
    getSection(&body, &next_head, &g_section_label);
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

bool ReadIntArg(const char* s, int* out) { return sscanf(s, "%d", out) == 1; }

// LaTeX reads UTF-8 unless told otherwise, so a document file that is well-formed
// UTF-8 is read as such; the preamble can still select another encoding.
// A document that names no encoding is read as UTF-8 when its text is well-formed
// UTF-8, as LaTeX itself reads it; standard input is looked at the same way.
void DetectUtf8Input() {
  if (DetectUtf8(std::string(CurrentSourceText()))) g_encoding = "utf8";
}

}  // namespace

int papyrine_main(int argc, char** argv) {
  SetEndianness();
  progname = argc > 0 && argv[0] ? argv[0] : "papyrine";
  std::optional<std::string> language;
  bool encoding_given = false;  // -C or -l: no UTF-8 detection

  int c;
  optind = 1;
  while ((c = getopt(argc, argv, "XFlhvSVWZ:o:a:b:d:i:s:C:D:M:P:T:")) != -1) {
    switch (c) {
      case 'a': g_aux_name = optarg; break;
      case 'b': g_bbl_name = optarg; break;
      case 'C':
        setPackageInputenc(optarg);
        encoding_given = true;
        break;
      case 'l':
        setPackageInputenc("latin1");
        encoding_given = true;
        break;
      case 'd':
        g_verbosity_level = optarg[0] - '0';
        if (g_verbosity_level < 0 || g_verbosity_level > 7) {
          g_verbosity_level = 1;
          diagnostics(1, "debug level (-d# option) must be 0-7");
          usage();
        }
        break;
      case 'D':
        if (!ReadIntArg(optarg, &g_dots_per_inch)) g_dots_per_inch = 300;
        if (g_dots_per_inch < 25 || g_dots_per_inch > 600)
          fprintf(stderr, "Dots per inch must be between 25 and 600 dpi\n");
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
        // An argument that is not a number leaves the default handling (3) in force.
        if (!ReadIntArg(optarg, &n)) n = 3;
        diagnostics(1, "Math option = %s x=%d", optarg, n);
        g_equation_display_rtf = n & 1;
        g_equation_inline_rtf = n & 2;
        g_equation_display_bitmap = n & 4;
        g_equation_inline_bitmap = n & 8;
        g_equation_comment = n & 16;
        diagnostics(1, "Math option g_equation_display_rtf   = %d", g_equation_display_rtf);
        diagnostics(1, "Math option g_equation_inline_rtf    = %d", g_equation_inline_rtf);
        diagnostics(1, "Math option g_equation_display_bitmap= %d", g_equation_display_bitmap);
        diagnostics(1, "Math option g_equation_inline_bitmap = %d", g_equation_inline_bitmap);
        diagnostics(1, "Math option g_equation_comment       = %d", g_equation_comment);
        break;
      }
      case 'o': g_rtf_name = optarg; break;
      case 'P': g_config_path = optarg; break;
      case 's': {
        double x = 0;
        if (optarg[0] == 'e' && sscanf(optarg, "e%lf", &x) == 1 && x > 0) {
          g_user_eq_scale = x;
        } else if (optarg[0] == 'f' && sscanf(optarg, "f%lf", &x) == 1 && x > 0) {
          g_user_fig_scale = x;
        }
        break;
      }
      case 'S': g_field_separator = ';'; break;
      case 'T': g_tmp_path = optarg; break;
      case 'v':
        fprintf(stderr, "%s: %s\n", progname.c_str(), Version);
        return 0;
      case 'V':
        fprintf(stderr, "%s: %s\n", progname.c_str(), Version);
        fprintf(stderr, "RTFPATH = '%s'\n", EnvOrNull("RTFPATH"));
        return 0;
      case 'W': g_RTF_warnings = true; break;
      case 'X': g_inline_eq_align = !g_inline_eq_align; break;
      case 'Z':
        g_safety_braces = optarg[0] - '0';
        if (g_safety_braces < 0 || g_safety_braces > 9) {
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
  CloseRtf(&fRtf);
  fprintf(stdout, "\n");
  return 0;
}
