#pragma once
// Sectioning, captions and unit numbers, the abstract and the title page.

#include <optional>
#include <string>

// Set while a table environment is open, so that its caption numbers a table.
extern bool g_processing_table;
// The number of the current unit ("section", "subsection", ...) as printed.
std::string FormatUnitNumber(const std::string& name);
// Takes the first \caption out of text and gives its argument.
std::optional<std::string> ExtractCaptionTag(std::string* text);
void CmdSection(int code);
void CmdCaption(int code);
void CmdAbstract(int code);
void CmdTitlepage(int code);

void ResetSections();  // for tests
