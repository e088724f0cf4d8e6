#pragma once
// The run driver: the top of the house, the only module that knows every other.

// Whole run: options, names, start-up, conversion, close. Returns the exit status.
int papyrine_main(int argc, char** argv);

[[noreturn]] void usage();
void InitializeLatexLengths();
void ConvertLatexPreamble();
void ConvertWholeDocument();

// Connects the bottom floor (output, diagnostics, reader) to the modules above it.
void InstallHooks();
// Puts every module's conversion state back to its start value and installs the
// hooks; used by the program, the unit tests and the fuzzing harness alike. The
// configuration tables are left as they are: ReadCfg replaces them whole.
void ResetAllModules();
