// Tests of the configuration reader: the line format, the directory search,
// look-up and iteration, the language slot, the fatal messages, and the
// invariants that the shipped .cfg files must keep.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/globals.h"
#include "base/output.h"
#include "config/cfg.h"
#include "driver/main.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = std::string(FIXTURES_DIR) + "/cfg";
const std::string kShipped = std::string(FIXTURES_DIR) + "/../../cfg";

// A directory under the system's temporary directory, removed with its files.
class TempDir {
 public:
  TempDir() {
    // mkdtemp fills in the X's inside tmpl itself, so path_ is set from tmpl after the call.
    std::string tmpl = (fs::temp_directory_path() / "cfgtest.XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string Sub(const std::string& name) const {
    fs::create_directories(path_ + "/" + name);
    return path_ + "/" + name;
  }
  // Doesn't create directories: for a name such as "p/x.cfg", call Sub("p") first.
  void Write(const std::string& name, const std::string& bytes) const { WriteFile(path_ + "/" + name, bytes); }
  static void WriteFile(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }

 private:
  std::string path_;
};

using Entries = std::vector<std::pair<std::string, std::string>>;

// Passes bytes through a real file, because read_cfg takes a FILE*, and gives the entries in the
// order read_cfg left them, so comparing with the result checks the sorting too. The file is
// opened in binary mode to keep carriage returns and NUL bytes as written. The pairs own their
// strings and outlive the temporary directory.
Entries ReadBytes(const std::string& bytes) {
  TempDir dir;
  dir.Write("t.cfg", bytes);
  FILE* f = std::fopen((dir.path() + "/t.cfg").c_str(), "rb");
  EXPECT_NE(f, nullptr);
  std::vector<ConfigEntryT> v;
  std::size_t n = read_cfg(f, v, false);
  std::fclose(f);
  EXPECT_EQ(n, v.size());
  Entries out;
  for (const ConfigEntryT& e : v) out.emplace_back(e.TexCommand, e.RtfCommand);
  return out;
}

// Collects a slot by following CfgNext from CfgStartIterate until it gives null. The result is a
// copy, so it stays usable when ReadLanguage or ResetCfg later changes the slot.
Entries Slot(int which) {
  Entries out;
  for (const ConfigEntryT* e = CfgNext(which, CfgStartIterate(which)); e; e = CfgNext(which, e))
    out.emplace_back(e->TexCommand, e->RtfCommand);
  return out;
}

// Writes the four files that ReadCfg needs; `direct` replaces direct.cfg.
void WriteSet(const TempDir& dir, const std::string& direct = "\\a,b.\n") {
  dir.Write("direct.cfg", direct);
  dir.Write("fonts.cfg", "Roman,Times New Roman.\n");
  dir.Write("ignore.cfg", "\\x,SINGLE.\n");
  dir.Write("english.cfg", "FIGURENAME,Figure.\n");
}

struct ChildResult {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string err;  // everything the child wrote to standard error
};

// Runs fn in a child process and collects its exit status and standard error.
ChildResult RunInChild(const std::function<void()>& fn) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  // Output still buffered at the fork would exist in both processes and could be written twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Standard error becomes the pipe; the spare descriptor is then closed, so the pipe ends with
    // the child.
    dup2(fds[1], 2);
    close(fds[1]);
    fn();
    std::fflush(nullptr);
    // Reached when fn returns, so status 0 means that no fatal error ended the child. _exit keeps
    // the child from running the exit handlers it inherited from the test program.
    _exit(0);
  }
  // The parent must give up its own write end, or the read loop below would never see the end of
  // the pipe.
  close(fds[1]);
  ChildResult r;
  char buf[4096];
  // The pipe is drained before waitpid: a child with more to say than the pipe holds would block
  // in its write while the parent waited for it to exit.
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

// The "trying path=<..> file=<..>" traces, in order, from a captured stderr.
std::vector<std::string> TriedPaths(const std::string& err) {
  std::vector<std::string> out;
  const std::string mark = "trying path=<";
  // A trace runs from the mark to the end of its line, without the line feed; a last line that has
  // none is taken up to the end of the text.
  for (std::size_t p = err.find(mark); p != std::string::npos; p = err.find(mark, p + 1)) {
    std::size_t end = err.find('\n', p);
    out.push_back(err.substr(p, end == std::string::npos ? std::string::npos : end - p));
  }
  return out;
}

