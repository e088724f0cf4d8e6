// Converts large generated documents and reports throughput and peak memory, and
// how the time grows with the size of the input; then, where pandoc is installed,
// converts a generated document and two real documents with both and prints the
// ratios of the times and of the peak memories; last the adversarial table, where
// the time at 10 N over the time at N stays near 10, and inputs that expand without
// end, which must stop at once. Run with: make bench

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Prose with the everyday mix of commands, groups, comments and inline math, written
// straight to the file: a child started by posix_spawn inherits its parent's peak
// memory as its own starting figure, so this program must stay small itself.
size_t WriteDocument(const std::string& path, size_t bytes) {
  static const char* const paragraph =
      "The quick brown fox jumps over the lazy dog, and \\textbf{bold words} or "
      "{\\em emphasised phrases} appear in between. A sentence ends here. Another "
      "one follows with ``quotes'' and dashes -- like this --- and a formula $x^2+y$. "
      "% a comment that the converter drops\n"
      "Text continues on the next line with \\textit{italic text}, a tie~here and "
      "some \\texttt{code}, then {\\small small text} and a final clause.\n\n";
  static const char* const head = "\\documentclass{article}\n\\begin{document}\n";
  static const char* const tail = "\\end{document}\n";
  std::ofstream out(path, std::ios::binary);
  size_t n = strlen(paragraph);
  size_t size = strlen(head);
  out << head;
  while (size < bytes) {
    out.write(paragraph, static_cast<std::streamsize>(n));
    size += n;
  }
  out << tail;
  return size + strlen(tail);
}

// A math-heavy text of about the given size, like a paper in physics: every
// sentence holds a formula, every paragraph a numbered equation or an align with
// labels, with the prose between them.
size_t WriteMathDocument(const std::string& path, size_t bytes) {
  static const char* const paragraph =
      "A body of mass $m$ moving at the speed $v$ carries the kinetic energy $E = \\frac{1}{2} m v^2$, "
      "and the mean of the samples, $\\bar{x} = \\frac{1}{n}\\sum_{i=1}^{n} x_i$, is taken over all runs. "
      "The length of the vector is $\\sqrt{a^2 + b^2}$ and its expectation $\\left\\langle \\psi \\right\\rangle$ "
      "does not depend on the time $t$, as the integral shows:\n"
      "\\begin{equation}\n\\int_{0}^{\\infty} e^{-x^2}\\, dx = \\frac{\\sqrt{\\pi}}{2} \\label{g}\n"
      "\\end{equation}\n"
      "From the equations of motion and the law of Gauss, with the rotation by the angle $\\theta$, we get\n"
      "\\begin{align}\nF &= m a \\\\\n\\nabla \\cdot \\mathbf{E} &= \\frac{\\rho}{\\varepsilon_0} \\notag \\\\\n"
      "R &= \\begin{pmatrix} \\cos\\theta & -\\sin\\theta \\\\ \\sin\\theta & \\cos\\theta \\end{pmatrix}\n"
      "\\end{align}\n"
      "where the first line is the law of Newton and the second one holds in the vacuum as well.\n\n";
  static const char* const head = "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}\n";
  static const char* const tail = "\\end{document}\n";
  std::ofstream out(path, std::ios::binary);
  size_t n = strlen(paragraph);
  size_t size = strlen(head);
  out << head;
  while (size < bytes) {
    out.write(paragraph, static_cast<std::streamsize>(n));
    size += n;
  }
  out << tail;
  return size + strlen(tail);
}

// One longtable of the given number of rows, with rules and a little markup per cell.
std::string MakeLongtable(int rows) {
  std::string doc = "\\documentclass{article}\n\\begin{document}\n\\begin{longtable}{|l|r|c|}\n\\caption{Big}\\\\\n";
  for (int i = 0; i < rows; i++)
    doc += "row " + std::to_string(i) + " & " + std::to_string(i * 7) + " & \\textbf{x} \\\\ \\hline\n";
  return doc + "\\end{longtable}\n\\end{document}\n";
}

// A command name of letters only (TeX ends a name at its first non-letter).
std::string MacroName(size_t i) {
  std::string name = "mac";
  for (int k = 0; k < 3; k++, i /= 26) name.push_back(static_cast<char>('a' + i % 26));
  return name;
}

