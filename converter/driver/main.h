#pragma once
// The run driver, the leveled diagnostics printer and the RTF output stream.

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

#define PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))

// Whole run: options, names, start-up, conversion, close. Returns the exit status.
int papyrine_main(int argc, char** argv);

[[noreturn]] void usage();
void SetEndianness();
void InitializeLatexLengths();
void ConvertLatexPreamble();
void ConvertWholeDocument();

// Messages: level 0 ends the run (status 1), 1 warns, 2..7 trace.
void diagnostics(int level, const char* format, ...) PRINTF_LIKE(2, 3);

// The only writers of the RTF stream.
void fprintRTF(const char* format, ...) PRINTF_LIKE(1, 2);
void putRtfChar(char c);
// Writes text that needs no formatting, with the same font tracking as fprintRTF.
void WriteRtfText(const char* text, size_t length);
// Text known to hold no brace, backslash or 8-bit byte: written as it is.
void WritePlainRtf(const char* text, size_t length);
// One character of RTF, the same as fprintRTF("%c", c).
void WriteRtfByte(char c);

// Closes the RTF output with its braces and ends the program.
[[noreturn]] void CloseRtfAndExit(int status);
// Called instead of exit() when set (the fuzzing harness leaves the run this way);
// it must not return.
extern void (*g_fatal_exit_hook)(int status);
void ResetDriver();  // for the fuzzing harness

void OpenRtfFile(const std::optional<std::string>& filename, FILE** f);
void CloseRtf(FILE** f);

// The stream the RTF really goes to while fRtf points at standard error during the preamble.
void SetHiddenRtfStream(FILE* f);
// Writes out what the RTF writers have buffered.
void FlushRtfOutput();
// Forgets what is buffered and for which stream (for tests that reuse streams).
void DiscardRtfOutput();
// Called once the document group has been opened in the real output.
void MarkRtfDocumentOpened();

// printf into a std::string of any length.
std::string FormatString(const char* format, ...) PRINTF_LIKE(1, 2);
std::string FormatStringV(const char* format, va_list ap);