// Takes over f and closes it, so the result of open_cfg can be passed straight in.
std::string ReadAll(FILE* f) {
  std::string s;
  int c;
  while ((c = std::getc(f)) != EOF) s.push_back(static_cast<char>(c));
  std::fclose(f);
  return s;
}

class CfgTest : public ::testing::Test {
 protected:
  // Starts each test from an empty configuration, no -P directory and no RTFPATH, so the tester's
  // own environment can't decide which files are found. The old RTFPATH is kept for TearDown.
  void SetUp() override {
    ResetCfg();
    g_config_path.reset();
    g_verbosity_level = 1;
    progname = "papyrine";
    const char* env = std::getenv("RTFPATH");
    saved_rtfpath_ = env ? std::optional<std::string>(env) : std::nullopt;
    unsetenv("RTFPATH");
  }
  void TearDown() override {
    ResetCfg();
    g_config_path.reset();
    g_verbosity_level = 1;
    if (saved_rtfpath_) setenv("RTFPATH", saved_rtfpath_->c_str(), 1);
  }
  std::optional<std::string> saved_rtfpath_;
};

// ---------------------------------------------------------------- line format

struct LineCase {
  const char* name;
  // A std::string rather than a C string, since one case holds a NUL byte and gives its length of
  // 12 explicitly.
  std::string bytes;
  Entries expected;  // in sorted order
};

TEST_F(CfgTest, LineFormatRules) {
  // The cases fix where a value ends: at the last period of the line. After the comma
  // "\ldots,....", has four periods, so three remain as the value, while " and a remark" after the
  // last period of the Roman line is dropped. In "\x, a.b." the inner period stays, and so does
  // the blank after the comma.
  const LineCase cases[] = {
      {"value made of periods", "\\ldots,....\n", {{"\\ldots", "..."}}},
      {"leading blanks and a trailing remark",
       "  Roman,Times New Roman. and a remark\n",
       {{"Roman", "Times New Roman"}}},
      {"other C white space before the key", "\t\v\f Sans Serif,Arial.\n", {{"Sans Serif", "Arial"}}},
      {"comment after blanks", "   # just a remark, with a period.\n", {}},
      {"empty and blank lines", "\n   \n\t\n", {}},
      {"hash inside a line is ordinary", "\\foo,#bar.\n", {{"\\foo", "#bar"}}},
      {"blank after the comma belongs to the value", "\\x, a.b.\n", {{"\\x", " a.b"}}},
      {"first comma splits, later ones stay", "\\pair,a,b,c.\n", {{"\\pair", "a,b,c"}}},
      {"empty key", ",nothing before.\n", {{"", "nothing before"}}},
      {"empty value", "\\none,.\n", {{"\\none", ""}}},
      {"no line end after the last line", "\\last,x.", {{"\\last", "x"}}},
      {"NUL byte ends a line", std::string("\\a,1.\0\\b,2.\n", 12), {{"\\a", "1"}, {"\\b", "2"}}},
      {"duplicates are kept", "k,1.\nk,1.\n", {{"k", "1"}, {"k", "1"}}},
      {"sorted by bytes, capitals first",
       "b,2.\nB,1.\n\xc3\xa4,4.\nba,3.\n",
       {{"B", "1"}, {"b", "2"}, {"ba", "3"}, {"\xc3\xa4", "4"}}},
  };
  for (const LineCase& c : cases) EXPECT_EQ(ReadBytes(c.bytes), c.expected) << c.name;
}

TEST_F(CfgTest, LineEndsCrLfAndCrReadLikeLf) {
  // Holds a remark, an empty line, leading blanks and a trailing remark, so each line ending is
  // tried on the lines that are skipped as well as on entries.
  const std::string lf = "# remark\n\\alpha,{\\f*Symbol*a}.\n\n  Roman,Times. x\n\\z,end.\n";
  std::string crlf, cr;
  for (char c : lf) {
    crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
    cr += (c == '\n') ? '\r' : c;
  }
  const Entries want = ReadBytes(lf);
  // Three entries remain once the remark and the empty line are gone. Without this check, three
  // equally empty results would pass the comparisons below.
  ASSERT_EQ(want.size(), 3u);
  EXPECT_EQ(ReadBytes(crlf), want);
  EXPECT_EQ(ReadBytes(cr), want);
}

