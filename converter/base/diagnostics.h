#pragma once
// Leveled messages on standard error and printf-style formatting into strings.
// This sits at the bottom of the house: what it shows of the reader's position and
// what it does on a fatal error come through hooks the driver installs.

#include <cstdarg>
#include <optional>
#include <string>

#define PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))

// Messages: level 0 ends the run (status 1), 1 warns, 2..7 trace.
void diagnostics(int level, const char* format, ...) PRINTF_LIKE(2, 3);

// At the default level a warning already printed with the same text is counted,
// not printed again; this prints the counts of those repeated, most frequent first,
// and forgets them. The end of the run calls it (EndRun too).
void PrintWarningSummary();
void ResetDiagnostics();

// The one way out after a fatal error: closes the RTF as a level-0 diagnostic does
// and ends the run with the status.
[[noreturn]] void EndRun(int status);

// printf into a std::string of any length.
std::string FormatString(const char* format, ...) PRINTF_LIKE(1, 2);
std::string FormatStringV(const char* format, va_list ap);

struct DiagnosticsHooks {
  // Where the reader stands: shown in front of every message.
  int (*line_number)();
  std::optional<std::string> (*file_name)();
  int (*brace_level)();
  // Called before anything is printed, so that RTF sent to standard error comes out in order.
  void (*before_print)();
  // Copies a warning into the RTF (option -W).
  void (*copy_warning)(const std::string& message);
  // Closes the output and ends the run after a fatal error; exit() follows if it returns.
  void (*fatal)(int status);
};
// Null members keep the built-in default (line 0, no file, no copy, exit).
void SetDiagnosticsHooks(const DiagnosticsHooks& hooks);

// A line that shows progress in place on a terminal; it is erased before any message
// is printed. Null: none.
void SetProgressEraser(void (*eraser)());
