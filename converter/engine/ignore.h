#pragma once
// Commands that ignore.cfg drops with their arguments, and unknown environments.

#include <string>

// Drops \name with what its ignore.cfg kind says; 1 when \name is listed there.
int TryVariableIgnore(const std::string& name);
// A class option or package that ignore.cfg names: accepted as it is, without
// reading anything that follows it in the input.
bool IsIgnoredOption(const std::string& name);
// Drops the value of an assignment (NUMBER, MEASURE, OTHER).
void IgnoreVar();
// Drops the command that follows (COMMAND).
void IgnoreCmd();
// Skips an environment that ignore.cfg lists as ENVIRONMENT, through its \end.
void Ignore_Environment(const std::string& name);
// An environment that nothing knows: its body is converted as text, with one
// warning for each name.
void ConvertUnknownEnvironment(const std::string& name);
void ResetIgnore();  // for tests
// Drops the text of an environment whose \begin{name} has been read, through its
// matching \end{name}; environments of the same name inside it are skipped whole.
void SkipEnvironmentBody(const std::string& name, bool raw);

// Commands that write nothing.
void CmdIgnore(int code);
void CmdBottom(int code);
// \verbositylevel{n} sets the trace level from inside the document.
void CmdVerbosityLevel(int code);
// Drops an argument given without braces, up to the first character that ends it.
void Cmd_OptParam_Without_braces(int code);