TEST_F(CfgTest, ReadUptoMatchStopsBeforeTheStopCharacter) {
  TempDir dir;
  dir.Write("t", std::string("ab;cd\r", 6));
  FILE* f = std::fopen((dir.path() + "/t").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The stop character is left unread, which the getc after it shows; the caller has to consume it
  // before asking for the next piece.
  EXPECT_EQ(ReadUptoMatch(f, ";"), "ab");
  EXPECT_EQ(std::getc(f), ';');
  EXPECT_EQ(ReadUptoMatch(f, ";\n"), "cd");
  EXPECT_EQ(std::getc(f), '\n');  // the carriage return comes back as a line feed
  // Nothing is left in the file, yet this call gives an empty string; the end shows as nullopt on
  // the call after it. A caller must tell the two apart.
  EXPECT_EQ(ReadUptoMatch(f, ";\n"), "");
  EXPECT_EQ(ReadUptoMatch(f, ";\n"), std::nullopt);
  std::fclose(f);
}

// ---------------------------------------------------------------- look-up

TEST_F(CfgTest, LookUpAndIterationAgree) {
  g_config_path = kFixtures + "/basic";
  ReadCfg();
  EXPECT_EQ(SearchRtfCmd("\\alpha", CONFIG_DIRECT), "{\\f*Symbol*\\u945 \\'61}");
  EXPECT_EQ(SearchRtfCmd("\\ldots", CONFIG_DIRECT), "...");
  EXPECT_EQ(SearchRtfCmd("\\Alpha", CONFIG_DIRECT), std::nullopt);  // case matters
  EXPECT_EQ(SearchRtfCmd("\\alph", CONFIG_DIRECT), std::nullopt);   // no prefix match
  EXPECT_EQ(SearchRtfCmd("\\hypersetup", CONFIG_IGNORE), "PARAMETER");
  EXPECT_EQ(SearchRtfCmd("FIGURENAME", CONFIG_LANGUAGE), "Figure");

  // For each slot, the three ways in must agree: the position in the iteration is the index
  // SearchRtfIndex gives, and the value there is what SearchRtfCmd finds.
  for (int which = 0; which < CONFIG_SIZE; ++which) {
    Entries seen = Slot(which);
    ASSERT_FALSE(seen.empty()) << which;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (i > 0) {
        // Strictly less, not less or equal: read_cfg keeps duplicates, and with two equal keys an
        // index could not be matched to one position. The fixture files must therefore have no
        // repeated key.
        EXPECT_LT(seen[i - 1].first, seen[i].first);
      }
      EXPECT_EQ(SearchRtfIndex(seen[i].first, which), static_cast<int>(i));
      EXPECT_EQ(SearchRtfCmd(seen[i].first, which), seen[i].second);
    }
  }
  // fonts.cfg sorted: Roman, Symbol, Typewriter.
  EXPECT_EQ(SearchRtfIndex("Typewriter", CONFIG_FONT), 2);
  // A missing name gives index 0, the same as Roman, the first entry. SearchRtfCmd is the call
  // that tells a missing font from the first one.
  EXPECT_EQ(SearchRtfIndex("Cyrillic Roman", CONFIG_FONT), 0);
  EXPECT_EQ(SearchRtfCmd("Cyrillic Roman", CONFIG_FONT), std::nullopt);
}

TEST_F(CfgTest, EmptySlotYieldsNothing) {
  TempDir dir;
  // The file must exist for ReadCfg to go on, but a remark adds no entry, so the slot is read and
  // still empty.
  WriteSet(dir, "# nothing but a remark\n");
  g_config_path = dir.path();
  ReadCfg();
  EXPECT_EQ(CfgNext(CONFIG_DIRECT, CfgStartIterate(CONFIG_DIRECT)), nullptr);
  EXPECT_EQ(SearchRtfCmd("\\a", CONFIG_DIRECT), std::nullopt);
  // Index 0 here does not mean that there is an entry 0; the look-up above is what shows the key
  // is absent.
  EXPECT_EQ(SearchRtfIndex("\\a", CONFIG_DIRECT), 0);
}

