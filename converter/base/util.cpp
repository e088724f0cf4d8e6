/*
 * Cleans and splits strings, opens files beside the document, picks the temporary directory and
 * keeps the bitmap scale. The string helpers hand a missing string back as missing, so calls can
 * be chained without a test. The scale is the only state kept here: -1 marks it unset, and the
 * first read then fixes it from g_user_eq_scale.
 */
#include "base/util.h"

#include <cctype>
#include <cstdlib>

#include "base/diagnostics.h"
#include "base/globals.h"

namespace {
double user_png_scale = -1.0;
}

std::optional<std::string> strdup_noblanks(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  std::string out;
  out.reserve(s->size());
  for (char c : *s)
    if (c != ' ' && c != '\n') out.push_back(c);
  return out;
}

// Blanks are dropped before the replacing starts, so they leave no underscore: "a b.c" gives
// "ab_c".
std::optional<std::string> strdup_nobadchars(const std::optional<std::string>& text) {
  std::optional<std::string> out = strdup_noblanks(text);
  if (!out) return out;
  for (char& c : *out) {
    unsigned char u = static_cast<unsigned char>(c);
    // The range test turns each byte of a UTF-8 letter into an underscore, whatever the locale.
    if (!(u < 128 && isalnum(u))) c = '_';
  }
  return out;
}

std::optional<std::string> strdup_noendblanks(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  size_t b = s->find_first_not_of(" \n");
  // Text of blanks alone gives an empty string, not a missing one.
  if (b == std::string::npos) return std::string();
  size_t e = s->find_last_not_of(" \n");
  return s->substr(b, e - b + 1);
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

FILE* my_fopen(const std::string& path, const char* mode) {
  diagnostics(4, "Opening <%s>, mode=[%s]", path.c_str(), mode);
  bool absolute = !path.empty() && path[0] == '/';
  // No slash is added between the two, so g_home_dir must end in one.
  std::string full = g_home_dir && !absolute ? *g_home_dir + path : path;
  diagnostics(4, "Opening <%s>", full.c_str());
  FILE* f = fopen(full.c_str(), mode);
  if (!f) {
    diagnostics(1, "Cannot open <%s>", full.c_str());
    fflush(nullptr);
  }
  return f;
}

std::string getTmpPath() {
  std::string dir;
  if (g_tmp_path) {
    dir = *g_tmp_path;
  } else if (const char* t = getenv("TMPDIR")) {
    dir = t;
  } else {
    dir = "/tmp/";
  }
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

double getUserPngScale() {
  if (user_png_scale == -1.0) user_png_scale = g_user_eq_scale > 0 ? g_user_eq_scale : 1.0;
  return user_png_scale;
}

double setUserPngScale(double sc) {
  // The stored value is returned as it is, so -1 when the scale was still unset.
  double old = user_png_scale;
  user_png_scale = sc > 0 ? sc : g_user_eq_scale;
  return old;
}

void ResetUserPngScale() { user_png_scale = -1.0; }
