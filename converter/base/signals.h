#pragma once
// What a signal that ends the run (SIGINT, SIGTERM, SIGHUP, SIGPIPE) undoes before
// the program dies of it: the outside programs still running, each in a process
// group of its own that a Ctrl-C at the terminal does not reach, and the
// temporary files of the run.

#include <signal.h>

#include <string>

// Installs the handler; a signal that was ignored when the program started (nohup,
// a background job) stays ignored.
void InstallSignalCleanup();

// Holds the four signals back while it lives: the lists below change only then, so
// the handler never reads them half changed, and a child started meanwhile is on
// the list before the handler can run.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// A temporary file to remove when a signal ends the run, and the end of that duty
// (the file was removed or renamed into place).
void RemoveOnSignal(const std::string& path);
void ForgetOnSignal(const std::string& path);

// A folder of temporary files, removed with the files in it when a signal ends the run.
void RemoveFolderOnSignal(const std::string& path);
void ForgetFolderOnSignal(const std::string& path);

// The RTF being written under a temporary name; an empty path: none.
void SetRtfTempForSignal(const std::string& path);

// The process group of an outside program (its leader's process id) to end when a
// signal ends the run, and the end of that duty once the leader has been waited for.
void EndGroupOnSignal(pid_t group);
void ForgetGroupOnSignal(pid_t group);