TEST_F(CfgTest, HundredThousandEntriesAreAllKept) {
  const int n = 100000;
  std::string text;
  // Written from the highest number down, so the look-ups below depend on the sorting. Byte order
  // is not number order either: "\k10" comes before "\k2".
  for (int i = n - 1; i >= 0; --i) text += "\\k" + std::to_string(i) + ",v" + std::to_string(i) + ".\n";
  TempDir dir;
  WriteSet(dir, text);
  g_config_path = dir.path();
  ReadCfg();
  EXPECT_EQ(Slot(CONFIG_DIRECT).size(), static_cast<std::size_t>(n));
  // Samples 101 keys, from 0 to 99700 in steps of 997, to spread the look-ups over the slot
  // without trying every entry.
  for (int i = 0; i < n; i += 997)
    EXPECT_EQ(SearchRtfCmd("\\k" + std::to_string(i), CONFIG_DIRECT), "v" + std::to_string(i));
  EXPECT_EQ(SearchRtfCmd("\\k1024", CONFIG_DIRECT), "v1024");
  EXPECT_EQ(SearchRtfCmd("\\k99999", CONFIG_DIRECT), "v99999");
}

// ---------------------------------------------------------------- the search

TEST_F(CfgTest, OptionPathComesFirst) {
  TempDir dir;
  std::string p = dir.Sub("p"), e = dir.Sub("e");
  TempDir::WriteFile(p + "/x.cfg", "from -P");
  TempDir::WriteFile(e + "/x.cfg", "from RTFPATH");
  g_config_path = p;
  setenv("RTFPATH", e.c_str(), 1);
  EXPECT_EQ(ReadAll(open_cfg("x.cfg")), "from -P");

  // A -P directory that doesn't exist is no error; the search goes on to RTFPATH.
  g_config_path = dir.path() + "/missing";
  EXPECT_EQ(ReadAll(open_cfg("x.cfg")), "from RTFPATH");
}

TEST_F(CfgTest, RtfPathDirectoriesAreTriedLeftToRightBeforeCfgdir) {
  TempDir dir;
  std::string a = dir.Sub("a"), b = dir.Sub("b");
  TempDir::WriteFile(b + "/direct.cfg", "only in b");
  setenv("RTFPATH", (a + ";" + b).c_str(), 1);
  // Level 4 makes open_cfg write its "trying path" traces. The level goes back to 1 before the
  // checks, so that later reads in this test stay quiet.
  g_verbosity_level = 4;
  testing::internal::CaptureStderr();
  std::string got = ReadAll(open_cfg("direct.cfg"));
  std::string err = testing::internal::GetCapturedStderr();
  g_verbosity_level = 1;
  EXPECT_EQ(got, "only in b");  // CFGDIR has a direct.cfg too, but is not reached
  // The whole list is compared, so a third trace would fail: the search must stop at b, where the
  // file is found.
  std::vector<std::string> want = {"trying path=<" + a + "> file=<direct.cfg>",
                                   "trying path=<" + b + "> file=<direct.cfg>"};
  EXPECT_EQ(TriedPaths(err), want);

  // Both directories now hold the file, and a wins because it stands first.
  TempDir::WriteFile(a + "/direct.cfg", "in a");
  EXPECT_EQ(ReadAll(open_cfg("direct.cfg")), "in a");
}

TEST_F(CfgTest, EmptyRtfPathPieceIsTriedAsEmptyDirectory) {
  TempDir dir;
  std::string b = dir.Sub("b");
  TempDir::WriteFile(b + "/t.cfg", "b");
  // The leading ';' makes two pieces, an empty one and b. The empty one must show up as "path=<>"
  // in the traces rather than be skipped, and failing there must not end the search.
  setenv("RTFPATH", (";" + b).c_str(), 1);
  g_verbosity_level = 4;
  testing::internal::CaptureStderr();
  std::string got = ReadAll(open_cfg("t.cfg"));
  std::string err = testing::internal::GetCapturedStderr();
  g_verbosity_level = 1;
  EXPECT_EQ(got, "b");
  std::vector<std::string> want = {"trying path=<> file=<t.cfg>", "trying path=<" + b + "> file=<t.cfg>"};
  EXPECT_EQ(TriedPaths(err), want);
}

