#include "base/util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

std::optional<std::string> strdup_nobadchars(const std::optional<std::string>& text) {
  std::optional<std::string> out = strdup_noblanks(text);
  if (!out) return out;
  for (char& c : *out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!(u < 128 && isalnum(u))) c = '_';
  }
  return out;
}

std::optional<std::string> strdup_noendblanks(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  size_t b = s->find_first_not_of(" \n");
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

std::string DocumentPath(const std::string& name) {
  bool absolute = !name.empty() && name[0] == '/';
  return g_home_dir && !absolute ? *g_home_dir + name : name;
}

FILE* my_fopen(const std::string& path, const char* mode) {
  diagnostics(4, "Opening <%s>, mode=[%s]", path.c_str(), mode);
  std::string full = DocumentPath(path);
  diagnostics(4, "Opening <%s>", full.c_str());
  FILE* f = fopen(full.c_str(), mode);
  if (!f) {
    diagnostics(1, "Cannot open <%s>", full.c_str());
    fflush(nullptr);
  }
  return f;
}

std::optional<std::string> ReadSideFile(const std::string& name, bool warn_missing) {
  std::string full = DocumentPath(name);
  diagnostics(4, "Opening <%s>", full.c_str());
  // Opened without blocking, so that a pipe with no writer cannot stop the run before
  // its kind is known; the kind is asked of the open file, not of the name.
  int fd = open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (warn_missing) diagnostics(1, "Cannot open <%s>", full.c_str());
    return std::nullopt;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    diagnostics(1, "<%s> is not a regular file; it is read as missing", full.c_str());
    return std::nullopt;
  }
  std::string text;
  if (st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof buf);
    if (got > 0) {
      text.append(buf, static_cast<size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      int err = errno;
      close(fd);
      diagnostics(1, "Error reading <%s>: %s; it is read as missing", full.c_str(), strerror(err));
      return std::nullopt;
    }
  }
  close(fd);
  return text;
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
  double old = user_png_scale;
  user_png_scale = sc > 0 ? sc : g_user_eq_scale;
  return old;
}

void ResetUserPngScale() { user_png_scale = -1.0; }
