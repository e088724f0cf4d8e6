#pragma once
// \begin{name} and \end{name}, looked up in the environment table.

// \begin (ENV_BEGIN) and \end (ENV_END).
void CmdBeginEnd(int code);
// An environment whose only effect is a command table of its own while it is open.
void Environment(int code);