TEST_F(CfgTest, DirectoryWithTrailingSlashWorks) {
  TempDir dir;
  WriteSet(dir);
  // The file name is joined to a directory that already ends in a slash; the look-up shows that
  // the files are still found.
  g_config_path = dir.path() + "/";
  ReadCfg();
  EXPECT_EQ(SearchRtfCmd("\\a", CONFIG_DIRECT), "b");
}

TEST_F(CfgTest, BuiltInDirectoriesFindTheShippedFiles) {
  // No -P and no RTFPATH: a fresh build must still find its files.
  g_verbosity_level = 4;
  testing::internal::CaptureStderr();
  ReadCfg();
  std::string err = testing::internal::GetCapturedStderr();
  g_verbosity_level = 1;
  std::vector<std::string> tried = TriedPaths(err);
  ASSERT_FALSE(tried.empty());
  // CFGDIR can list several directories separated by ';'. For "x;y" this gives "x"; with no ';'
  // find returns npos, and substr then keeps the whole string.
  std::string first_dir = std::string(CFGDIR).substr(0, std::string(CFGDIR).find(';'));
  // Also fixes that direct.cfg is the first file ReadCfg asks for.
  EXPECT_EQ(tried.front(), "trying path=<" + first_dir + "> file=<direct.cfg>");
  EXPECT_TRUE(SearchRtfCmd("Roman", CONFIG_FONT).has_value());
  EXPECT_TRUE(SearchRtfCmd("FIGURENAME", CONFIG_LANGUAGE).has_value());
}

// ---------------------------------------------------------------- languages

TEST_F(CfgTest, ReadLanguageReplacesTheTerms) {
  g_config_path = kFixtures + "/basic";
  ReadCfg();
  EXPECT_EQ(SearchRtfCmd("ENGLISHONLY", CONFIG_LANGUAGE), "only in English");
  ReadLanguage("german");
  EXPECT_EQ(SearchRtfCmd("FIGURENAME", CONFIG_LANGUAGE), "Abbildung");
  EXPECT_EQ(SearchRtfCmd("TABLENAME", CONFIG_LANGUAGE), "Tabelle");
  // A term that the German file lacks must not survive from English. Together with the size of 2
  // below, this shows that the slot is replaced, not merged.
  EXPECT_EQ(SearchRtfCmd("ENGLISHONLY", CONFIG_LANGUAGE), std::nullopt);
  EXPECT_EQ(Slot(CONFIG_LANGUAGE).size(), 2u);
  ReadLanguage("english");
  EXPECT_EQ(SearchRtfCmd("FIGURENAME", CONFIG_LANGUAGE), "Figure");
}

TEST_F(CfgTest, LanguageChosenBeforeReadCfgKeepsItsTerms) {
  // The -i option selects the language before the configuration is read.
  g_config_path = kFixtures + "/basic";
  ReadLanguage("german");
  ReadCfg();
  EXPECT_EQ(SearchRtfCmd("FIGURENAME", CONFIG_LANGUAGE), "Abbildung");
  // ENGLISHONLY is in the English fixture and not in the German one, so finding it would show that
  // ReadCfg had loaded English over the chosen language or added it.
  EXPECT_EQ(SearchRtfCmd("ENGLISHONLY", CONFIG_LANGUAGE), std::nullopt);
  EXPECT_EQ(SearchRtfCmd("\\alpha", CONFIG_DIRECT), "{\\f*Symbol*\\u945 \\'61}");
}

// ---------------------------------------------------------------- fatal errors

