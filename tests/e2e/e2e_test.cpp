// Runs the table of end-to-end cases in tests/e2e/cases against the built binary.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "rtfcheck.h"
#include "run.h"

namespace {

// One case of the table, filled by LoadCases. With nothing but a heading it converts an empty
// doc.tex with the minimal configuration and expects exit status 0.
struct Case {
  std::string file, name;
  std::vector<std::string> args;
  std::vector<std::string> env;  // NAME=value entries added to the environment
  bool explicit_run = false;     // "run:" gives the whole command line after -P
  std::string input_file = "doc.tex", rtf_file = "doc.rtf";
  bool shipped_cfg = false, use_stdin = false, unbalanced = false;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> absent;      // files that must not exist after the run
  std::vector<std::string> empty_dirs;  // made before, empty after the run
  std::string input;
  std::vector<std::string> rtf, rtf_not, rtf_once, err, err_not;
  int status = 0;
  int safety = -2;  // -2: derive from -Z
};

// Applied to expectation lines only, so input and file bodies keep these tokens as they stand. The
// search restarts at the front after each replacement, so a replacement must not hold its own
// token or the loop would not end.
std::string Unescape(std::string s) {
  for (auto [from, to] :
       {std::pair<const char*, const char*>{"<LF>", "\n"}, {"<TAB>", "\t"}, {"<VERSION>", PAPYRINE_VERSION}}) {
    size_t p;
    while ((p = s.find(from)) != std::string::npos) s.replace(p, strlen(from), to);
  }
  return s;
}

// Reads each file line by line. A section heading sets either text (a body copied verbatim) or
// list (one expectation per line) and clears the other; later lines go to whichever is set.
// Keywords are tested first, so a body line that looks like a keyword is taken as one.
std::vector<Case> LoadCases() {
  std::vector<Case> cases;
  std::vector<std::filesystem::path> paths;
  for (auto& e : std::filesystem::directory_iterator(std::string(E2E_DIR) + "/cases"))
    if (e.path().extension() == ".txt") paths.push_back(e.path());
  // Directory iteration has no defined order; sorting keeps the order of the tests the same from
  // run to run.
  std::sort(paths.begin(), paths.end());
  for (auto& path : paths) {
    std::istringstream in(ReadFile(path.string()));
    std::string line, section;
    Case* c = nullptr;
    std::string* text = nullptr;
    std::vector<std::string>* list = nullptr;
    while (std::getline(in, line)) {
      if (line.rfind("### ", 0) == 0) {
        cases.emplace_back();
        // Growing the vector can move the earlier cases, so c is taken afresh here and the
        // pointers into the previous case are dropped below.
        c = &cases.back();
        c->file = path.stem().string();
        c->name = line.substr(4);
        text = nullptr;
        list = nullptr;
        continue;
      }
      // Lines above a file's first ### heading belong to no case and are skipped.
      if (!c) continue;
      auto keyword = [&](const char* k) { return line.rfind(k, 0) == 0; };
      if (keyword("args:")) {
        std::istringstream ws(line.substr(5));
        std::string w;
        while (ws >> w) c->args.push_back(w);
        text = nullptr, list = nullptr;
      } else if (keyword("run:")) {
        std::istringstream ws(line.substr(4));
        std::string w;
        while (ws >> w) c->args.push_back(w);
        // The test then adds no document name of its own, so these words must include it if the
        // run needs one.
        c->explicit_run = true;
        text = nullptr, list = nullptr;
      } else if (keyword("env:")) {
        std::istringstream ws(line.substr(4));
        std::string w;
        while (ws >> w) c->env.push_back(w);
        text = nullptr, list = nullptr;
      } else if (keyword("input-file:")) {
        // The value starts two characters past the colon, so exactly one blank has to stand
        // between them. The other name keywords below are cut the same way.
        c->input_file = line.substr(line.find(':') + 2);
      } else if (keyword("rtf-file:")) {
        c->rtf_file = line.substr(line.find(':') + 2);
      } else if (line == "cfg: shipped") {
        c->shipped_cfg = true;
      } else if (line == "balanced: no") {
        c->unbalanced = true;
      } else if (line == "stdin") {
        c->use_stdin = true;
      } else if (keyword("fixture ") && line.find(": ") != std::string::npos) {
        // fixture NAME: PATH copies tests/fixtures/PATH beside the document as NAME.
        size_t colon = line.find(": ");
        // The name lies between the 8 characters of the keyword with its blank and the colon. The
        // fixture is read now, while the cases load, and its content travels with the case.
        c->files.emplace_back(line.substr(8, colon - 8),
                              ReadFile(std::string(FIXTURES_DIR) + "/" + line.substr(colon + 2)));
        text = nullptr, list = nullptr;
      } else if (keyword("absent:")) {
        c->absent.push_back(line.substr(line.find(':') + 2));
      } else if (keyword("empty-dir:")) {
        c->empty_dirs.push_back(line.substr(line.find(':') + 2));
      } else if (keyword("file ") && line.back() == ':') {
        // Six characters are not part of the name: "file " and the closing colon. "file
        // notes.aux:" has 15, which leaves the 9 of notes.aux.
        c->files.emplace_back(line.substr(5, line.size() - 6), "");
        // This points into the files vector, which may move when it grows; both branches that add
        // to it therefore set text anew or clear it.
        text = &c->files.back().second, list = nullptr;
      } else if (line == "input:") {
        text = &c->input, list = nullptr;
      } else if (line == "rtf:") {
        list = &c->rtf, text = nullptr;
      } else if (line == "rtf-not:") {
        list = &c->rtf_not, text = nullptr;
      } else if (line == "rtf-once:") {
        list = &c->rtf_once, text = nullptr;
      } else if (line == "stderr:") {
        list = &c->err, text = nullptr;
      } else if (line == "stderr-not:") {
        list = &c->err_not, text = nullptr;
      } else if (keyword("status:")) {
        // stoi skips the blank after the colon and throws when no number follows.
        c->status = std::stoi(line.substr(7));
        text = nullptr, list = nullptr;
      } else if (keyword("safety:")) {
        c->safety = std::stoi(line.substr(7));
        text = nullptr, list = nullptr;
      } else if (text) {
        *text += line + "\n";
      } else if (list && !line.empty()) {
        // Blank lines only separate expectations and are dropped, whereas a text body keeps them.
        list->push_back(Unescape(line));
      }
    }
  }
  return cases;
}

// The part of an RTF worth showing in a failure: the body after the header when
// the needle is not itself in the header.
std::string Shown(const std::string& rtf, const std::string& needle) {
  // The header is taken to end at this control word and its line feed, 7 characters that the cut
  // below skips. Without it the whole RTF is shown.
  size_t body = rtf.find("\\ftnbj\n");
  if (body == std::string::npos || needle.find("\\rtf1") != std::string::npos ||
      needle.find("\\fonttbl") != std::string::npos || needle.find("stylesheet") != std::string::npos ||
      needle.find("\\paperw") != std::string::npos)
    return rtf;
  return "[header omitted]" + rtf.substr(body + 7);
}

// Each search starts behind the previous match, so a needle listed twice must occur twice, without
// overlap. The first miss ends the check, since the needles after it would have no position to
// start from.
void ExpectInOrder(const std::string& haystack, const std::vector<std::string>& needles, const char* what) {
  size_t pos = 0;
  for (const std::string& n : needles) {
    size_t at = haystack.find(n, pos);
    if (at == std::string::npos) {
      // A second search from the front tells a needle that is missing altogether from one that
      // stands too early.
      bool anywhere = haystack.find(n) != std::string::npos;
      ADD_FAILURE() << what << " lacks " << (anywhere ? "(in this order) " : "") << "<" << n << ">\n--- " << what
                    << " ---\n"
                    << Shown(haystack, n);
      return;
    }
    pos = at + n.size();
  }
}

// Writes a file beside the document, making the directories its name holds.
void WriteBeside(const std::string& dir, const std::string& name, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
  WriteFile(dir + "/" + name, content);
}

// GoogleTest finds this overload through the namespace of Case and prints the parameter with it,
// instead of dumping the object's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file << ":" << c.name; }

class E2E : public ::testing::TestWithParam<Case> {};

// Sets up a fresh directory, runs the binary in it once, then checks exit status, RTF, stderr and
// the files left behind. Most checks are EXPECTs, so one run can report several differences.
TEST_P(E2E, Converts) {
  const Case& c = GetParam();
  std::string dir = MakeTempDir("papyrine-e2e-");
  for (auto& [name, content] : c.files) WriteBeside(dir, name, content);
  for (const std::string& d : c.empty_dirs) std::filesystem::create_directories(dir + "/" + d);
  std::vector<std::string> argv = {PAPYRINE_BIN, "-P",
                                   c.shipped_cfg ? std::string(CFG_DIR) : std::string(FIXTURES_DIR) + "/cfgmin"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  // A case without input: may take its document from a fixture of the input's name.
  bool input_from_fixture =
      c.input.empty() && std::any_of(c.files.begin(), c.files.end(), [&](auto& f) { return f.first == c.input_file; });
  // Written after the case's files, so a non-empty input: replaces a file of the same name. An
  // empty input still makes an empty document unless a file supplies it.
  if (!c.use_stdin && !input_from_fixture) WriteFile(dir + "/" + c.input_file, c.input);
  if (!c.use_stdin && !c.explicit_run) argv.push_back(c.input_file);
  RunResult r = RunProgram(argv, c.use_stdin ? c.input : "", 60, dir, c.env);
  // These two end the test at once, because a run that was stopped or killed has no exit status to
  // compare.
  ASSERT_FALSE(r.timed_out) << "timed out";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal << "\n" << r.err;
  EXPECT_EQ(r.status, c.status) << r.err;
  // On standard output the run's final line feed follows the RTF.
  bool on_stdout = c.rtf_file == "stdout" || (c.use_stdin && c.rtf_file == "doc.rtf");
  // A stdin case is read from standard output only while rtf-file keeps its default; any other
  // file name is read from the directory.
  std::string rtf = on_stdout ? r.out : ReadFile(dir + "/" + c.rtf_file);
  if (on_stdout && !rtf.empty() && rtf.back() == '\n') rtf.pop_back();
  bool have_rtf = on_stdout ? !rtf.empty() : FileExists(dir + "/" + c.rtf_file);
  // The name none stands for no output: doc.rtf must not exist, and the RTF checker is skipped.
  if (c.rtf_file == "none") {
    EXPECT_FALSE(FileExists(dir + "/doc.rtf")) << "no RTF was expected";
    have_rtf = false;
  }
  int safety = c.safety;
  // Both spellings count: "-Z2" holds its digit at index 2, while a bare "-Z" takes the first
  // character of the next argument, which must exist. The last -Z wins, and without one the level
  // is 0.
  if (safety == -2) {
    safety = 0;
    for (size_t i = 0; i < c.args.size(); i++)
      if (c.args[i].rfind("-Z", 0) == 0) safety = c.args[i].size() > 2 ? c.args[i][2] - '0' : c.args[i + 1][0] - '0';
  }
  if (have_rtf && c.unbalanced) {
    // CheckRtf returns an empty string when it finds no problem, so a case marked "balanced: no"
    // fails once its RTF passes the checker.
    EXPECT_NE(CheckRtf(rtf, safety), "") << "expected an unbalanced RTF\n" << rtf;
  } else if (have_rtf) {
    EXPECT_EQ(CheckRtf(rtf, safety), "") << rtf;
  }
  ExpectInOrder(rtf, c.rtf, "RTF");
  ExpectInOrder(r.err, c.err, "stderr");
  for (const std::string& n : c.rtf_not)
    EXPECT_EQ(rtf.find(n), std::string::npos) << "RTF holds <" << n << ">\n" << Shown(rtf, n);
  for (const std::string& n : c.rtf_once) {
    size_t first = rtf.find(n);
    EXPECT_NE(first, std::string::npos) << "RTF lacks <" << n << ">\n" << Shown(rtf, n);
    if (first != std::string::npos) {
      // Searching from one past the first match also finds an overlapping one: "aa" counts twice
      // in "aaa".
      EXPECT_EQ(rtf.find(n, first + 1), std::string::npos) << "RTF holds <" << n << "> twice\n" << Shown(rtf, n);
    }
  }
  for (const std::string& n : c.err_not)
    EXPECT_EQ(r.err.find(n), std::string::npos) << "stderr holds <" << n << ">\n" << r.err;
  for (const std::string& a : c.absent) EXPECT_FALSE(FileExists(dir + "/" + a)) << a << " was made by the run";
  // A directory that the run removed does not pass either, since is_empty throws for a missing
  // path.
  for (const std::string& d : c.empty_dirs)
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/" + d)) << d << " holds files the run left behind";
  // After a failure the directory stays, with the input and output of the run still in it.
  if (!HasFailure()) RemoveTree(dir);
}

// The loop copies prose and raw body text in runs; with PAPYRINE_CHARACTER_LOOP set it
// reads every character singly. Both ways must write the same RTF, and so must the
// finest traces, which the second pass turns on as well.
class Runs : public ::testing::TestWithParam<Case> {};

// Plain conversions only: no command line of their own, no verbosity or -W options.
std::vector<Case> PlainConversions() {
  std::vector<Case> out;
  for (const Case& c : LoadCases()) {
    // Cases that expect a failure are left out as well, as are those that read standard input.
    bool plain = !c.explicit_run && !c.use_stdin && c.status == 0;
    for (const std::string& a : c.args)
      if (a.rfind("-d", 0) == 0 || a == "-W") plain = false;
    if (plain) out.push_back(c);
  }
  return out;
}

// Converts the case twice, first as usual and then with the character loop and traces on, and
// compares the two RTFs byte for byte.
TEST_P(Runs, MatchTheCharacterLoop) {
  const Case& c = GetParam();
  std::string rtfs[2];
  for (int pass = 0; pass < 2; pass++) {
    // Each pass has its own directory, so the second cannot pick up files that the first one
    // wrote.
    std::string dir = MakeTempDir("papyrine-runs-");
    for (auto& [name, content] : c.files) WriteBeside(dir, name, content);
    for (const std::string& d : c.empty_dirs) std::filesystem::create_directories(dir + "/" + d);
    WriteFile(dir + "/" + c.input_file, c.input);
    std::vector<std::string> argv = {PAPYRINE_BIN, "-P",
                                     c.shipped_cfg ? std::string(CFG_DIR) : std::string(FIXTURES_DIR) + "/cfgmin"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env;
    if (pass == 1) {
      // PlainConversions leaves out cases with a -d option, so this one does not compete with
      // another level.
      argv.push_back("-d5");
      env.push_back("PAPYRINE_CHARACTER_LOOP=1");
    }
    // The document name goes last, behind the case's options and the trace option.
    argv.push_back(c.input_file);
    RunResult r = RunProgram(argv, "", 60, dir, env);
    ASSERT_TRUE(r.exited && !r.timed_out);
    rtfs[pass] = ReadFile(dir + "/" + c.rtf_file);
    RemoveTree(dir);
  }
  EXPECT_EQ(rtfs[0], rtfs[1]);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string n = info.param.file + "_" + info.param.name;
  // Test names may hold only letters, digits and underscores: case "a+b" of math.txt becomes
  // math_a_b. Two names in a file must therefore differ in more than punctuation, because
  // GoogleTest refuses duplicates.
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// The case files are read when the test program starts, so a changed case needs no rebuild.
INSTANTIATE_TEST_SUITE_P(Cases, E2E, ::testing::ValuesIn(LoadCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Cases, Runs, ::testing::ValuesIn(PlainConversions()), CaseName);

}  // namespace
