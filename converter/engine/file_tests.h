#pragma once
// LaTeX's file tests, decided from the files beside the document.

// \IfFileExists{file}{yes}{no} (code 0) and \InputIfFileExists{file}{yes}{no}
// (code 1, which reads the file after the yes branch).
enum { FILE_TEST_IF_EXISTS = 0, FILE_TEST_INPUT_IF_EXISTS = 1 };
void CmdIfFileExists(int code);

void ResetFileTests();