// The same body of about `bytes` bytes whatever the count: every sentence uses one of
// `count` user commands with an argument, in turn.
std::string MakeDefinitionsDocument(size_t count, size_t bytes) {
  std::string doc = "\\documentclass{article}\n";
  for (size_t i = 0; i < count; i++) doc += "\\newcommand{\\" + MacroName(i) + "}[1]{w" + std::to_string(i) + " #1}\n";
  doc += "\\begin{document}\n";
  size_t body = doc.size();
  for (size_t k = 0; doc.size() - body < bytes; k++) {
    doc += "Some prose \\" + MacroName(k % count) + "{arg} with \\textbf{bold} and more words here. ";
    if (k % 10 == 9) doc += "\n\n";
  }
  return doc + "\n\\end{document}\n";
}

struct Measured {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system time: steadier than the wall clock on a busy machine
  long max_rss_kb = 0;
  int status = -1;
};

// Runs argv in the current directory with its output thrown away; the time is the
// wall time of the whole process, the memory the peak resident set the kernel
// reports for it.
// Runs the program in this process's environment (main turns the bitmap cache off;
// the cache figures name one of their own), and (without_tex) with a PATH that holds
// no TeX, so that only the converter's own work is measured.
Measured Run(const std::vector<std::string>& args, bool without_tex = false) {
  std::vector<std::string> env_copy;
  for (char** e = environ; *e; e++)
    if (!without_tex || strncmp(*e, "PATH=", 5) != 0) env_copy.push_back(*e);
  if (without_tex) env_copy.push_back("PATH=/nonexistent");
  std::vector<char*> envp;
  for (auto& e : env_copy) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  Measured m;
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return m;
  }
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.cpu_seconds = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  m.max_rss_kb = ru.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&fa);
  return m;
}

std::string FindOnPath(const char* name) {
  const char* path = getenv("PATH");
  std::string p = path ? path : "";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Summary {
  double seconds = 0;
  double peak_mb = 0;
  int status = 0;  // the first non-zero exit status of any run
};

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in && out;
}

// Copies the files of a corpus folder (the document with its .aux, .bbl and
// pictures) into dir.
bool CopyFolder(const std::string& from, const std::string& dir) {
  DIR* d = opendir(from.c_str());
  if (!d) return false;
  bool ok = true;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    struct stat st;
    if (stat((from + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    ok = CopyFile(from + "/" + name, dir + "/" + name) && ok;
  }
  closedir(d);
  return ok;
}

// papyrine and pandoc in turn, A B A B, after one warm-up run of each, so that a
// drift of the machine's speed falls on both alike; the median of each.
void Compare(const std::string& label, const std::string& dir, const std::string& tex, double kb,
             const std::string& pandoc, int runs) {
  if (chdir(dir.c_str()) != 0) return;
  std::vector<std::string> ours = {PAPYRINE_BIN, tex};
  std::vector<std::string> theirs = {pandoc, "-f", "latex", "-t", "rtf", "-s", "-o", "pandoc.rtf", tex};
  std::vector<double> time[2], memory[2];
  Summary sum[2];
  for (int i = -1; i < runs; ++i) {
    for (int k = 0; k < 2; ++k) {
      Measured m = Run(k == 0 ? ours : theirs);
      if (m.status != 0 && sum[k].status == 0) sum[k].status = m.status;
      if (i < 0) continue;
      time[k].push_back(m.seconds);
      memory[k].push_back(m.max_rss_kb / 1024.0);
    }
  }
  for (int k = 0; k < 2; ++k) {
    sum[k].seconds = Median(time[k]);
    sum[k].peak_mb = Median(memory[k]);
  }
  printf("%-22s %8.0f  %9.3f %9.3f %7.3f  %9.1f %9.1f %7.3f", label.c_str(), kb, sum[0].seconds, sum[1].seconds,
         sum[0].seconds / sum[1].seconds, sum[0].peak_mb, sum[1].peak_mb, sum[0].peak_mb / sum[1].peak_mb);
  if (sum[0].status != 0) printf("  papyrine exit %d", sum[0].status);
  if (sum[1].status != 0) printf("  pandoc exit %d", sum[1].status);
  printf("\n");
}

void RemoveTree(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      RemoveTree(path);
    else
      unlink(path.c_str());
  }
  closedir(d);
  rmdir(dir.c_str());
}

// ---- the adversarial table: many of one kind of name, at N and 10 N ----

struct Adversary {
  const char* what;
  // Writes the document body for n items, and the .aux and .bbl it needs.
  void (*make)(size_t n, std::string* body, std::string* aux, std::string* bbl);
  const char* option = nullptr;    // one command-line option the run needs, if any
  const char* preamble = nullptr;  // a package the run needs, if any
  // The Office Math writer alone: the zones' pictures would measure TeX instead.
  bool without_tex = false;
  size_t divisor = 1;  // N and 10 N are this many times fewer (each item runs TeX)
};

void LabelsAndReferences(size_t n, std::string* body, std::string* aux, std::string*) {
  for (size_t i = 0; i < n; i++) {
    std::string k = "lab:" + std::to_string(i);
    *body += "Text\\label{" + k + "} and \\ref{" + k + "} \\pageref{" + k + "}.\n";
    *aux += "\\newlabel{" + k + "}{{" + std::to_string(i) + "}{1}}\n";
  }
}

void Citations(size_t n, std::string* body, std::string* aux, std::string* bbl) {
  *bbl += "\\begin{thebibliography}{9}\n";
  for (size_t i = 0; i < n; i++) {
    std::string k = "key" + std::to_string(i);
    *body += "See \\cite{" + k + "}.\n";
    *aux += "\\bibcite{" + k + "}{" + std::to_string(i + 1) + "}\n";
    *bbl += "\\bibitem{" + k + "} A. Author. Title " + std::to_string(i) + ".\n";
  }
  *bbl += "\\end{thebibliography}\n";
  *body += "\\bibliography{refs}\n";
}

// biblatex's citations of entries given as biber's data, and the bibliography of them.
void BiblatexEntries(size_t n, std::string* body, std::string*, std::string* bbl) {
  *bbl += "\\refsection{0}\n\\datalist[entry]{nty/global//global/global}\n";
  for (size_t i = 0; i < n; i++) {
    std::string k = "key" + std::to_string(i);
    *body += "See \\parencite[" + std::to_string(i % 300) + "]{" + k + "}.\n";
    *bbl += "\\entry{" + k + "}{article}{}\n\\name{author}{2}{}{%\n{{hash=a}{family={Author" + std::to_string(i) +
            "}, given={Ann}}}%\n{{hash=b}{family={Other}, given={Bo}}}%\n}\n\\field{title}{Title " + std::to_string(i) +
            "}\n\\field{journaltitle}{Journal}\n\\field{year}{2001}\n\\field{pages}{1\\bibrangedash 9}\n"
            "\\endentry\n";
  }
  *bbl += "\\enddatalist\n\\endrefsection\n";
  *body += "\\printbibliography\n";
}

void Counters(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++) {
    std::string c = "ctr" + std::to_string(i);
    *body += "\\newcounter{" + c + "}\\setcounter{" + c + "}{3}\\addtocounter{" + c + "}{1}x\n";
  }
}

