#pragma once
// Boxes (\mbox and its kin, minipage) and the section sign that doubles as a column
// separator.

void CmdBox(int code);
void CmdMinipage(int code);
void CmdColsep(int code);
