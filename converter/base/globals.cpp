// The program-wide run settings and document state. Their start values are set in
// one place, ResetGlobals, which also runs once before main.

#include "base/globals.h"

#include "buildconfig.h"

#include <cstdlib>

// Definitions here carry no initial values, so they hold zero, null or empty until ResetGlobals
// runs at the end of this file's own initialization. A new variable needs its start value there
// too, or a second reset would keep the old run's value.
int g_verbosity_level;
bool g_RTF_warnings;
bool g_text_runs;
int g_safety_braces;
int g_dots_per_inch;
char g_field_separator;
bool g_inline_eq_align;
bool g_latex_figures;
bool g_equation_display_rtf;
bool g_equation_inline_rtf;
bool g_equation_display_bitmap;
bool g_equation_display_omath;
bool g_equation_inline_omath;
bool g_equation_inline_bitmap;
bool g_equation_comment;
double g_user_eq_scale;
double g_user_fig_scale;
std::optional<std::string> g_config_path;
std::optional<std::string> g_tmp_path;
std::optional<std::string> g_tex_name;
std::optional<std::string> g_rtf_name;
std::optional<std::string> g_aux_name;
std::optional<std::string> g_bbl_name;
std::optional<std::string> g_home_dir;
std::string progname;
// Set from the build's version macro and left alone by ResetGlobals, unlike the other variables
// here.
const char* Version = PAPYRINE_VERSION;
std::string g_preamble;

bool GermanMode;
bool FrenchMode;
bool RussianMode;
std::string g_encoding;
int g_fcharset;
bool twoside;
bool twocolumn;
bool titlepage;
int g_document_type;
bool g_processing_preamble;
bool g_processing_figure;
bool g_processing_eqnarray;
bool g_processing_tabular;
bool g_processing_tabbing;
int g_processing_arrays;
int g_processing_fields;
bool g_show_equation_number;
bool g_suppress_equation_number;
int g_equation_column;
int g_enumerate_depth;
bool g_aux_file_missing;
int indent;
char alignment;
int RecursionLevel;
// A reset only drops this pointer without closing the stream, so an open file has to be closed
// beforehand.
FILE* fRtf;

std::optional<std::string> g_section_label;
std::optional<std::string> g_figure_label;
std::optional<std::string> g_table_label;
std::optional<std::string> g_equation_label;

// The warning counts kept by the diagnostics printer are separate state; ResetDiagnostics clears
// those.
void ResetGlobals() {
  progname = "papyrine";
  // At 1, errors and warnings print, a repeated warning text is only counted, and traces of level
  // 2 and up stay silent.
  g_verbosity_level = 1;
  g_RTF_warnings = false;
  // Only the variable's presence counts: even an empty value or "0" turns runs off. The
  // environment is read again at each reset.
  g_text_runs = getenv("PAPYRINE_CHARACTER_LOOP") == nullptr;
  g_safety_braces = 0;
  g_dots_per_inch = 300;
  // In an EQ instruction the escaper puts backslashes before a comma but leaves a semicolon as
  // text while this is ','.
  g_field_separator = ',';
  g_inline_eq_align = true;
  g_latex_figures = false;
  g_equation_display_rtf = g_equation_inline_rtf = true;
  g_equation_display_bitmap = g_equation_inline_bitmap = g_equation_comment = false;
  g_equation_display_omath = g_equation_inline_omath = false;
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
  // HasChapters() is false for this start value.
  g_document_type = DOC_ARTICLE;
  g_processing_preamble = true;
  g_processing_figure = g_processing_eqnarray = g_processing_tabular = false;
  g_processing_tabbing = false;
  g_processing_arrays = g_processing_fields = 0;
  g_show_equation_number = g_suppress_equation_number = false;
  g_equation_column = 1;
  g_enumerate_depth = 0;
  g_aux_file_missing = false;
  indent = 0;
  alignment = 'j';
  RecursionLevel = 0;
  fRtf = nullptr;
  // An empty optional means no label at all, which is distinct from a label with empty text.
  g_section_label.reset();
  g_figure_label.reset();
  g_table_label.reset();
  g_equation_label.reset();
}

namespace {
// After every definition above, so that the strings and optionals exist already.
[[maybe_unused]] const bool kGlobalsSet = (ResetGlobals(), true);
}  // namespace
