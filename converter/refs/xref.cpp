// Labels become bookmarks around the numbers they name; references and citations
// become REF fields whose shown result comes from the .aux file of LaTeX's last run.

#include "refs/xref.h"

#include <map>
#include <unordered_set>
#include <vector>

#include "driver/globals.h"
#include "driver/output.h"
#include "driver/util.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/paragraphs.h"
#include "text/sections.h"

namespace {

// Every name a document uses is kept, so duplicates are recognised however many labels it has.
std::unordered_set<std::string> bookmarks;

// The .aux file is read once; lookups search its lines in memory.
bool aux_loaded = false;
std::vector<std::string> aux_lines;
std::map<std::string, std::optional<std::string>> aux_cache;

bool LoadAux() {
  if (aux_loaded) return !g_aux_file_missing;
  aux_loaded = true;
  FILE* f = g_aux_name ? my_fopen(*g_aux_name, "rb") : nullptr;
  if (!f) {
    diagnostics(1, "No .aux file.  Run LaTeX to create %s\n", g_aux_name ? g_aux_name->c_str() : "(null)");
    g_aux_file_missing = true;
    return false;
  }
  std::string line;
  for (int c; (c = fgetc(f)) != EOF;) {
    if (c == '\n' || c == '\r') {
      aux_lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) aux_lines.push_back(line);
  fclose(f);
  return true;
}

}  // namespace

void ResetBookmarks() {
  bookmarks.clear();
  aux_loaded = false;
  aux_lines.clear();
  aux_cache.clear();
}

bool ExistsBookmark(const std::string& name) { return bookmarks.count(name) != 0; }

void RecordBookmark(const std::string& name) { bookmarks.insert(name); }

void InsertBookmark(const std::optional<std::string>& name, const std::string& text) {
  if (!name) {
    fprintRTF("%s", text.c_str());
    return;
  }
  std::string clean = *strdup_nobadchars(name);
  if (ExistsBookmark(clean)) {
    diagnostics(3, "bookmark %s already exists", clean.c_str());
    fprintRTF("%s", text.c_str());
    return;
  }
  diagnostics(3, "bookmark %s being inserted around <%s>", clean.c_str(), text.c_str());
  RecordBookmark(clean);
  fprintRTF("{\\*\\bkmkstart %s}%s{\\*\\bkmkend %s}", clean.c_str(), text.c_str(), clean.c_str());
}

std::optional<std::string> ScanAux(const std::string& token, const std::string& reference, int code) {
  if (g_aux_file_missing || token.empty()) return std::nullopt;
  std::string search = "\\" + token + "{" + reference + "}";
  if (!LoadAux()) return std::nullopt;
  std::string cache_key = search + (code ? "1" : "0");
  auto cached = aux_cache.find(cache_key);
  if (cached != aux_cache.end()) return cached->second;
  std::optional<std::string> result;
  for (const std::string& line : aux_lines) {
    size_t at = line.find(search);
    if (at == std::string::npos) continue;
    size_t p = at + search.size() + (code == 1 ? 1 : 0);
    if (p >= line.size()) break;
    int depth = 1;
    for (size_t q = p + 1; q < line.size(); q++) {
      if (line[q] == '{') depth++;
      if (line[q] == '}' && --depth == 0) {
        result = line.substr(p + 1, q - p - 1);
        break;
      }
    }
    break;
  }
  aux_cache[cache_key] = result;
  return result;
}

void CmdLabel(int code) {
  int mode = GetTexMode();
  std::optional<std::string> option = getBracketParam();
  std::string key = getBraceParam();
  if (key.empty()) return;
  std::string clean = *strdup_nobadchars(key);
  switch (code) {
    case 1:
      if (g_processing_figure || g_processing_table) break;
      if (mode == MODE_DISPLAYMATH) {
        g_equation_label = clean;
        diagnostics(3, "equation label is <%s>", clean.c_str());
      } else {
        InsertBookmark(key, "");
      }
      break;
    case 2:
    case 3: {
      fprintRTF("{\\field{\\*\\fldinst{\\lang1024 REF %s \\\\* MERGEFORMAT }}", clean.c_str());
      fprintRTF("{\\fldrslt{");
      std::optional<std::string> number = ScanAux("newlabel", key, 1);
      if (number)
        ConvertString(*number);
      else
        fprintRTF("?");
      fprintRTF("}}}");
      break;
    }
    case 5: {
      fprintRTF("\n[");
      bool first = true;
      for (const std::string& one : SplitAt(*strdup_noblanks(key), ',')) {
        if (!first) fprintRTF(",");
        first = false;
        std::optional<std::string> found = ScanAux("bibcite", one, 0);
        fprintRTF("{\\field{\\*\\fldinst{\\lang1024 REF BIB_%s \\\\* MERGEFORMAT }}", strdup_nobadchars(one)->c_str());
        fprintRTF("{\\fldrslt{");
        // The label is shown as LaTeX wrote it; escaping keeps a stray brace from
        // breaking the field.
        if (found)
          for (char ch : *found) putRtfChar(ch);
        else
          fprintRTF("?");
        fprintRTF("}}}");
      }
      if (option) {
        fprintRTF(", ");
        ConvertString(*option);
      }
      fprintRTF("]");
      break;
    }
    case 6:
    case 7:
      fprintRTF("{\\field{\\*\\fldinst{\\lang1024 PAGEREF %s \\\\* MERGEFORMAT }}", clean.c_str());
      fprintRTF("{\\fldrslt{}}}");
      break;
    default:
      break;
  }
}

void CmdIndex(int) {
  char c = getNonBlank();
  std::string text = c == '{' ? getDelimitedText('{', '}', false) : std::string(1, c);
  diagnostics(4, "CmdIndex \\index{%s}", text.c_str());
  fprintRTF("{\\xe{\\v ");
  bool first = true;
  for (std::string level : SplitAt(text, '!')) {
    size_t at = level.find('@');
    if (at != std::string::npos) level = level.substr(at + 1);
    if (!first) fprintRTF("\\:");
    first = false;
    ConvertString(level);
  }
  fprintRTF("}}");
  diagnostics(4, "leaving CmdIndex");
}

void CmdPrintIndex(int) {
  CmdEndParagraph(0);
  fprintRTF("\\page ");
  fprintRTF("{\\field{\\*\\fldinst{INDEX \\\\c 2}}{\\fldrslt{}}}");
}

namespace {
std::string UntildeUrl(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s.compare(i, 4, "\\~{}") == 0) {
      out.push_back('~');
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}
}  // namespace

void CmdHtml(int code) {
  std::string text = getBraceParam();
  std::string second = getBraceParam();
  if (code == 8) {
    text = UntildeUrl(text);
    second = UntildeUrl(second);
    fprintRTF("{\\field{\\*\\fldinst{ HYPERLINK \"%s\" }{{}}}", second.c_str());
    fprintRTF("{\\fldrslt{\\ul %s}}}", text.c_str());
  } else if (code == 9) {
    ConvertString(text);
  }
}

void CmdLink(int) {
  diagnostics(4, "Entering hyperlatex \\link command");
  getBraceParam();
  getBracketParam();
  getBraceParam();
}
