// The document's own packages and classes: a local x.sty or x.cls read as LaTeX
// reads a package, for the definitions it makes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The path of name.ext (ext with its dot) beside the document or in a folder that
// TEXINPUTS names; none when there is no such regular file.
std::optional<std::string> FindLocalFile(const std::string& name, const char* ext);

// Reads the local package name.sty with these options when there is one; false when
// there is none (the caller then treats the name as it always has).
bool LoadLocalPackage(const std::string& name, const std::string& options);
// Reads the local class name.cls; false when there is none. The class's own
// \LoadClass sets the document type; without one, the caller's default stays.
bool LoadLocalClass(const std::string& name, const std::string& options);

// Every package the document and its packages asked for, for \@ifpackageloaded.
void NotePackageLoaded(const std::string& name);
// Whether \usepackage (or a package the document read) loaded the package.
bool IsPackageLoaded(const std::string& name);
void NoteClassLoaded(const std::string& name);

// Runs the \AtBeginDocument texts of the packages read (their definitions take
// effect; their text goes nowhere).
void RunAtBeginDocument();

// Reads a text of definitions (a bibliography's leading ones) as a package is read.
void ReadDefinitions(const std::string& text, const std::string& shown);
// The text with the user's commands, LaTeX's kernel helpers and \csname..\endcsname
// expanded and register assignments dropped, '@' a letter; expanded in pieces that
// begin at each piece_start (an entry's \bibitem), so that each stays small.
std::string ExpandUserCommands(const std::string& text, std::string_view piece_start);

// \makeatletter (code 1) and \makeatother (0).
void CmdMakeAtLetter(int code);
// \begingroup (code 1) and \endgroup (0): a \makeatletter between them ends with the group.
void CmdGroupAtLetter(int code);

// Whether a name (without backslash) is known as a command: a user definition, a row
// of a command table, or an entry of direct.cfg or ignore.cfg.
bool IsKnownCommandName(std::string_view name);

void ResetPackages();  // for tests