TEST_F(CfgTest, BadLinesStopWithTheFileName) {
  struct BadCase {
    const char* file;  // which file holds the bad line
    std::string line;
    std::string message;  // after "papyrine: <file>: "
  };
  // The quoted line in each message lacks its leading blanks, and the missing-comma messages also
  // lack the final period and what follows it: "\t\x SINGLE. remark" is reported as "\x SINGLE".
  // The period is looked for first, so "FIGURENAME Figure", which lacks both marks, is reported
  // for the period.
  const BadCase cases[] = {
      {"direct.cfg", "   \\foo,bar\n", "Bad config file, missing final period\nBad line is \"\\foo,bar\""},
      {"fonts.cfg", "Roman Times.\n", "Bad config file, missing ',' between elements\nBad line is\"Roman Times\""},
      {"ignore.cfg", "\t\\x SINGLE. remark\n",
       "Bad config file, missing ',' between elements\nBad line is\"\\x SINGLE\""},
      {"english.cfg", "good,line.\r\nFIGURENAME Figure\r\n",
       "Bad config file, missing final period\nBad line is \"FIGURENAME Figure\""},
      {"german.cfg", "FIGURENAME,Abbildung\n",
       "Bad config file, missing final period\nBad line is \"FIGURENAME,Abbildung\""},
  };
  for (const BadCase& c : cases) {
    TempDir dir;
    WriteSet(dir);
    // Overwrites one of the good files from WriteSet; german.cfg is not among those and is added
    // as a fifth.
    dir.Write(c.file, c.line);
    g_config_path = dir.path();
    // A bad line ends the process, so the reading is done in a child. For the first four cases
    // that happens in ReadCfg; the bad german.cfg is met only when ReadLanguage asks for it.
    ChildResult r = RunInChild([] {
      ReadCfg();
      ReadLanguage("german");
    });
    EXPECT_EQ(r.status, 1) << c.file;
    // Compared as a whole, so the child may write nothing to standard error besides this one
    // message.
    EXPECT_EQ(r.err, std::string("papyrine: ") + c.file + ": " + c.message + "\n") << c.file;
  }
}

TEST_F(CfgTest, MissingFileGivesTheHelpText) {
  TempDir dir;
  // The four required files are present, so ReadCfg succeeds and the help text must come from the
  // missing language file.
  WriteSet(dir);
  for (bool with_env : {false, true}) {
    g_config_path = dir.path();
    // Set before the fork, so the child inherits it. The second round names directories that don't
    // exist, which the message must repeat; the first expects "(null)" for an unset variable.
    if (with_env)
      setenv("RTFPATH", "/nonexistent/a;/nonexistent/b", 1);
    else
      unsetenv("RTFPATH");
    ChildResult r = RunInChild([] {
      ReadCfg();
      ReadLanguage("klingon");  // a language file that exists nowhere
    });
    EXPECT_EQ(r.status, 1);
    const std::string lines[] = {
        "Cannot open the papyrine .cfg files",
        "Locate the directory containing the .cfg files and",
        "   (1) define the environment variable RTFPATH, *or*",
        "   (2) use command line path option \"-P /path/to/cfg/file\", *or*",
        "   (3) recompile papyrine with CFGDIR defined properly",
        std::string("Current RTFPATH: ") + (with_env ? "/nonexistent/a;/nonexistent/b" : "(null)"),
        std::string("Current  CFGDIR: ") + CFGDIR,
        " Giving up.  Have a nice day.",
    };
    // Each search starts after the line found before it, so the lines must come in this order,
    // though other text may stand between them. A line that is not found leaves the position
    // alone, and the later lines are still checked.
    std::size_t at = 0;
    for (const std::string& line : lines) {
      std::size_t p = r.err.find(line, at);
      EXPECT_NE(p, std::string::npos) << "missing or out of order: " << line << "\n" << r.err;
      if (p != std::string::npos) at = p + line.size();
    }
  }
}

// ---------------------------------------------------------------- the shipped files

class ShippedCfgTest : public CfgTest {
 protected:
  void SetUp() override {
    // Must come first: the base SetUp clears g_config_path and the slots, which would undo the two
    // lines below.
    CfgTest::SetUp();
    g_config_path = kShipped;
    ReadCfg();
  }
};

