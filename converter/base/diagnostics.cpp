// The leveled diagnostics printer and the string formatter.

#include "base/diagnostics.h"

#include <cstdio>
#include <cstdlib>

#include "base/globals.h"

namespace {

int NoLine() { return 0; }
std::optional<std::string> NoFile() { return std::nullopt; }
int NoBraces() { return 0; }
void NothingBefore() {}
void NoCopy(const std::string&) {}
void PlainExit(int status) { exit(status); }

DiagnosticsHooks hooks = {NoLine, NoFile, NoBraces, NothingBefore, NoCopy, PlainExit};
void (*erase_progress)() = nullptr;

}  // namespace

void SetProgressEraser(void (*eraser)()) { erase_progress = eraser; }

void SetDiagnosticsHooks(const DiagnosticsHooks& h) {
  hooks.line_number = h.line_number ? h.line_number : NoLine;
  hooks.file_name = h.file_name ? h.file_name : NoFile;
  hooks.brace_level = h.brace_level ? h.brace_level : NoBraces;
  hooks.before_print = h.before_print ? h.before_print : NothingBefore;
  hooks.copy_warning = h.copy_warning ? h.copy_warning : NoCopy;
  hooks.fatal = h.fatal ? h.fatal : PlainExit;
}

std::string FormatStringV(const char* format, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char small[256];
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(out.data(), out.size(), format, ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string FormatString(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = FormatStringV(format, ap);
  va_end(ap);
  return s;
}

void diagnostics(int level, const char* format, ...) {
  if (level <= g_verbosity_level) {
    if (erase_progress) erase_progress();
    hooks.before_print();
    int line = hooks.line_number();
    if (level == 0) {
      fprintf(stderr, "\nError! line=%d ", line);
    } else if (level == 1) {
      fprintf(stderr, "\nWarning line=%d ", line);
    } else if (level <= 6) {
      std::optional<std::string> name = hooks.file_name();
      fprintf(stderr, "\n%s %4d rec=%d ", name ? name->c_str() : "(null)", line, RecursionLevel);
      int braces = hooks.brace_level();
      for (int i = 0; i < braces; i++) fputc('{', stderr);
      for (int i = braces; i < 8; i++) fputc(' ', stderr);
      for (int i = 0; i < RecursionLevel; i++) fputs("  ", stderr);
    } else {
      fprintf(stderr, "\nline=%d ", line);
    }
    va_list ap;
    va_start(ap, format);
    std::string msg = FormatStringV(format, ap);
    va_end(ap);
    // The RTF copy goes first.
    if (level == 1 && g_RTF_warnings) hooks.copy_warning(msg);
    fputs(msg.c_str(), stderr);
  }
  if (level == 0) {
    fputc('\n', stderr);
    EndRun(1);
  }
}

void EndRun(int status) {
  hooks.fatal(status);
  exit(status);
}
