#pragma once
// String helpers, opening files beside the document, the temporary
// directory and the scale of embedded bitmaps.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

std::optional<std::string> strdup_noblanks(const std::optional<std::string>& s);
std::optional<std::string> strdup_nobadchars(const std::optional<std::string>& text);
std::optional<std::string> strdup_noendblanks(const std::optional<std::string>& s);
// The pieces of text between the separators (an empty text gives one empty piece).
std::vector<std::string> SplitAt(const std::string& text, char separator);

// Opens path relative to the document's directory; warns and gives null on failure.
FILE* my_fopen(const std::string& path, const char* mode);

std::string getTmpPath();
double getUserPngScale();
double setUserPngScale(double sc);
void ResetUserPngScale();  // for tests