void Lengths(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++) {
    std::string l = "\\len" + std::to_string(i);
    *body += "\\newlength{" + l + "}\\setlength{" + l + "}{2pt}\\addtolength{" + l + "}{1pt}x\n";
  }
}

void Footnotes(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++) *body += "Text\\footnote{A note " + std::to_string(i) + ".} more.\n";
}

// A name of letters only for item i (TeX ends a command name at its first digit).
std::string LetterName(const char* prefix, size_t i) {
  std::string name = prefix;
  for (int k = 0; k < 4; k++, i /= 26) name.push_back(static_cast<char>('a' + i % 26));
  return name;
}

void UserCommands(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++) {
    std::string c = LetterName("\\cmd", i);
    *body += "\\newcommand{" + c + "}[1]{w#1}" + c + "{x} and " + c + "{y}.\n";
  }
}

void UserEnvironments(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++) {
    std::string e = LetterName("env", i);
    *body += "\\newenvironment{" + e + "}{[}{]}\\begin{" + e + "}x\\end{" + e + "}\n";
  }
}

void Sections(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++)
    *body += "\\section{Part " + std::to_string(i) + "}\\label{sec" + std::to_string(i) + "}\nSome text.\n";
}

// Groups ten deep, one after another: the brace stack grows and shrinks all the time.
void NestedGroups(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++) *body += "{{{{{{{{{{x}}}}}}}}}} \\textbf{\\emph{y}}\n";
}

void SequentialGroups(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++) *body += "{a} {\\bf b} ";
  *body += "\n";
}

// One paragraph on one line, with the line as long as the document.
void LongLine(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++) *body += "word \\textit{it} $x$ ";
  *body += "\n";
}

// Inline formulas, every tenth of them a numbered display, for the Office Math form.
void Formulas(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++) {
    std::string k = std::to_string(i);
    if (i % 10 == 9)
      *body += "\\begin{equation}\\sum_{j=1}^{" + k + "} \\frac{x_j^2}{\\sqrt{" + k + "}}\\end{equation}\n";
    else
      *body += "Text $a_{" + k + "} = \\left(\\frac{" + k + "}{2}\\right)^2$.\n";
  }
}

