#pragma once
// The stack of input sources with the character reader and line tracking, and the
// readers of command arguments.

#include <optional>
#include <string>
#include <string_view>

// Sources: a file (or standard input when the name is none or "-") or a string.
int PushSource(const std::optional<std::string>& filename, const std::optional<std::string_view>& string);
void PopSource();
bool StillSource();
int SourceDepth();  // number of open sources

char getRawTexChar();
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

// Clears every source and the reader state (for tests).
void ResetParser();
