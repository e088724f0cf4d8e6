// The program-wide run settings and document state, with their start values.

#include "driver/globals.h"

#include "buildconfig.h"

int g_verbosity_level = 1;
bool g_RTF_warnings = false;
int g_safety_braces = 0;
int g_dots_per_inch = 300;
char g_field_separator = ',';
// Toggled by -X, so giving the option twice restores this value.
bool g_inline_eq_align = true;
bool g_latex_figures = false;
// These start values equal -M3, bits 1 and 2. An -M option replaces the whole set instead of
// adding to it.
bool g_equation_display_rtf = true;
bool g_equation_inline_rtf = true;
bool g_equation_display_bitmap = false;
bool g_equation_inline_bitmap = false;
bool g_equation_comment = false;
double g_user_eq_scale = 1.22;
double g_user_fig_scale = 1.35;
std::optional<std::string> g_config_path;
std::optional<std::string> g_tmp_path;
// Stays empty when the input argument is absent or "-". The RTF, aux and bbl names are then set
// only by their options.
std::optional<std::string> g_tex_name;
std::optional<std::string> g_rtf_name;
std::optional<std::string> g_aux_name;
std::optional<std::string> g_bbl_name;
// The directory part of the input argument with its final slash, empty when the argument has none.
std::optional<std::string> g_home_dir;
std::string progname = "papyrine";
const char* Version = PAPYRINE_VERSION;
// The preamble's source text, kept by ConvertLatexPreamble before it converts it.
std::string g_preamble;
bool g_little_endian = false;

bool GermanMode = false;
bool FrenchMode = false;
bool RussianMode = false;
// Becomes "utf8" when neither -C nor -l was given and the input is well-formed UTF-8.
std::string g_encoding = "cp1252";
int g_fcharset = 0;
bool twoside = false;
bool twocolumn = false;
bool titlepage = false;
bool pagenumbering = true;
int headings = 0;
int g_document_type = 1;
// Stays true until ConvertWholeDocument has converted \begin{document}.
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
// Points to standard error while the preamble is converted, and to the RTF file afterwards.
FILE* fRtf = nullptr;

std::optional<std::string> g_section_label;
std::optional<std::string> g_figure_label;
std::optional<std::string> g_table_label;
std::optional<std::string> g_equation_label;

// Repeats the start values above, so a changed default must be changed in both places, or a run
// would start with the old one. progname, Version and g_little_endian keep their values; RunMain
// sets progname anew on each run. Setting fRtf to null only drops the pointer and closes nothing.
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
