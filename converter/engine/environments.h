#pragma once
// \begin{name} and \end{name}, looked up in the environment table.

// \begin (code 1) and \end (code 0).
void CmdBeginEnd(int code);
// An environment whose only effect is a command table of its own while it is open.
void Environment(int code);
