#pragma once
// Dispatch tables of built-in commands and environments, and the environment stack.

#include <string>

// Added to a row's parameter when an environment opens.
constexpr int ON = 0x4000;

struct CommandArray {
  const char* cpCommand;
  void (*func)(int code);
  int param;
};

// Table codes for PushEnvironment.
enum {
  PREAMBLE_MODE = 1,
  DOCUMENT_MODE = 2,
  ITEMIZE_MODE = 3,
  ENUMERATE_MODE = 4,
  DESCRIPTION_MODE = 5,
  LETTER_MODE = 8,
  IGNORE_MODE = 9,
  HYPERLATEX_MODE = 10,
  GERMAN_MODE = 12,
  FRENCH_MODE = 13,
  RUSSIAN_MODE = 14,
};

int CallCommandFunc(const std::string& name);
// The built-in command of that name from the tables of the open environments, past
// any definition of the name.
int CallBuiltin(const std::string& name);
// Whether some command table has a row of this name.
bool HasCommandRow(const std::string& name);
int CallParamFunc(const std::string& name, int add);
void PushEnvironment(int code);
void PopEnvironment();
int EnvironmentDepth();    // number of tables on the stack
void ResetEnvironments();  // for tests
