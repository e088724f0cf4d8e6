// authblk: the names on one line joined by \Authsep and \Authand (\Authands before
// the last of three or more), each with the marks of its affiliations raised after
// it, and under them each affiliation on its own line with its mark before it. With
// a single affiliation the marks are left out, as authblk prints them; each unmarked
// \author followed by its own \affil makes a block of the name and the affiliation.

#include "text/title_packages.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/diagnostics.h"
#include "base/util.h"
#include "defs/packages.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/preamble.h"
#include "text/sections.h"

namespace {

struct Author {
  std::string marks, name;
  bool marked;
};
struct Affiliation {
  std::string mark, text;
  bool marked;
};
bool g_authblk = false;
std::vector<Author> g_authors;
std::vector<Affiliation> g_affiliations;
// The number an unmarked \author or \affil takes (authblk counts the affiliations).
int g_next_mark = 1;
// The appendix package's option page: the environment begins with \appendixpage.
bool g_appendix_page = false;

}  // namespace

bool SetTitlePackage(const std::string& package, const std::optional<std::string>& options) {
  if (package == "authblk") {
    g_authblk = true;
    return true;
  }
  if (package == "appendix") {
    for (const std::string& option : SplitAt(options.value_or(""), ','))
      if (option == "page") g_appendix_page = true;
    return true;
  }
  return false;
}

bool AuthblkActive() { return g_authblk; }

void AuthblkAuthor(const std::optional<std::string>& marks, const std::string& name) {
  g_authors.push_back({marks ? *marks : std::to_string(g_next_mark), name, marks.has_value()});
}

void AuthblkAffiliation(const std::optional<std::string>& mark, const std::string& text) {
  g_affiliations.push_back({mark ? *mark : std::to_string(g_next_mark), text, mark.has_value()});
  if (!mark) g_next_mark++;
}

std::optional<std::string> AuthblkBlock() {
  if (!g_authblk || g_authors.empty()) return std::nullopt;
  bool marked = g_affiliations.size() > 1;
  bool any_mark = false;
  for (const Author& author : g_authors) any_mark = any_mark || author.marked;
  for (const Affiliation& affiliation : g_affiliations) any_mark = any_mark || affiliation.marked;
  std::string block;
  if (marked && !any_mark) {
    // Each \author followed by its own \affil: authblk sets them as blocks, each
    // name with its affiliations under it.
    for (const Author& author : g_authors) {
      if (!block.empty()) block += "\\\\ ";
      block += author.name;
      for (const Affiliation& affiliation : g_affiliations)
        if (affiliation.mark == author.marks) block += "\\\\ " + affiliation.text;
    }
    return block;
  }
  for (size_t i = 0; i < g_authors.size(); i++) {
    if (i > 0) {
      bool last = i + 1 == g_authors.size();
      block += !last ? "\\Authsep " : g_authors.size() > 2 ? "\\Authands " : "\\Authand ";
    }
    block += g_authors[i].name;
    if (marked) block += "\\textsuperscript{" + g_authors[i].marks + "}";
  }
  for (const Affiliation& affiliation : g_affiliations) {
    block += "\\\\ ";
    if (marked) block += "\\mbox{}\\textsuperscript{" + affiliation.mark + "}";
    block += affiliation.text;
  }
  return block;
}

void ResetTitlePackages() {
  g_authblk = false;
  g_authors.clear();
  g_affiliations.clear();
  g_next_mark = 1;
  g_appendix_page = false;
}

void CmdAuthblkWord(int code) {
  static const char* const words[] = {", ", " and ", ", and "};
  if (code >= 0 && code <= 2) ConvertString(words[code]);
}

void CmdAppendices(int code) {
  if (!(code & ON)) return;
  CmdAppendix(0);
  if (g_appendix_page) CmdAppendixPage(0);
}

void CmdAppendixPage(int) { ConvertString("\\section*{Appendices}"); }

void CmdSubfile(int) {
  std::string name = getBraceParam();
  while (!name.empty() && isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  name.erase(0, name.find_first_not_of(" \t\n"));
  std::optional<std::string> path = FindLocalFile(name, ".tex");
  std::ifstream in;
  if (path) in.open(*path, std::ios::binary);
  if (!path || !in.is_open()) {
    diagnostics(1, "Cannot open subfile <%s>; it is left out", name.c_str());
    return;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  // The subfile is a document of its own: its preamble is the main document's.
  size_t begin = body.find("\\begin{document}");
  if (begin != std::string::npos) {
    body.erase(0, begin + 16);
    size_t end = body.find("\\end{document}");
    if (end != std::string::npos) body.erase(end);
  }
  size_t first = body.find_first_not_of(" \t\r\n");
  body.erase(0, first == std::string::npos ? body.size() : first);
  while (!body.empty() && isspace(static_cast<unsigned char>(body.back()))) body.pop_back();
  // A subfile that names itself, or a ring of them, stops here.
  static int depth = 0;
  if (depth >= 16) {
    diagnostics(1, "Subfiles nested too deeply at <%s>; it is left out", name.c_str());
    return;
  }
  diagnostics(1, "Including subfile <%s>", path->c_str());
  depth++;
  ConvertString(body);
  depth--;
}

void CmdTitlingHook(int) { getBraceParam(); }
