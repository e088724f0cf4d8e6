#pragma once
// Outside programs (inkcast, Ghostscript, ImageMagick) and the temporary files
// they read and write.

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct OutsideRun {
  bool started = false;    // the program was found and started
  bool timed_out = false;  // ended by us after the time limit
  int status = -1;         // exit status when it exited normally, else -1
  int signal = 0;          // the signal that ended it, when one did
  std::string said;        // the last lines it wrote on standard error, each after "\n    "
  bool ok() const { return started && !timed_out && status == 0; }
};

// A file name as every outside program gets it: absolute, or starting with "./", so
// that no name is read as an option ("-x"), a device ("%pipe%cmd" to Ghostscript),
// a pipe ("|cmd" to ImageMagick) or a URI ("http://" to an SVG converter). With a
// prefix (ImageMagick's "png:", Ghostscript's "-sOutputFile="), the prefix stands
// before the safe name.
std::string FileArgument(const std::string& path, const std::string& prefix = "");
// Ghostscript's -sOutputFile= for a path, whose '%' Ghostscript would read as a page
// number format; page_format (such as "%d.pbm") is put after the path as it stands.
std::string GsOutputFile(const std::string& path, const std::string& page_format = "");

// Starts argv[0] (searched on PATH unless it holds a '/') without a shell, each
// argument as it is, with standard input empty and standard output thrown
// away (the RTF may be going to standard output). The program and its
// children are ended after limit_seconds, and by a signal that ends our run. what
// names the file the run is for in the warnings: a missing program, a time-out and
// a failure each give one, except an exit with explained_status, which the caller
// explains in its own words.
OutsideRun RunOutsideProgram(const std::vector<std::string>& argv, int limit_seconds, const std::string& what,
                             int explained_status = -1);

struct OutsideJob {
  std::vector<std::string> argv;
  int limit_seconds = 60;
  std::string what;
  int explained_status = -1;
  std::string output;  // where standard output goes (a file made anew); empty: nowhere
};

// Runs the jobs as RunOutsideProgram runs one, at most parallel at a time, each with
// its own time limit; their warnings are said in the order of the jobs whatever
// order they end in, and done (when given) is called for each job in that order,
// with its run; before (when given) is called for each job before its warnings.
std::vector<OutsideRun> RunOutsidePrograms(const std::vector<OutsideJob>& jobs, int parallel,
                                           const std::function<void(size_t, const OutsideRun&)>& done = nullptr,
                                           const std::function<void(size_t)>& before = nullptr);

// One program's part in converting a picture: the job, and the file it makes.
struct PictureStep {
  OutsideJob job;
  std::string target;
  bool png = true;  // the file is checked as a PNG, else only for being there and not empty
  // Without a needed step there is no picture, and failed_warning is said when the
  // program ran to its end and made nothing usable; a step that is not needed only
  // ends the steps, and what the earlier ones made stands.
  bool needed = true;
  std::string failed_warning;
};

// Runs the steps of many conversions, the first steps of all at once, then the second
// steps of those whose first made its file, and so on, at most parallel programs at a
// time; the messages come in the order of the conversions in each round, whatever
// order the programs end in. For each conversion, how many of its steps made their
// files, or -1 when a needed one did not. When given, about is called before the
// messages of each of a conversion's runs, and ended once a conversion is settled.
std::vector<int> RunPictureSteps(const std::vector<const std::vector<PictureStep>*>& conversions, int parallel,
                                 const std::function<void(size_t)>& ended = nullptr,
                                 const std::function<void(size_t)>& about = nullptr);

// How many outside programs may run at once: PAPYRINE_JOBS, else the cores.
int OutsideJobs();

// The whole number of seconds an environment variable sets, from 1 to most; none when
// it is unset or holds anything else.
std::optional<int> SecondsSetting(const char* variable, long most);
// Seconds an outside program may run: PAPYRINE_TIME_LIMIT when it is a sensible
// number, else 60.
int OutsideTimeLimit();

// The path of a program of ours: beside the running papyrine when it is there,
// else the bare name for a search of PATH.
std::string OwnProgram(const std::string& name);

// Whether a program is on PATH.
bool ProgramOnPath(const std::string& name);

// Creates a new empty file in the temporary directory whose name starts with
// prefix and ends with suffix, unique to this run; none (after a warning) when
// it cannot be created. A signal that ends the run removes it.
std::optional<std::string> MakeTempFile(const std::string& prefix, const std::string& suffix);

// A temporary file removed when the object goes, whatever path the conversion took.
class TempFile {
 public:
  TempFile() = default;
  // The file is also removed when a signal ends the run.
  explicit TempFile(std::string path);
  ~TempFile();
  TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::optional<std::string> strdup_new_extension(const std::string& name, const std::string& old_ext,
                                                const std::string& new_ext);
std::optional<std::string> strdup_tmp_path(const std::optional<std::string>& name);
void my_unlink(const std::string& path);
