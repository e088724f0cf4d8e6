// Converts large generated documents and reports throughput and peak memory, and
// how the time grows with the size of the input; then the adversarial table, where
// the time at 10 N over the time at N stays near 10. Run with: make bench

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Prose with the everyday mix of commands, groups, comments and inline math.
std::string MakeDocument(size_t bytes) {
  static const char* const paragraph =
      "The quick brown fox jumps over the lazy dog, and \\textbf{bold words} or "
      "{\\em emphasised phrases} appear in between. A sentence ends here. Another "
      "one follows with ``quotes'' and dashes -- like this --- and a formula $x^2+y$. "
      "% a comment that the converter drops\n"
      "Text continues on the next line with \\textit{italic text}, a tie~here and "
      "some \\texttt{code}, then {\\small small text} and a final clause.\n\n";
  std::string doc = "\\documentclass{article}\n\\begin{document}\n";
  size_t n = strlen(paragraph);
  doc.reserve(bytes + n + 64);
  while (doc.size() < bytes) doc.append(paragraph, n);
  doc += "\\end{document}\n";
  return doc;
}

struct Measured {
  double seconds = 0;
  long max_rss_kb = 0;
  int status = -1;
};

Measured Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  Measured m;
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return m;
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

// ---- the adversarial table: many of one kind of name, at N and 10 N ----

struct Adversary {
  const char* what;
  // Writes the document body for n items, and the .aux and .bbl it needs.
  void (*make)(size_t n, std::string* body, std::string* aux, std::string* bbl);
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

void AdversarialTable(const std::string& dir, size_t n) {
  static const Adversary adversaries[] = {
      {"labels and references", LabelsAndReferences},
      {"citations", Citations},
      {"counters", Counters},
      {"lengths", Lengths},
      {"footnotes", Footnotes},
  };
  printf("\n%-24s %10s %10s %10s %10s %7s\n", "adversarial", "N", "seconds", "10 N", "seconds", "ratio");
  for (const Adversary& a : adversaries) {
    double seconds[2] = {0, 0};
    int status[2] = {0, 0};
    for (int k = 0; k < 2; k++) {
      size_t items = k == 0 ? n : 10 * n;
      std::string body, aux, bbl;
      a.make(items, &body, &aux, &bbl);
      std::string base = dir + "/adv";
      std::ofstream(base + ".tex", std::ios::binary)
          << "\\documentclass{article}\n\\begin{document}\n" << body << "\\end{document}\n";
      std::ofstream(base + ".aux", std::ios::binary) << aux;
      std::ofstream(base + ".bbl", std::ios::binary) << bbl;
      Measured m = Run({PAPYRINE_BIN, base + ".tex"});
      seconds[k] = m.seconds;
      status[k] = m.status;
      for (const char* ext : {".tex", ".aux", ".bbl", ".rtf"}) unlink((base + ext).c_str());
    }
    printf("%-24s %10zu %10.3f %10zu %10.3f %7.1f%s\n", a.what, n, seconds[0], 10 * n, seconds[1],
           seconds[1] / seconds[0], status[0] || status[1] ? "  (non-zero status)" : "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? static_cast<size_t>(atol(argv[1])) : 8;
  char dir_template[] = "/tmp/papyrine-bench-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) return 1;
  std::string pandoc = FindOnPath("pandoc");
  double small_time = 0;
  for (size_t mb : {megabytes / 8 ? megabytes / 8 : 1, megabytes}) {
    std::string doc = MakeDocument(mb * 1024 * 1024);
    std::string tex = std::string(dir) + "/bench" + std::to_string(mb) + ".tex";
    std::ofstream(tex, std::ios::binary) << doc;
    Measured m = Run({PAPYRINE_BIN, tex});
    double mbs = doc.size() / 1048576.0;
    printf("papyrine: %6.1f MB in %6.3f s = %7.1f MB/s, peak memory %6.1f MB (status %d)\n", mbs, m.seconds,
           mbs / m.seconds, m.max_rss_kb / 1024.0, m.status);
    if (small_time == 0) {
      small_time = m.seconds / mbs;
    } else {
      printf("time per MB grows by a factor of %.2f from the small to the large document\n",
             (m.seconds / mbs) / small_time);
    }
    if (!pandoc.empty()) {
      Measured p = Run({pandoc, "-f", "latex", "-t", "rtf", "-o", tex + ".pandoc.rtf", tex});
      printf("pandoc:   %6.1f MB in %6.3f s = %7.1f MB/s\n", mbs, p.seconds, mbs / p.seconds);
    }
  }
  // Items per document of the adversarial table (second argument), default 10 000.
  AdversarialTable(dir, argc > 2 ? static_cast<size_t>(atol(argv[2])) : 10000);
  std::string cleanup = std::string(dir);
  for (const char* ext : {".tex", ".rtf", ".tex.pandoc.rtf"})
    for (size_t mb : {megabytes / 8 ? megabytes / 8 : 1, megabytes})
      unlink((cleanup + "/bench" + std::to_string(mb) + ext).c_str());
  rmdir(dir);
  return 0;
}
