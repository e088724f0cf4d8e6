#pragma once
// Running a program as a child process with a real timeout, for the end-to-end and
// pathological suites.

#include <string>
#include <vector>

struct RunResult {
  int status = -1;         // exit status when the child exited normally
  bool exited = false;     // exited normally (not by a signal)
  int signal = 0;          // terminating signal, if any
  bool timed_out = false;  // killed because it ran past the timeout
  std::string out;         // standard output
  std::string err;         // standard error
};

// Runs argv[0] (searched on PATH when it has no '/') in directory cwd with the given
// standard input; extra_env entries ("NAME=value") are added to the environment,
// replacing ours of the same name.
RunResult RunProgram(const std::vector<std::string>& argv, const std::string& stdin_data = "",
                     double timeout_seconds = 30, const std::string& cwd = "",
                     const std::vector<std::string>& extra_env = {});

// A new empty directory under the system's temporary directory.
std::string MakeTempDir(const std::string& prefix);
void RemoveTree(const std::string& dir);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
// Finds a program on PATH; empty when absent.
std::string FindProgram(const std::string& name);
// True when PAPYRINE_REQUIRE_TOOLS=1: missing tools fail tests instead of skipping them.
bool ToolsRequired();