TEST_F(ShippedCfgTest, FontsCfgHasEveryClassAndFontName) {
  for (const char* cls : {"Roman", "Sans Serif", "Typewriter", "Calligraphic", "Slanted", "Cyrillic Roman",
                          "Cyrillic Sans Serif", "Cyrillic Typewriter", "Cyrillic Slanted"})
    EXPECT_TRUE(SearchRtfCmd(cls, CONFIG_FONT).has_value()) << cls;
  // Keys are looked up as font classes above, but these names are checked among the values: some
  // entry must map to each font, whatever its key.
  std::set<std::string> values;
  for (const auto& [key, value] : Slot(CONFIG_FONT)) values.insert(value);
  for (const char* font : {"Symbol", "MT Extra", "Palatino", "Times", "Zapf Chancery", "Courier", "Avant Garde",
                           "Helvetica", "New Century Schoolbook", "Bookman"})
    EXPECT_TRUE(values.count(font)) << font;
}

TEST_F(ShippedCfgTest, EveryLanguageHasEveryTerm) {
  const char* terms[] = {"PARTNAME",       "CHAPTERNAME",   "FIGURENAME",   "TABLENAME", "ABSTRACTNAME",
                         "REFNAME",        "BIBNAME",       "CCNAME",       "ENCLNAME",  "CONTENTSNAME",
                         "LISTFIGURENAME", "LISTTABLENAME", "APPENDIXNAME", "INDEXNAME", "PROOFNAME",
                         "SEENAME",        "TODAY",         "MONTH1",       "MONTH12"};
  for (const char* lang : {"english", "german", "french", "russian", "british", "australian", "austrian", "swissgerman",
                           "spanish", "italian", "portuges", "brazil", "dutch", "polish", "czech"}) {
    // Each call replaces the slot, so a term missing from this language can't be hidden by one
    // left from the language before it.
    ReadLanguage(lang);
    for (const char* term : terms) {
      std::optional<std::string> v = SearchRtfCmd(term, CONFIG_LANGUAGE);
      EXPECT_TRUE(v && !v->empty()) << lang << " " << term;
    }
  }
}

TEST_F(ShippedCfgTest, IgnoreCfgUsesOnlyKnownKeywords) {
  const std::set<std::string> keywords = {"NUMBER",    "MEASURE",     "OTHER",  "COMMAND", "SINGLE",
                                          "PARAMETER", "ENVIRONMENT", "ENVCMD", "PACKAGE"};
  Entries ignore = Slot(CONFIG_IGNORE);
  // A lower bound, so that a slot which came out empty or cut short doesn't pass the loop below
  // with little or nothing to check.
  EXPECT_GT(ignore.size(), 100u);
  for (const auto& [key, value] : ignore) {
    EXPECT_TRUE(keywords.count(value)) << key << " -> " << value;
    EXPECT_TRUE(key.size() > 1 && key[0] == '\\') << key;
    // A command may be in ignore.cfg or in direct.cfg, not in both.
    EXPECT_FALSE(SearchRtfCmd(key, CONFIG_DIRECT).has_value()) << key << " is in direct.cfg too";
  }
}

TEST_F(ShippedCfgTest, DirectCfgValuesAreWellFormed) {
  // The font names a value may use between asterisks are the values of fonts.cfg, not its class
  // names.
  std::set<std::string> fonts;
  for (const auto& [key, value] : Slot(CONFIG_FONT)) fonts.insert(value);
  Entries direct = Slot(CONFIG_DIRECT);
  EXPECT_GT(direct.size(), 300u);
  for (const auto& [key, value] : direct) {
    ASSERT_TRUE(key.size() > 1 && key[0] == '\\') << key;
    // After the backslash only letters are allowed, so a key such as "\a1" or "\foo*" fails.
    for (std::size_t i = 1; i < key.size(); ++i) EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(key[i]))) << key;
    // The writer pushes the font state at every '{' and pops it at every '}'.
    int depth = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
      char c = value[i];
      if (c == '{') ++depth;
      if (c == '}') --depth;
      // Checked at each character and not just at the end: "}{" adds up to 0 but closes a group
      // that was never opened, and the depth of -1 is caught at its first character.
      EXPECT_GE(depth, 0) << key;
      // Inside an equation field these would be read as field syntax.
      EXPECT_TRUE(c != '(' && c != ')' && c != ',' && c != ';') << key << " -> " << value;
      if (c == '*') {
        std::size_t end = value.find('*', i + 1);
        ASSERT_NE(end, std::string::npos) << key;
        // In "**" the second asterisk follows at once, so end is i + 1 and there is no name to
        // look up.
        if (end > i + 1) {
          EXPECT_TRUE(fonts.count(value.substr(i + 1, end - i - 1))) << key;
        }
        // Moves to the closing asterisk, which the loop then steps over; otherwise it would be
        // taken for the start of another name.
        i = end;
      }
    }
    EXPECT_EQ(depth, 0) << key;
  }
}

