#pragma once
// csquotes: quotations with the marks of the document's language (or of the style
// the package options choose), outer and inner marks alternating as they nest.

#include <optional>
#include <string>

// Codes of CmdQuotation.
enum {
  QUOTE_ENQUOTE = 1,        // \enquote{text}
  QUOTE_ENQUOTE_INNER = 2,  // \enquote*{text}: the inner marks
  QUOTE_TEXTQUOTE = 3,      // \textquote[cite][punct]{text}
  QUOTE_BLOCKQUOTE = 4,     // \blockquote[cite][punct]{text}
  QUOTE_FOREIGN = 5,        // \foreignquote{lang}{text}, \hyphenquote
  QUOTE_FOREIGN_BLOCK = 6,  // \foreignblockquote{lang}[cite]{text}
};
void CmdQuotation(int code);
// The displayquote environment (an indented block; the citation after it).
void CmdDisplayQuote(int code);

// csquotes' options from \usepackage: style=, autostyle, LANGUAGE=variant.
void SetQuoteOptions(const std::optional<std::string>& options);
void ResetQuotes();  // for tests

// clang-format off
#define QUOTE_COMMAND_ROWS \
    {"enquote", CmdQuotation, QUOTE_ENQUOTE}, \
    {"enquote*", CmdQuotation, QUOTE_ENQUOTE_INNER}, \
    {"textquote", CmdQuotation, QUOTE_TEXTQUOTE}, \
    {"textquote*", CmdQuotation, QUOTE_TEXTQUOTE}, \
    {"blockquote", CmdQuotation, QUOTE_BLOCKQUOTE}, \
    {"foreignquote", CmdQuotation, QUOTE_FOREIGN}, \
    {"foreignquote*", CmdQuotation, QUOTE_FOREIGN}, \
    {"hyphenquote", CmdQuotation, QUOTE_FOREIGN}, \
    {"hyphenquote*", CmdQuotation, QUOTE_FOREIGN}, \
    {"foreignblockquote", CmdQuotation, QUOTE_FOREIGN_BLOCK},
// clang-format on
