// The leveled diagnostics printer and the string formatter.

#include "base/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "base/globals.h"

namespace {

// Formats printf-style messages into strings and writes those at or below the verbosity level to
// standard error, with a prefix chosen by level. The reader's position, the RTF copy of a warning
// and the way out are reached through one table of function pointers. That table starts with the
// stubs below and gets a stub wherever a caller passes null, so it is called without checks. A
// level-0 message continues into EndRun and does not return.
int NoLine() { return 0; }
std::optional<std::string> NoFile() { return std::nullopt; }
int NoBraces() { return 0; }
void NothingBefore() {}
void NoCopy(const std::string&) {}
void PlainExit(int status) { exit(status); }

DiagnosticsHooks hooks = {NoLine, NoFile, NoBraces, NothingBefore, NoCopy, PlainExit};
void (*erase_progress)() = nullptr;

// At the default level a warning is printed the first time its text comes; the
// repeats are counted for the summary at the end of the run.
struct SeenWarning {
  std::string text;
  long count;
  int first_line;
};
std::vector<SeenWarning> seen_warnings;
std::unordered_map<std::string, size_t> seen_index;

// True when the warning was printed before and is only counted this time.
bool CountRepeat(const std::string& msg, int line) {
  auto [it, added] = seen_index.try_emplace(msg, seen_warnings.size());
  if (added) {
    seen_warnings.push_back({msg, 1, line});
    return false;
  }
  seen_warnings[it->second].count++;
  return true;
}

// A summary line shows the first line of a message's text, without the blanks and
// line feeds some messages begin or end with.
std::string FirstLine(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\n");
  if (b == std::string::npos) return std::string();
  size_t e = s.find('\n', b);
  std::string line = s.substr(b, e == std::string::npos ? std::string::npos : e - b);
  return line.substr(0, line.find_last_not_of(" \t") + 1);
}

}  // namespace

void ResetDiagnostics() {
  seen_warnings.clear();
  seen_index.clear();
}

void PrintWarningSummary() {
  std::vector<const SeenWarning*> repeated;
  for (const SeenWarning& w : seen_warnings)
    if (w.count > 1) repeated.push_back(&w);
  if (!repeated.empty()) {
    // Most frequent first; among equals, the one that came first.
    std::stable_sort(repeated.begin(), repeated.end(),
                     [](const SeenWarning* a, const SeenWarning* b) { return a->count > b->count; });
    if (erase_progress) erase_progress();
    hooks.before_print();
    fprintf(stderr, "\nRepeated warnings, each printed once above:");
    for (const SeenWarning* w : repeated)
      fprintf(stderr, "\n  %s: %ld times, first on line %d", FirstLine(w->text).c_str(), w->count, w->first_line);
    fputc('\n', stderr);
  }
  ResetDiagnostics();
}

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
  // vsnprintf uses up the list it is given, so the first pass works on a copy and leaves ap intact
  // for a second one.
  va_copy(copy, ap);
  char small[256];
  int n = vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the terminating null: 255 characters still fit in the buffer, 256 need the second
  // pass.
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
  if (level == 1 && g_verbosity_level == 1) {
    hooks.before_print();
    int line = hooks.line_number();
    va_list ap;
    va_start(ap, format);
    std::string msg = FormatStringV(format, ap);
    va_end(ap);
    // Every copy goes into the RTF, where it marks its own place in the text.
    if (g_RTF_warnings) hooks.copy_warning(msg);
    if (CountRepeat(msg, line)) return;
    if (erase_progress) erase_progress();
    fprintf(stderr, "\nWarning line=%d ", line);
    fputs(msg.c_str(), stderr);
    return;
  }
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
  PrintWarningSummary();
  hooks.fatal(status);
  exit(status);
}
