#pragma once
// Packages that change the layout of paragraphs: setspace's line spacing,
// ragged2e's alignments, changepage's adjustwidth and multicol's columns.

// Codes of CmdLineSpacing.
enum {
  SPACING_SINGLE = 1,              // \singlespacing, singlespace
  SPACING_ONEHALF = 2,             // \onehalfspacing, onehalfspace
  SPACING_DOUBLE = 3,              // \doublespacing, doublespace
  SPACING_STRETCH = 4,             // \setstretch{factor}
  SPACING_ENVIRONMENT = 5,         // spacing{factor}
  SPACING_IN_ENVIRONMENT = 0x100,  // added for the environments, which end restores
};
// A declaration (as a command) or an environment (with the begin flag) that sets the
// line spacing of the paragraphs that follow.
void CmdLineSpacing(int code);
// The line spacing of a paragraph, in RTF's \sl units (240 a line); 0 for single.
int LineSpacing();

enum { JUSTIFY_ENVIRONMENT = 1 };
void CmdJustifying(int code);   // \justifying (0), and the justify environment
void CmdAdjustWidth(int code);  // adjustwidth{left}{right}, adjustwidth*
void CmdMulticols(int code);    // multicols{n}[preface], multicols*
void ResetLayoutPackages();     // for tests

// clang-format off
#define LAYOUT_PACKAGE_COMMAND_ROWS \
    {"singlespacing", CmdLineSpacing, SPACING_SINGLE}, \
    {"onehalfspacing", CmdLineSpacing, SPACING_ONEHALF}, \
    {"doublespacing", CmdLineSpacing, SPACING_DOUBLE}, \
    {"setstretch", CmdLineSpacing, SPACING_STRETCH}, \
    {"justifying", CmdJustifying, 0}, \
    {"RaggedRight", CmdCentering, RAGGED_RIGHT}, \
    {"RaggedLeft", CmdCentering, RAGGED_LEFT}, \
    {"Centering", CmdCentering, CENTERING},
#define LAYOUT_PACKAGE_ENVIRONMENT_ROWS \
    {"singlespace", CmdLineSpacing, SPACING_SINGLE | SPACING_IN_ENVIRONMENT}, \
    {"singlespace*", CmdLineSpacing, SPACING_SINGLE | SPACING_IN_ENVIRONMENT}, \
    {"onehalfspace", CmdLineSpacing, SPACING_ONEHALF | SPACING_IN_ENVIRONMENT}, \
    {"doublespace", CmdLineSpacing, SPACING_DOUBLE | SPACING_IN_ENVIRONMENT}, \
    {"spacing", CmdLineSpacing, SPACING_ENVIRONMENT | SPACING_IN_ENVIRONMENT}, \
    {"justify", CmdJustifying, JUSTIFY_ENVIRONMENT}, \
    {"FlushLeft", CmdAlign, ALIGN_LEFT}, \
    {"FlushRight", CmdAlign, ALIGN_RIGHT}, \
    {"Center", CmdAlign, ALIGN_CENTER}, \
    {"adjustwidth", CmdAdjustWidth, 0}, \
    {"adjustwidth*", CmdAdjustWidth, 0}, \
    {"multicols", CmdMulticols, 0}, \
    {"multicols*", CmdMulticols, 0},
// clang-format on