// Distinct TikZ drawings, each typeset by TeX once however often it stands.
void Drawings(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++) {
    std::string d =
        "\\tikz \\draw (0,0) -- (" + std::to_string(i % 100 + 1) + "pt," + std::to_string(i / 100 + 1) + "pt);";
    *body += "A " + d + " and again " + d + "\n";
  }
}

// One use of a macro whose body repeats its argument n times.
void RepeatedArgument(size_t n, std::string* body, std::string*, std::string*) {
  *body += "\\newcommand{\\x}[1]{";
  for (size_t i = 0; i < n; i++) *body += "#1";
  *body += "}\\x{ab}\n";
}

// One formula of n \left( nested in each other, for the Office Math form.
void NestedLeftRight(size_t n, std::string* body, std::string*, std::string*) {
  *body += "$";
  for (size_t i = 0; i < n; i++) *body += "\\left(";
  *body += "x";
  for (size_t i = 0; i < n; i++) *body += "\\right)";
  *body += "$\n";
}

// One formula of n closing brackets and n bars, each with a script and none opened.
void BracketsWithScripts(size_t n, std::string* body, std::string*, std::string*) {
  *body += "$";
  for (size_t i = 0; i < n; i++) *body += ")^2 x|^2 ";
  *body += "$\n";
}

// Short verbatim text with braces in it, in prose and in arguments, and one left open
// on each line: every scanner passes over it.
void ShortVerbatim(size_t n, std::string* body, std::string*, std::string*) {
  *body += "\\MakeShortVerb{\\|}\n";
  for (size_t i = 0; i < n; i++) *body += "|\\x{}}| and \\lstinline{a{b}} in \\textbf{bold |}| text} |open{\n";
}

// One list of n items, and n lists of two items: the list table holds a list for
// each list environment.
void ListItems(size_t n, std::string* body, std::string*, std::string*) {
  *body += "\\begin{enumerate}\n";
  for (size_t i = 0; i < n; i++) *body += "\\item Item " + std::to_string(i) + ".\n";
  *body += "\\end{enumerate}\n";
}

void Lists(size_t n, std::string* body, std::string*, std::string*) {
  for (size_t i = 0; i < n; i++)
    *body += i % 2 ? "\\begin{itemize}\\item a\\item b\\end{itemize}\n"
                   : "\\begin{enumerate}\\item a\\item b\\end{enumerate}\n";
}

// n uses of acronyms, a tenth as many of them defined: each name is looked up, and
// each first use turns into the full form.
void AcronymUses(size_t n, std::string* body, std::string*, std::string*) {
  size_t defined = n / 10 > 0 ? n / 10 : 1;
  for (size_t i = 0; i < defined; i++) {
    std::string id = LetterName("A", i);
    *body += "\\acrodef{" + id + "}{Long form " + std::to_string(i) + "}\n";
  }
  for (size_t i = 0; i < n; i++) *body += "Use \\ac{" + LetterName("A", i % defined) + "} here.\n";
}

void AdversarialTable(const std::string& dir, size_t n) {
  static const Adversary adversaries[] = {
      {"labels and references", LabelsAndReferences},
      {"citations", Citations},
      {"biblatex entries", BiblatexEntries, nullptr, "\\usepackage[style=authoryear]{biblatex}\n"},
      {"counters", Counters},
      {"lengths", Lengths},
      {"footnotes", Footnotes},
      {"user commands", UserCommands},
      {"user environments", UserEnvironments},
      {"sections", Sections},
      {"nested groups", NestedGroups},
      {"sequential groups", SequentialGroups},
      {"long line", LongLine},
      {"short verbatim", ShortVerbatim},
      {"list items", ListItems},
      {"lists", Lists},
      {"acronym uses", AcronymUses, nullptr, "\\usepackage{acronym}\n"},
      {"formulas as Office Math", Formulas, "-M96", nullptr, true},
      {"repeated macro argument", RepeatedArgument},
      {"nested \\left \\right", NestedLeftRight, "-M96", nullptr, true},
      {"brackets with scripts", BracketsWithScripts, "-M96", nullptr, true},
      {"TikZ drawings (TeX)", Drawings, nullptr, "\\usepackage{tikz}\n", false, 100},
  };
  printf("\n%-24s %10s %10s %10s %10s %7s\n", "adversarial", "N", "seconds", "10 N", "seconds", "ratio");
  for (const Adversary& a : adversaries) {
    double seconds[2] = {0, 0};
    int status[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
      size_t items = (k == 0 ? n : 10 * n) / a.divisor;
      std::string body, aux, bbl;
      a.make(items, &body, &aux, &bbl);
      std::string base = dir + "/adv";
      std::ofstream(base + ".tex", std::ios::binary) << "\\documentclass{article}\n"
                                                     << (a.preamble ? a.preamble : "") << "\\begin{document}\n"
                                                     << body << "\\end{document}\n";
      std::ofstream(base + ".aux", std::ios::binary) << aux;
      std::ofstream(base + ".bbl", std::ios::binary) << bbl;
      Measured m = a.option ? Run({PAPYRINE_BIN, a.option, base + ".tex"}, a.without_tex)
                            : Run({PAPYRINE_BIN, base + ".tex"}, a.without_tex);
      seconds[k] = m.seconds;
      status[k] = m.status;
      for (const char* ext : {".tex", ".aux", ".bbl", ".rtf"}) unlink((base + ext).c_str());
    }
    printf("%-24s %10zu %10.3f %10zu %10.3f %7.1f%s\n", a.what, n / a.divisor, seconds[0], 10 * n / a.divisor,
           seconds[1], seconds[1] / seconds[0], status[0] || status[1] ? "  (non-zero status)" : "");
  }
}

