#pragma once
// Program-wide run settings and document state shared by the converter's modules.
// Everything else lives in the module that owns it.

#include <cstdio>
#include <optional>
#include <string>

// Run settings, set once from the command line.
extern int g_verbosity_level;
extern bool g_RTF_warnings;
extern int g_safety_braces;
extern int g_dots_per_inch;
extern char g_field_separator;
extern bool g_inline_eq_align;
extern bool g_latex_figures;
extern bool g_equation_display_rtf;
extern bool g_equation_inline_rtf;
extern bool g_equation_display_bitmap;
// The Office Math form (-M32 displayed, -M64 inline).
extern bool g_equation_display_omath;
extern bool g_equation_inline_omath;
extern bool g_equation_inline_bitmap;
extern bool g_equation_comment;
extern double g_user_eq_scale;
extern double g_user_fig_scale;
extern std::optional<std::string> g_config_path;
extern std::optional<std::string> g_tmp_path;
extern std::optional<std::string> g_tex_name;
extern std::optional<std::string> g_rtf_name;
extern std::optional<std::string> g_aux_name;
extern std::optional<std::string> g_bbl_name;
extern std::optional<std::string> g_home_dir;
extern std::string progname;
extern const char* Version;
extern std::string g_preamble;
// Whether the reader and the character loop take plain text in runs instead of one
// character at a time. Both ways write the same RTF; the tests compare them. Not an
// option of the command line: the environment variable PAPYRINE_CHARACTER_LOOP turns
// runs off.
extern bool g_text_runs;

// Document state.
extern bool GermanMode;
extern bool FrenchMode;
extern bool RussianMode;
extern std::string g_encoding;
extern int g_fcharset;
extern bool twoside;
extern bool twocolumn;
extern bool titlepage;
extern int g_document_type;
// The classes of g_document_type, as CmdDocumentStyle sets them.
enum DocumentType : int { DOC_ARTICLE = 1, DOC_REPORT = 2, DOC_BOOK = 3, DOC_SLIDES = 4, DOC_LETTER = 5 };
// Report and book number their sections within chapters.
inline bool HasChapters() { return g_document_type == DOC_REPORT || g_document_type == DOC_BOOK; }
extern bool g_processing_preamble;
extern bool g_processing_figure;
extern bool g_processing_eqnarray;
extern bool g_processing_tabular;
extern bool g_processing_tabbing;
extern int g_processing_arrays;
extern int g_processing_fields;
extern bool g_show_equation_number;
extern bool g_suppress_equation_number;
extern int g_equation_column;
extern int g_enumerate_depth;
extern bool g_aux_file_missing;
extern int indent;
extern char alignment;
extern int RecursionLevel;
extern FILE* fRtf;

// Labels of the unit whose number is written next.
extern std::optional<std::string> g_section_label;
extern std::optional<std::string> g_figure_label;
extern std::optional<std::string> g_table_label;
extern std::optional<std::string> g_equation_label;

// Resets every setting and state variable above to its start value (for tests).
void ResetGlobals();
