// Converts large generated documents and reports throughput and peak memory, and
// how the time grows with the size of the input. Run with: make bench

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

// One longtable of the given number of rows, with rules and a little markup per cell.
std::string MakeLongtable(int rows) {
  std::string doc = "\\documentclass{article}\n\\begin{document}\n\\begin{longtable}{|l|r|c|}\n\\caption{Big}\\\\\n";
  for (int i = 0; i < rows; i++)
    doc += "row " + std::to_string(i) + " & " + std::to_string(i * 7) + " & \\textbf{x} \\\\ \\hline\n";
  return doc + "\\end{longtable}\n\\end{document}\n";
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
  double per_row = 0;
  for (int rows : {5000, 40000}) {
    std::string tex = std::string(dir) + "/table" + std::to_string(rows) + ".tex";
    std::ofstream(tex, std::ios::binary) << MakeLongtable(rows);
    Measured m = Run({PAPYRINE_BIN, tex});
    printf("longtable: %6d rows in %6.3f s, peak memory %6.1f MB (status %d)\n", rows, m.seconds,
           m.max_rss_kb / 1024.0, m.status);
    if (per_row == 0)
      per_row = m.seconds / rows;
    else
      printf("time per row grows by a factor of %.2f from the small to the large table\n", (m.seconds / rows) / per_row);
    unlink(tex.c_str());
    unlink((tex.substr(0, tex.size() - 4) + ".rtf").c_str());
  }
  std::string cleanup = std::string(dir);
  for (const char* ext : {".tex", ".rtf", ".tex.pandoc.rtf"})
    for (size_t mb : {megabytes / 8 ? megabytes / 8 : 1, megabytes})
      unlink((cleanup + "/bench" + std::to_string(mb) + ext).c_str());
  rmdir(dir);
  return 0;
}