// Inputs of a few hundred bytes that expand without end, or to gigabytes: each must
// stop with a fatal error (status 1) in well under a second.
void RunawayTable(const std::string& dir) {
  auto nested = [](int copies, int depth) {
    std::string s = "\\newcommand{\\x}[1]{";
    for (int i = 0; i < copies; i++) s += "#1";
    s += "}\n\\begin{document}\n";
    for (int i = 0; i < depth; i++) s += "\\x{";
    s += "a";
    for (int i = 0; i < depth; i++) s += "}";
    return s + "\n\\end{document}\n";
  };
  const struct {
    const char* what;
    std::string doc;
    const char* option;
  } inputs[] = {
      {"formula macro using itself", "\\newcommand{\\testsize}{$y\\testsize$4}\\testsize", "-M99"},
      {"64 x #1 nested 5 deep", nested(64, 5), nullptr},
      {"2 x #1 nested 30 deep", nested(2, 30), nullptr},
      {"argument doubled by itself", "\\newcommand{\\dup}[1]{\\dup{#1#1}}\\begin{document}\\dup{ab}\\end{document}",
       nullptr},
  };
  printf("\n%-32s %10s %7s\n", "runaway input", "seconds", "status");
  for (const auto& in : inputs) {
    std::string tex = dir + "/runaway.tex";
    std::ofstream(tex, std::ios::binary) << in.doc;
    Measured m = in.option ? Run({PAPYRINE_BIN, in.option, tex}) : Run({PAPYRINE_BIN, tex});
    printf("%-32s %10.3f %7d\n", in.what, m.seconds, m.status);
    unlink(tex.c_str());
    unlink((dir + "/runaway.rtf").c_str());
  }
}

}  // namespace

// A paper of prose with 50 inline and 20 displayed formulas, all different.
std::string MakeFormulaPaper() {
  std::string tex = "\\documentclass{article}\n\\usepackage{amsmath}\n\\begin{document}\n";
  int inline_count = 0;
  for (int d = 0; d < 20; d++) {
    tex += "Some words of prose around the formulas of this paragraph, as a paper has them. ";
    for (int k = 0; k < 3 && inline_count < 50; k++, inline_count++)
      tex += "Take $x_{" + std::to_string(inline_count) + "}^2 + \\alpha_{" + std::to_string(inline_count) +
             "} \\leq \\frac{1}{" + std::to_string(inline_count + 2) + "}$ here. ";
    tex += "\n\\begin{equation}\n\\int_0^{" + std::to_string(d + 1) + "} f_{" + std::to_string(d) +
           "}(t)\\,dt = \\sum_{k=1}^{n} \\frac{k^" + std::to_string(d) + "}{k+1}\n\\end{equation}\n";
  }
  for (; inline_count < 50; inline_count++) tex += "And $y_{" + std::to_string(inline_count) + "}$. ";
  tex += "\n\\end{document}\n";
  return tex;
}

// A PDF of one page with a line and a box, drawn a little differently for each n.
std::string MakeFigurePdf(int n) {
  std::string content =
      "2 w 10 10 m " + std::to_string(100 + n) + " 80 l S 20 20 60 " + std::to_string(30 + n) + " re S";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); i++) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char line[32];
    snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Medians of runs of papyrine with the environment given, in the current directory.
double MedianWith(const std::vector<std::string>& env, const std::vector<std::string>& args, int runs,
                  const std::function<void()>& before = nullptr) {
  std::vector<double> times;
  for (int i = 0; i < runs; i++) {
    if (before) before();
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const std::string& e : env) {
      std::string name = e.substr(0, e.find('='));
      const char* old = getenv(name.c_str());
      saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      setenv(name.c_str(), e.substr(e.find('=') + 1).c_str(), 1);
    }
    Measured m = Run(args);
    for (const auto& [name, old] : saved)
      if (old)
        setenv(name.c_str(), old->c_str(), 1);
      else
        unsetenv(name.c_str());
    times.push_back(m.status == 0 ? m.seconds : -1);
  }
  return Median(times);
}

