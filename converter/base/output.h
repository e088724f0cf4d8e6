#pragma once
// The RTF output stream: one buffer in front of fRtf, the writers that fill it, the
// count of open groups, and opening and closing the file. This sits at the bottom of
// the house; the font tracker, the 8-bit encoder, the paragraph end and the header
// opening it needs are reached through hooks the driver installs.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/diagnostics.h"
#include "base/escape.h"

// The only writers of the RTF stream.
void fprintRTF(const char* format, ...) PRINTF_LIKE(1, 2);
void putRtfChar(char c);
// Writes text that needs no formatting, with the same font tracking as fprintRTF.
void WriteRtfText(const char* text, size_t length);
// Fixed RTF: the same as fprintRTF with a format that holds no '%', without building an
// argument list for every brace of a formula.
inline void WriteFixedRtf(std::string_view text) { WriteRtfText(text.data(), text.size()); }
// Text known to hold no brace, backslash or 8-bit byte: written as it is.
void WritePlainRtf(const char* text, size_t length);
// RTF that opens and closes no group and holds no 8-bit byte, whose only control words
// are \uN, \tab and \line and whose other backslashes escape a character: none of it
// touches the font state, so it goes out without a look at each byte.
void WriteFlatRtf(const char* text, size_t length);
// One character of RTF, the same as fprintRTF("%c", c).
void WriteRtfByte(char c);
// Text of the document (bytes) escaped for the place it goes to; like putRtfChar it
// does not inform the font tracker.
void WriteRtfEscaped(std::string_view text, RtfMode mode);

// A regular file (or a new one) is written under a temporary name beside it and renamed
// into place by CloseRtf, unless a fatal error ended the run and an earlier file of
// that name is there to keep; an output that is the input document is refused.
void OpenRtfFile(const std::optional<std::string>& filename, FILE** f);
void CloseRtf(FILE** f);
// True once a write or the close of the RTF output failed (the message is printed).
bool RtfOutputFailed();
// Writes out a character the encoder still holds, to the stream fRtf is now.
void FlushPendingRtfChar();

// Closes the RTF output with its braces and ends the program.
[[noreturn]] void CloseRtfAndExit(int status);
// Called instead of exit() when set (the fuzzing harness leaves the run this way);
// it must not return.
extern void (*g_fatal_exit_hook)(int status);

// The stream the RTF really goes to while fRtf points at standard error during the preamble.
void SetHiddenRtfStream(FILE* f);
// Writes out what the RTF writers have buffered.
void FlushRtfOutput();
// Writes out the buffer when it holds RTF meant for standard error, so that a message
// printed there comes after it.
void FlushRtfBeforeMessage();
// Copies a warning into the RTF as red text (option -W); skipped while the preamble
// writes to standard error.
void WriteRtfWarning(const std::string& message);
// Forgets what is buffered and for which stream (for tests that reuse streams).
void DiscardRtfOutput();
// While on, every \pard written (outside a destination such as a footnote) is followed
// by \intbl, so that a display or list inside a table cell stays in the cell. Returns
// the previous setting.
bool SetPardInTableCell(bool on);
// A table of the header that the body adds entries to (the list table, the colour
// table): its place is marked where the header has it, and its text is written there
// when the output is closed, from everything the run found. The body is written to a
// file first (the temporary file beside the output, or one in the temporary directory
// for standard output and devices), and the header's tables are put in front of it at
// the end, so only the tables' own records are kept in memory. The writer hands its
// text to emit in pieces of any size; it must not write through fprintRTF.
using HeaderTableWriter = void (*)(void (*emit)(std::string_view text));
void MarkHeaderTable(HeaderTableWriter write);
// Called once the document group has been opened in the real output.
void MarkRtfDocumentOpened();
// Forgets a close in progress and what is buffered (for tests and the fuzzing harness).
void ResetOutput();

struct OutputHooks {
  // The font tracker follows every real group and control word written.
  void (*group_opened)();
  void (*group_closed)();
  void (*control_word)(std::string_view text_from_backslash);
  // Bytes of 0x80 and above go to the encoder; an unfinished character is flushed
  // before any other byte is written.
  void (*eight_bit_char)(char c);
  void (*flush_eight_bit)();
  // What CloseRtf writes before the closing braces: the last paragraph's end, and the
  // document opening when the run stopped before the header.
  void (*end_paragraph)();
  void (*open_document)();
};
// Null members do nothing.
void SetOutputHooks(const OutputHooks& hooks);

// Pictures that outside programs make for the whole document at once are written as
// marks (bytes that no other RTF holds) and put in place when the output is complete.
// finish runs at the start of CloseRtf, while the output is still open; rewrite gets
// the finished file under its temporary name and rewrites it in place (false: the
// output failed), or an empty name when the file is not kept. A null member does
// nothing.
struct RtfFinisher {
  void (*finish)();
  bool (*rewrite)(const std::string& path);
};
void SetRtfFinisher(const RtfFinisher& finisher);
// Whether the output is a file that the finisher can rewrite before it is put in place
// (standard output is not).
bool RtfOutputRewritable();
// Writes bytes into the RTF stream as they are, marks included.
void WriteRtfMark(const std::string& bytes);
