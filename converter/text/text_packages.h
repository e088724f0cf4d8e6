#pragma once
// The options of the text packages converted here (acronym, glossaries, csquotes,
// todonotes, fixme...), given by \usepackage.

#include <optional>
#include <string>

#include "text/acronyms.h"
#include "text/filler.h"
#include "text/layout_packages.h"
#include "text/notes_margin.h"
#include "text/quotes.h"
#include "text/underlines.h"

// Takes a package of this family with its options; false for any other package.
bool SetTextPackage(const std::string& package, const std::optional<std::string>& options);

// \xspace: a space unless punctuation, a closing brace or another space follows.
void CmdXspace(int code);

// The rows of their commands in the body's table.
// clang-format off
#define TEXT_PACKAGE_COMMAND_ROWS \
    TEXT_LINE_COMMAND_ROWS \
    QUOTE_COMMAND_ROWS \
    MARGIN_NOTE_COMMAND_ROWS \
    FILLER_COMMAND_ROWS \
    LAYOUT_PACKAGE_COMMAND_ROWS \
    {"xspace", CmdXspace, 0},
// And in the preamble's: definitions and settings made before the text.
#define TEXT_PACKAGE_PREAMBLE_ROWS \
    GLOSSARY_COMMAND_ROWS \
    LAYOUT_PACKAGE_COMMAND_ROWS \
    {"sethlcolor", CmdTextLine, TEXT_LINE_SET_HIGHLIGHT},
// clang-format on