// Bitmaps: the formula paper with -M12, with an empty cache and with the cache of an
// earlier run, against pdflatex on the same document; and a document of 30 PDF
// figures with one outside program at a time and with all the cores.
void BitmapBench(const std::string& dir) {
  std::string latex = FindOnPath("pdflatex");
  if (latex.empty() || FindOnPath("gs").empty() || FindOnPath("latex").empty()) {
    printf("\nTeX or Ghostscript is not installed: no bitmap figures\n");
    return;
  }
  std::string paper = dir + "/paper";
  mkdir(paper.c_str(), 0700);
  std::ofstream(paper + "/paper.tex", std::ios::binary) << MakeFormulaPaper();
  if (chdir(paper.c_str()) != 0) return;
  const int runs = 3;
  double tex = MedianWith({}, {latex, "-interaction=batchmode", "paper.tex"}, runs);
  std::string cache = paper + "/cache";
  std::string cache_env = "PAPYRINE_CACHE=" + cache;
  double first = MedianWith({cache_env}, {PAPYRINE_BIN, "-M12", "paper.tex"}, runs, [&] { RemoveTree(cache); });
  double second = MedianWith({cache_env}, {PAPYRINE_BIN, "-M12", "paper.tex"}, runs);
  double one_job = MedianWith({"PAPYRINE_CACHE=off", "PAPYRINE_JOBS=1"}, {PAPYRINE_BIN, "-M12", "paper.tex"}, runs);
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  printf("\nbitmaps on a machine of %ld cores, medians of %d runs:\n", cores, runs);
  printf("pdflatex, the whole 70-formula paper:     %7.3f s\n", tex);
  printf("papyrine -M12, empty cache:               %7.3f s = %5.2f x pdflatex\n", first, first / tex);
  printf("papyrine -M12, second run (cache):        %7.3f s = %5.2f x pdflatex\n", second, second / tex);
  printf("papyrine -M12, no cache, one job:         %7.3f s = %5.2f x pdflatex\n", one_job, one_job / tex);

  // Distinct formulas at N and 10 N: one batch each, time and memory.
  double per_formula = 0;
  for (int n : {200, 2000}) {
    std::string many = paper + "/many" + std::to_string(n) + ".tex";
    std::string tex_text = "\\documentclass{article}\n\\begin{document}\n";
    for (int i = 0; i < n; i++) tex_text += "$x^{" + std::to_string(i) + "}$\n";
    tex_text += "\\end{document}\n";
    std::ofstream(many, std::ios::binary) << tex_text;
    setenv("PAPYRINE_CACHE", "off", 1);
    Measured m = Run({PAPYRINE_BIN, "-M8", many});
    printf("%5d distinct formulas, -M8, no cache:   %7.3f s, peak memory %6.1f MB (status %d)\n", n, m.seconds,
           m.max_rss_kb / 1024.0, m.status);
    if (per_formula == 0)
      per_formula = m.seconds / n;
    else
      printf("time per formula grows by a factor of %.2f from %d to %d formulas\n", (m.seconds / n) / per_formula,
             n / 10, n);
  }

  std::string figures = dir + "/figures";
  mkdir(figures.c_str(), 0700);
  std::string doc = "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n";
  for (int i = 0; i < 30; i++) {
    std::ofstream(figures + "/fig" + std::to_string(i) + ".pdf", std::ios::binary) << MakeFigurePdf(i);
    doc += "Figure " + std::to_string(i) + ": \\includegraphics[width=5cm]{fig" + std::to_string(i) + ".pdf}\n\n";
  }
  doc += "\\end{document}\n";
  std::ofstream(figures + "/figures.tex", std::ios::binary) << doc;
  if (chdir(figures.c_str()) != 0) return;
  double serial = MedianWith({"PAPYRINE_JOBS=1"}, {PAPYRINE_BIN, "figures.tex"}, runs);
  double parallel = MedianWith({}, {PAPYRINE_BIN, "figures.tex"}, runs);
  printf("30 PDF figures, one job:                  %7.3f s\n", serial);
  printf("30 PDF figures, %3ld jobs:                 %7.3f s = %5.2f of one job\n", cores, parallel, parallel / serial);

  // EPS figures take Ghostscript and then ImageMagick (the PICT beside the PNG); each
  // shown twice, converted once.
  doc = "\\documentclass{article}\n\\usepackage{graphicx}\n\\begin{document}\n";
  for (int i = 0; i < 30; i++) {
    std::ofstream(figures + "/fig" + std::to_string(i) + ".eps", std::ios::binary)
        << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n2 setlinewidth 10 10 moveto " +
               std::to_string(100 + i) + " 80 lineto stroke 20 20 60 " + std::to_string(30 + i) + " rectstroke\n";
    doc += "Figure " + std::to_string(i) + ": \\includegraphics[width=5cm]{fig" + std::to_string(i) +
           ".eps} \\includegraphics[width=2cm]{fig" + std::to_string(i) + ".eps}\n\n";
  }
  doc += "\\end{document}\n";
  std::ofstream(figures + "/eps.tex", std::ios::binary) << doc;
  if (!FindOnPath("convert").empty()) {
    double eps_serial = MedianWith({"PAPYRINE_JOBS=1"}, {PAPYRINE_BIN, "eps.tex"}, runs);
    double eps_parallel = MedianWith({}, {PAPYRINE_BIN, "eps.tex"}, runs);
    printf("30 EPS figures twice, one job:            %7.3f s\n", eps_serial);
    printf("30 EPS figures twice, %3ld jobs:           %7.3f s = %5.2f of one job\n", cores, eps_parallel,
           eps_parallel / eps_serial);
  }
  if (chdir(dir.c_str()) != 0) return;
}

