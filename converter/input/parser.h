#pragma once
// The stack of input sources with the character reader and line tracking, and the
// readers of command arguments.

#include <optional>
#include <string>
#include <string_view>

// Sources: a file (or standard input when the name is none or "-") or a string.
int PushSource(const std::optional<std::string>& filename, const std::optional<std::string_view>& string);
// A string source that takes the text over instead of copying it.
void PushSourceOwned(std::string&& text);
void PopSource();
bool StillSource();
int SourceDepth();       // number of open sources
size_t FileBytesRead();  // bytes of every file read as a source so far
// Whether '@' counts as a letter in command names (a package file, \makeatletter).
void SetAtLetter(bool letter);
bool AtIsLetter();
// The whole text of the top source (a file is read whole when it is pushed).
std::string_view CurrentSourceText();
// The text of the top source that is still to be read, left unread.
std::string_view UnreadSourceText();

char getRawTexChar();
// Direct access for the conversion loop's prose path: the text and read position of
// the top source when it is a string, and moving past characters it has taken.
bool PeekStringSource(std::string_view* text, size_t* pos);
void AdvanceStringSource(size_t count, int newlines);
// Moves past count characters of the string source on top, leaving the reader as
// count calls of getTexChar (raw: getRawTexChar) would leave it; the caller has made
// sure that none of them is a comment sign. False (and nothing read) when the top
// source is not a string holding that many characters, or when a trace is wanted.
bool TakeStringSource(size_t count, bool raw);
// Leaves the reader as pushing a string of the one character c, reading it and the
// end of the string, and popping it would; false (nothing changed) where that
// would not be a plain read (tracing, the source stack full).
bool ReadOneCharacterString(char c);
// Appends to out the run of bytes of the top source up to the next backslash, comment
// sign or byte that the reader would normalise; returns its length.
size_t TakeRawRun(std::string* out);
char getTexChar();
void ungetTexChar(char c);
void skipToEOL();
char getNonBlank();
char getNonSpace();
void skipSpaces();
int getSameChar(char c);

int CurrentLineNumber();
std::optional<std::string> CurrentFileName();
void UpdateLineNumber(const std::string& text);
void PushTrackLineNumber(bool flag);
void PopTrackLineNumber();

// After a character read from the input was appended to out: when it is a short
// verbatim character, or ends the name of an inline verbatim command (\verb, \Verb,
// \lstinline, \mintinline), copies the verbatim text that follows from the input as it
// stands, comments included, and returns true.
bool CopyVerbatimAtEnd(std::string* out);

// After a '}' appended to out: when out ends with the \begin of a verbatim
// environment (verbatim, verbatim*, Verbatim, lstlisting), copies its body and its
// \end from the input as they stand and returns true, so that a scanner looking for
// the end of an enclosing environment or group does not find it in verbatim text.
bool CopyVerbatimEnvironmentAtEnd(std::string* out);

// Argument readers.
std::string getBraceParam();
std::optional<std::string> getBracketParam();
std::string getDelimitedText(char left, char right, bool raw);
void parseBrace();
void parseBracket();
std::optional<std::string> getSimpleCommand();
std::string getTexUntil(const std::string& target, bool raw);
int getDimension();
void CmdIgnoreParameter(int code);

// Reads the body ahead up to the next sectioning command: the text before it, the
// command with its title (none at the end of the document) and the first label.
void getSection(std::string* body, std::optional<std::string>* next_head, std::optional<std::string>* label);

// The label of the first \\label in text, made safe as a bookmark name; none without one.
std::optional<std::string> ExtractLabelTag(const std::string& text);

// What the reader needs from the modules above it, installed by the driver: the
// current font size in half points for em and ex, a named length in twips, and what
// reading german.sty or french.sty selects.
struct ReaderHooks {
  int (*font_size)();
  int (*named_length)(const std::string& name);
  void (*language_style)(const std::string& language);
};
// Null members keep the built-in default (20 half points, length 0, nothing).
void SetReaderHooks(const ReaderHooks& hooks);

// The section splitter expands the user's commands and environments as it reads and
// stores definitions as it meets them; the definition store above it is reached
// through these, installed by the driver. Null members mean no user definitions.
enum class SplitDefinition { NewCommand, Def, RenewCommand };
struct SplitterHooks {
  int (*definition_count)();
  // Whether some user command's name begins with the first n characters of text.
  bool (*maybe_definition)(std::string_view text, size_t n);
  int (*exists_definition)(std::string_view name);  // index, or -1
  // Reads the arguments of the command from the input; the text it stands for.
  std::optional<std::string> (*expand_definition)(int index);
  int (*exists_environment)(std::string_view name);  // index, or -1
  // code 1: \begin with its arguments read from the input; 2: \end.
  std::optional<std::string> (*expand_environment)(int index, int code);
  int (*exists_theorem)(std::string_view name);  // index, or -1
  // Reads the definition whose command the splitter has just read.
  void (*read_definition)(SplitDefinition kind);
};
void SetSplitterHooks(const SplitterHooks& hooks);

// Clears every source and the reader state (for tests).
void ResetParser();
