#pragma once
// Labels, references, citations from the .aux file, bookmarks, index entries and links.

#include <optional>
#include <string>

void InsertBookmark(const std::optional<std::string>& name, const std::string& text);
bool ExistsBookmark(const std::string& name);
void RecordBookmark(const std::string& name);
std::optional<std::string> ScanAux(const std::string& token, const std::string& reference, int code);

void CmdLabel(int code);
void CmdIndex(int code);
void CmdPrintIndex(int code);
void CmdHtml(int code);
// Hyperlatex \link and \xlink: dropped with their arguments.
void CmdLink(int code);

void ResetBookmarks();  // for tests
