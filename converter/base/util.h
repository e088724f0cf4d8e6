#pragma once
// String helpers, opening files beside the document, the temporary
// directory and the scale of embedded bitmaps.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::optional<std::string> strdup_noblanks(const std::optional<std::string>& s);
std::optional<std::string> strdup_nobadchars(const std::optional<std::string>& text);
std::optional<std::string> strdup_noendblanks(const std::optional<std::string>& s);
// The pieces of text between the separators (an empty text gives one empty piece).
std::vector<std::string> SplitAt(const std::string& text, char separator);
// A hash for command names, which are short: computed inline (FNV-1a) rather than by a
// call into the library for every look-up.
struct CommandNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept {
    size_t h = 14695981039346656037ULL;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
  }
};
// An ASCII letter, what isalpha says in the C locale, without a call into the C library.
inline bool IsAsciiLetter(char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Opens path relative to the document's directory; warns and gives null on failure.
FILE* my_fopen(const std::string& path, const char* mode);
// A name as the document's files are looked up: in the document's directory unless
// it is absolute.
std::string DocumentPath(const std::string& name);
// Reads a file that LaTeX or BibTeX left beside the document (.aux, .bbl, .toc and the
// like) whole. Only a regular file is read: a device, a pipe or a folder of that name
// could hang the run or fill its memory, so it is a warning and reads as missing.
// warn_missing: warn "Cannot open <name>" when the file is absent, as my_fopen does.
std::optional<std::string> ReadSideFile(const std::string& name, bool warn_missing);

std::string getTmpPath();
double getUserPngScale();
double setUserPngScale(double sc);
void ResetUserPngScale();  // for tests