int main(int argc, char** argv) {
  // "bitmaps": only the bitmap figures.
  bool bitmaps_only = argc > 1 && strcmp(argv[1], "bitmaps") == 0;
  size_t megabytes = argc > 1 && !bitmaps_only ? static_cast<size_t>(atol(argv[1])) : 8;
  if (megabytes < 1) megabytes = 1;
  char dir_template[] = "/tmp/papyrine-bench-XXXXXX";
  const char* made = mkdtemp(dir_template);
  if (!made) return 1;
  const std::string dir = made;
  // Nothing measured here keeps bitmaps in the user's cache; the bitmap figures name
  // a cache of their own where they use one.
  setenv("PAPYRINE_CACHE", "off", 1);
  if (bitmaps_only) {
    BitmapBench(dir);
    if (chdir("/") != 0) return 1;
    RemoveTree(dir);
    return 0;
  }

  // How papyrine's time grows with the size of the input.
  size_t small_mb = megabytes / 8 ? megabytes / 8 : 1;
  double small_time = 0;
  for (size_t mb : {small_mb, megabytes}) {
    std::string tex = dir + "/bench" + std::to_string(mb) + ".tex";
    size_t size = WriteDocument(tex, mb * 1024 * 1024);
    Measured m = Run({PAPYRINE_BIN, tex});
    double mbs = size / 1048576.0;
    printf("papyrine: %6.1f MB in %6.3f s = %7.1f MB/s, peak memory %6.1f MB (status %d)\n", mbs, m.seconds,
           mbs / m.seconds, m.max_rss_kb / 1024.0, m.status);
    if (small_time == 0) {
      small_time = m.seconds / mbs;
    } else {
      printf("time per MB grows by a factor of %.2f from the small to the large document\n",
             (m.seconds / mbs) / small_time);
    }
  }

  // Against pandoc, in the same run: the small generated document and two real
  // documents of the acceptance corpus. This comes before the parts that hold large
  // documents in memory: a started process inherits its parent's peak memory as its
  // own first figure.
  std::string pandoc = FindOnPath("pandoc");
  if (pandoc.empty()) {
    printf("pandoc is not installed: no comparison\n");
  } else {
    const int runs = 5;
    printf(
        "\npapyrine against %s -f latex -t rtf -s: medians of %d runs each, taken in turn;\n"
        "ratio = papyrine / pandoc (below 1: papyrine is faster or smaller)\n",
        pandoc.c_str(), runs);
    printf("%-22s %8s  %9s %9s %7s  %9s %9s %7s\n", "document", "KB", "ours s", "pandoc s", "time", "ours MB",
           "pandoc MB", "memory");
    std::string prose = dir + "/prose";
    mkdir(prose.c_str(), 0700);
    size_t size = WriteDocument(prose + "/prose.tex", small_mb * 1024 * 1024);
    Compare("generated prose", prose, "prose.tex", size / 1024.0, pandoc, runs);
    struct CorpusDocument {
      const char* folder;
      const char* tex;
    };
    for (CorpusDocument c :
         {CorpusDocument{"testmath", "testmath.tex"}, CorpusDocument{"econometrics", "econometrics.tex"}}) {
      std::string work = dir + "/" + c.folder;
      mkdir(work.c_str(), 0700);
      struct stat st;
      std::string source = std::string(PAPYRINE_DOCUMENTS) + "/" + c.folder;
      if (!CopyFolder(source, work) || stat((work + "/" + c.tex).c_str(), &st) != 0) {
        printf("%-22s cannot copy %s\n", c.folder, source.c_str());
        continue;
      }
      Compare(c.folder, work, c.tex, st.st_size / 1024.0, pandoc, runs);
    }
    struct rusage self;
    getrusage(RUSAGE_SELF, &self);
    printf("(no peak memory figure is below this program's own peak, %.1f MB)\n\n", self.ru_maxrss / 1024.0);
  }

  // Math-heavy text against prose of the same size.
  {
    std::string prose = dir + "/speed-prose.tex", math = dir + "/speed-math.tex";
    size_t prose_size = WriteDocument(prose, small_mb * 1024 * 1024);
    size_t math_size = WriteMathDocument(math, small_mb * 1024 * 1024);
    // Medians of alternated runs, since one run of either takes a small part of a second.
    std::vector<double> prose_times, math_times;
    int status = 0;
    for (int i = 0; i < 7; i++) {
      prose_times.push_back(Run({PAPYRINE_BIN, prose}).seconds);
      Measured m = Run({PAPYRINE_BIN, math});
      if (m.status != 0) status = m.status;
      math_times.push_back(m.seconds);
    }
    double p = Median(prose_times), m = Median(math_times);
    double prose_speed = prose_size / 1048576.0 / p, math_speed = math_size / 1048576.0 / m;
    printf("math-heavy: %6.1f MB in %6.3f s = %7.1f MB/s, %.2f of the speed of prose (status %d)\n",
           math_size / 1048576.0, m, math_speed, math_speed / prose_speed, status);

    // The same document with every formula as Office Math (-M96) against the RTF fields
    // of the default form, in turn; the Office Math form should keep at least half the
    // speed. CPU time, steadier than the wall clock on a busy machine.
    std::vector<double> field_times, omath_times;
    int omath_status = 0;
    for (int i = 0; i < 11; i++) {
      // Without TeX, so that the zones' pictures do not turn this into a measure of TeX.
      field_times.push_back(Run({PAPYRINE_BIN, math}, true).cpu_seconds);
      Measured o = Run({PAPYRINE_BIN, "-M96", math}, true);
      if (o.status != 0) omath_status = o.status;
      omath_times.push_back(o.cpu_seconds);
    }
    double f = Median(field_times), o = Median(omath_times);
    printf(
        "math-heavy as Office Math (-M96): %6.3f s of CPU time against %6.3f s as RTF fields, %.2f of their speed "
        "(status %d)\n",
        o, f, f / o, omath_status);
  }

  // How the time of one long table grows with its number of rows.
  double per_row = 0;
  for (int rows : {5000, 40000}) {
    std::string tex = dir + "/table" + std::to_string(rows) + ".tex";
    std::ofstream(tex, std::ios::binary) << MakeLongtable(rows);
    Measured m = Run({PAPYRINE_BIN, tex});
    printf("longtable: %6d rows in %6.3f s, peak memory %6.1f MB (status %d)\n", rows, m.seconds, m.max_rss_kb / 1024.0,
           m.status);
    if (per_row == 0)
      per_row = m.seconds / rows;
    else
      printf("time per row grows by a factor of %.2f from the small to the large table\n",
             (m.seconds / rows) / per_row);
  }

  // A look-up per command must not grow with the number of definitions.
  double few_time = 0;
  for (size_t count : {size_t{20}, size_t{2000}}) {
    std::string tex = dir + "/defs" + std::to_string(count) + ".tex";
    std::ofstream(tex, std::ios::binary) << MakeDefinitionsDocument(count, 4 * 1024 * 1024);
    double best = 0;
    for (int run = 0; run < 5; run++) {
      Measured m = Run({PAPYRINE_BIN, tex});
      if (run == 0 || m.cpu_seconds < best) best = m.cpu_seconds;
    }
    printf("papyrine: 4 MB using %4zu user commands in %6.3f s of CPU time (best of 5)\n", count, best);
    if (count == 20)
      few_time = best;
    else
      printf("2000 user commands take %.2f times as long as 20\n", best / few_time);
  }

  // Items per document of the adversarial table (second argument), default 10 000.
  AdversarialTable(dir, argc > 2 ? static_cast<size_t>(atol(argv[2])) : 10000);
  RunawayTable(dir);
  BitmapBench(dir);
  if (chdir("/") != 0) return 1;
  RemoveTree(dir);
  return 0;
}