// ---------------------------------------------------------------- terms

// Converts one term of the current language and gives the RTF and the messages.
std::pair<std::string, std::string> ConvertTerm(const char* term, int table) {
  RtfCapture capture;
  // The environments are built afresh for each term: the document first, then the language's own
  // on top when table is not 0.
  ResetEnvironments();
  PushEnvironment(DOCUMENT_MODE);
  if (table) PushEnvironment(table);
  SetTexMode(MODE_HORIZONTAL);
  // Pushes out what the setup wrote, so that it lands in before and is cut from the result. The
  // same call after the conversion is needed to have the term's own output in the capture.
  FlushRtfOutput();
  std::string before = capture.Text();
  // Starts after the setup, so err holds just the messages of the conversion.
  testing::internal::CaptureStderr();
  ConvertBabelName(term);
  FlushRtfOutput();
  std::string err = testing::internal::GetCapturedStderr();
  std::string rtf = capture.Text().substr(before.size());
  ResetEnvironments();
  return {rtf, err};
}

TEST_F(ShippedCfgTest, TermsConvertWithoutUnknownCommands) {
  struct Lang {
    const char* name;
    // The environment that ConvertTerm pushes for the language; 0 pushes none.
    int table;
    const char* figure;  // what FIGURENAME must write
    const char* abstract;
  };
  const Lang langs[] = {
      {"english", 0, "Figure", "Abstract"},
      {"german", GERMAN_MODE, "Abbildung", "Zusammenfassung"},
      {"french", FRENCH_MODE, "Figure", "R\\'e9sum\\'e9"},
      {"russian", RUSSIAN_MODE, "\\'D0", "\\'C0"},
      {"british", 0, "Figure", "Abstract"},
      {"australian", 0, "Figure", "Abstract"},
      {"austrian", GERMAN_MODE, "Abbildung", "Zusammenfassung"},
      {"swissgerman", GERMAN_MODE, "Abbildung", "Zusammenfassung"},
      {"spanish", 0, "Figura", "Resumen"},
      {"italian", 0, "Figura", "Sommario"},
      {"portuges", 0, "Figura", "Resumo"},
      {"brazil", 0, "Figura", "Resumo"},
      {"dutch", 0, "Figuur", "Samenvatting"},
      {"polish", 0, "Rysunek", "Streszczenie"},
      {"czech", 0, "Obr\\'e1zek", "Abstrakt"},
  };
  for (const Lang& lang : langs) {
    g_config_path = kShipped;  // RtfCapture resets the settings
    ReadLanguage(lang.name);
    EXPECT_NE(ConvertTerm("FIGURENAME", lang.table).first.find(lang.figure), std::string::npos) << lang.name;
    EXPECT_NE(ConvertTerm("ABSTRACTNAME", lang.table).first.find(lang.abstract), std::string::npos) << lang.name;
    // Slot gives a copy, so the loop doesn't depend on the slot's own storage while ConvertTerm
    // runs.
    for (const auto& [term, text] : Slot(CONFIG_LANGUAGE)) {
      auto [rtf, err] = ConvertTerm(term.c_str(), lang.table);
      EXPECT_FALSE(rtf.empty()) << lang.name << " " << term;
      EXPECT_EQ(err.find("not found"), std::string::npos) << lang.name << " " << term << ": " << err;
      // A "\cyr" in the RTF would be the start of a TeX command that was copied through instead of
      // converted.
      EXPECT_EQ(rtf.find('\\' + std::string("cyr")), std::string::npos) << lang.name << " " << term;
    }
  }
  // A term the language file doesn't have writes nothing at all, not its own name.
  EXPECT_EQ(ConvertTerm("NOSUCHTERM", 0).first, "");
}

}  // namespace
