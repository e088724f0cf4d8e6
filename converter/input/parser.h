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
int SourceDepth();  // number of open sources
// The whole text of the top source (a file is read whole when it is pushed).
std::string_view CurrentSourceText();

char getRawTexChar();
// Direct access for the conversion loop's prose path: the text and read position of
// the top source when it is a string, and moving past characters it has taken.
bool PeekStringSource(std::string_view* text, size_t* pos);
void AdvanceStringSource(size_t count, int newlines);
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

// Clears every source and the reader state (for tests).
void ResetParser();
