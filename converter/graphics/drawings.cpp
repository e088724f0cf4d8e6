// Drawings that only TeX can draw: their text goes to LaTeX as it stands, with the
// document's preamble, and comes back as one picture at its typeset size.

#include "graphics/drawings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/util.h"
#include "config/cfg.h"
#include "engine/convert.h"
#include "graphics/latexbitmap.h"
#include "graphics/outside.h"
#include "input/parser.h"

namespace {

enum class DrawingKind { Environment, Command, Tikz, Xymatrix };

struct Drawing {
  DrawingKind kind = DrawingKind::Command;
  int brace_arguments = 1;  // a command's braced arguments after its bracketed ones
};

// The drawings known without any configuration file.
const struct {
  const char* name;
  DrawingKind kind;
} kBuiltinDrawings[] = {
    {"tikzpicture", DrawingKind::Environment}, {"pgfpicture", DrawingKind::Environment},
    {"tikzcd", DrawingKind::Environment},      {"circuitikz", DrawingKind::Environment},
    {"forest", DrawingKind::Environment},      {"pspicture", DrawingKind::Environment},
    {"pspicture*", DrawingKind::Environment},  {"tikz", DrawingKind::Tikz},
    {"xymatrix", DrawingKind::Xymatrix},       {"chemfig", DrawingKind::Command},
};

// Environments and commands by name (without the backslash), from the built-in list
// and every drawings.cfg on the configuration path: a user's own file adds to the
// shipped one instead of replacing it.
std::map<std::string, Drawing, std::less<>> drawings;
bool drawings_read = false;

bool tex_checked = false, tex_found = false;
bool drawings_warned = false, zones_warned = false;

void ReadDrawingsFile(const std::string& dir) {
  FILE* f = try_path(dir.c_str(), "drawings.cfg");
  if (!f) return;
  std::vector<ConfigEntryT> entries;
  read_cfg(f, entries, true);
  fclose(f);
  for (const ConfigEntryT& e : entries) {
    std::string value = e.RtfCommand;
    Drawing d;
    if (value == "ENVIRONMENT") {
      d.kind = DrawingKind::Environment;
    } else if (value.starts_with("COMMAND")) {
      // COMMAND takes one braced argument; COMMAND2 two, and so on.
      d.kind = DrawingKind::Command;
      if (value.size() > 7) d.brace_arguments = std::clamp(atoi(value.c_str() + 7), 0, 9);
    } else {
      diagnostics(1, "drawings.cfg: <%s> is neither ENVIRONMENT nor COMMAND --- line ignored", value.c_str());
      continue;
    }
    drawings[e.TexCommand] = d;
  }
}

void ReadDirList(const char* list) {
  std::string_view rest(list);
  while (true) {
    size_t semi = rest.find(';');
    std::string dir(rest.substr(0, semi));
    if (!dir.empty()) ReadDrawingsFile(dir);
    if (semi == std::string_view::npos) return;
    rest.remove_prefix(semi + 1);
  }
}

const std::map<std::string, Drawing, std::less<>>& Drawings() {
  if (drawings_read) return drawings;
  drawings_read = true;
  for (const auto& b : kBuiltinDrawings) drawings[b.name] = Drawing{b.kind, 1};
  // Read from the last place searched to the first, so the user's entries win.
  ReadDirList(CFGDIR);
  if (const char* env = getenv("RTFPATH")) ReadDirList(env);
  if (g_config_path) ReadDrawingsFile(*g_config_path);
  return drawings;
}

const Drawing* FindDrawing(std::string_view name) {
  const auto& all = Drawings();
  auto it = all.find(name);
  return it == all.end() ? nullptr : &it->second;
}

bool AtEnd(char c) { return c == 0 && !StillSource(); }

// The body of an environment up to its own \end (one of the same name inside ends at
// its own), which is read too.
std::string ReadEnvironmentBody(const std::string& name) {
  const std::string begin = "\\begin{" + name + "}", end = "\\end{" + name + "}";
  std::string body;
  size_t open = 1;
  while (open > 0) {
    std::string part = getTexUntil(end, true);
    UpdateLineNumber(part);
    for (size_t at = part.find(begin); at != std::string::npos; at = part.find(begin, at + begin.size())) open++;
    open--;
    body += part;
    if (open > 0) body += end;
    if (!StillSource()) break;
  }
  return body;
}

// The bracketed options that follow, each with its brackets.
std::string ReadBracketArguments() {
  std::string text;
  while (true) {
    char c = getNonSpace();
    ungetTexChar(c);
    if (c != '[') return text;
    text += "[" + getBracketParam().value_or("") + "]";
  }
}

std::string ReadBraceArgument() {
  char c = getNonSpace();
  ungetTexChar(c);
  if (c != '{') return std::string();
  return "{" + getBraceParam() + "}";
}

// \tikz's path when it is not in braces: up to its semicolon outside braces. A
// paragraph's end stops it too, since TikZ would not go past it either.
std::string ReadTikzPath() {
  std::string text;
  int depth = 0;
  bool newline = false;
  while (true) {
    char c = getTexChar();
    if (AtEnd(c)) return text;
    if (c == '\n' && newline) {
      ungetTexChar(c);
      return text;
    }
    newline = c == '\n';
    text.push_back(c);
    if (c == '{') depth++;
    if (c == '}' && depth > 0) depth--;
    if (c == ';' && depth == 0) return text;
  }
}

// \xymatrix's spacing and shape options (@C=1em, @!0, @R-2pt) before its brace.
std::string ReadXyOptions() {
  std::string text;
  while (text.size() < 200) {
    char c = getTexChar();
    if (AtEnd(c)) return text;
    if (c == '{' || c == '\n') {
      ungetTexChar(c);
      return text;
    }
    text.push_back(c);
  }
  return text;
}

// Whether LaTeX must make its pages through DVI and dvips: PostScript specials.
bool NeedsPostScript(const std::string& text) {
  return text.find("\\begin{pspicture") != std::string::npos || text.find("\\ps") != std::string::npos ||
         text.find("\\rput") != std::string::npos;
}

// Writes one drawing: on the baseline of the text around it when it stands in a
// paragraph, else starting a paragraph of its own.
void WriteDrawing(const std::string& text, int line) {
  bool in_text = g_TeX_mode == MODE_HORIZONTAL || g_TeX_mode == MODE_RESTRICTED_HORIZONTAL;
  if (g_TeX_mode == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  if (!DrawingsCanBeTypeset()) {
    WriteDrawingPlaceholder();
    return;
  }
  // A drawing is shown at the size TeX gives it, whatever scale the formulas take.
  double saved = getUserPngScale();
  setUserPngScale(1.0);
  std::string warning = DrawingFailedWarning(line);
  BitmapOptions options;
  options.postscript = NeedsPostScript(text) || NeedsPostScript(g_preamble);
  BitmapRequest r = in_text ? RequestLatexBitmap("$", "\\hbox{" + text + "}", "$", warning, options)
                            : RequestLatexBitmap("", text, "", warning, options);
  setUserPngScale(saved);
  WriteBitmapFallback(r, WriteDrawingPlaceholder);
}

}  // namespace

bool IsDrawingEnvironment(const std::string& name) {
  const Drawing* d = FindDrawing(name);
  return d && d->kind == DrawingKind::Environment;
}

void CmdDrawingEnvironment(const std::string& name) {
  int line = CurrentLineNumber();
  std::string body = ReadEnvironmentBody(name);
  diagnostics(4, "Drawing <%s> on line %d", name.c_str(), line);
  WriteDrawing("\\begin{" + name + "}" + body + "\\end{" + name + "}", line);
  // The \end closes the group and the brace level that the \begin opened.
  ConvertString("\\end{" + name + "}");
}

bool TryDrawingCommand(const std::string& name) {
  const Drawing* d = FindDrawing(name);
  if (!d || d->kind == DrawingKind::Environment) return false;
  int line = CurrentLineNumber();
  std::string text = "\\" + name;
  switch (d->kind) {
    case DrawingKind::Tikz: {
      text += ReadBracketArguments();
      std::string braced = ReadBraceArgument();
      text += braced.empty() ? " " + ReadTikzPath() : braced;
      break;
    }
    case DrawingKind::Xymatrix:
      text += ReadXyOptions();
      text += ReadBraceArgument();
      break;
    default:
      text += ReadBracketArguments();
      for (int i = 0; i < d->brace_arguments; i++) text += ReadBraceArgument();
      break;
  }
  WriteDrawing(text, line);
  return true;
}

bool FormulaHoldsDrawing(const std::string& eq) {
  for (size_t i = eq.find('\\'); i != std::string::npos; i = eq.find('\\', i + 1)) {
    size_t j = i + 1;
    while (j < eq.size() && isalpha(static_cast<unsigned char>(eq[j]))) j++;
    std::string_view name(eq.data() + i + 1, j - i - 1);
    if (name.empty()) {
      i++;  // an escaped character, "\\" included
      continue;
    }
    if (name == "begin" && j < eq.size() && eq[j] == '{') {
      size_t close = eq.find('}', j);
      if (close != std::string::npos && IsDrawingEnvironment(eq.substr(j + 1, close - j - 1))) return true;
      continue;
    }
    const Drawing* d = FindDrawing(name);
    if (d && d->kind != DrawingKind::Environment) return true;
  }
  return false;
}

void WriteDrawingPlaceholder() {
  if (g_TeX_mode == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  fprintRTF("[drawing]");
}

namespace {
bool TexFound() {
  if (!tex_checked) {
    tex_checked = true;
    tex_found = ProgramOnPath("latex");
  }
  return tex_found;
}
}  // namespace

bool DrawingsCanBeTypeset() {
  if (TexFound()) return true;
  if (!drawings_warned)
    diagnostics(1, "TeX is not installed (no latex on the PATH): each drawing is written as \"[drawing]\"");
  drawings_warned = true;
  return false;
}

bool ZonePicturesWanted() {
  if (TexFound()) return true;
  if (!zones_warned)
    diagnostics(1,
                "TeX is not installed (no latex on the PATH): the Office Math formulas carry no picture for readers "
                "without Office Math");
  zones_warned = true;
  return false;
}

std::string DrawingFailedWarning(int line) {
  return FormatString("The drawing on line %d could not be typeset by LaTeX; \"[drawing]\" stands in its place", line);
}

void ResetDrawings() {
  drawings.clear();
  drawings_read = false;
  tex_checked = tex_found = false;
  drawings_warned = zones_warned = false;
}
