#pragma once
// Bookmarks around unit numbers.

#include <optional>
#include <string>

void InsertBookmark(const std::optional<std::string>& name, const std::string& text);
bool ExistsBookmark(const std::string& name);
void RecordBookmark(const std::string& name);
void ResetBookmarks();  // for tests
