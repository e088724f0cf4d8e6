// Notes in the margin become RTF annotations: LibreOffice and Word show them as
// comments beside the text, as LaTeX shows them in the margin, and AbiWord shows
// their text in place. An inline todo and a missing figure stand in the text in
// LaTeX, so they stay there, highlighted. The changes package's marks become
// tracked revisions, without an author table (AbiWord stops on \revauth).

#include "text/notes_margin.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/util.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/colors.h"
#include "text/paragraphs.h"

namespace {

bool todos_disabled = false;  // todonotes' disable
bool fixme_final = false;     // fixme's final: the notes are left out

std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) b++;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  return std::string(s.substr(b, e - b));
}

// Compares whole elements of the comma list, trimmed: "color=red, inline" has inline,
// "inline=true" does not. No options at all counts as not having it.
bool HasOption(const std::optional<std::string>& options, const char* name) {
  if (!options) return false;
  for (const std::string& o : SplitAt(*options, ','))
    if (Trimmed(o) == name) return true;
  return false;
}

// The first element with a matching key wins, and one without "=" is passed over. Blanks around
// key and value go, then one outer pair of braces: " author = {A B}" gives "A B".
std::optional<std::string> OptionValue(const std::optional<std::string>& options, const char* key) {
  if (!options) return std::nullopt;
  for (const std::string& o : SplitAt(*options, ',')) {
    std::string t = Trimmed(o);
    size_t eq = t.find('=');
    if (eq != std::string::npos && Trimmed(t.substr(0, eq)) == key) {
      std::string v = Trimmed(t.substr(eq + 1));
      // The size test keeps front() and back() off an empty value, as "author=" gives.
      if (v.size() >= 2 && v.front() == '{' && v.back() == '}') v = v.substr(1, v.size() - 2);
      return v;
    }
  }
  return std::nullopt;
}

void StartText() {
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
}

// One comment of the word processor, anchored where the note stands.
void WriteAnnotation(const std::string& initials, const std::string& author, const std::string& text) {
  // Comes before the first group opens, so the paragraph is begun outside the annotation's groups.
  StartText();
  fprintRTF("{\\*\\atnid ");
  ConvertString(initials);
  fprintRTF("}{\\*\\atnauthor ");
  ConvertString(author);
  fprintRTF("}\\chatn{\\*\\annotation ");
  // The added braces make the note a TeX group, so a font change inside it ends with the note.
  ConvertString("{" + text + "}");
  fprintRTF("}");
}

// todonotes' own colour for a note that stands in the text.
void WriteHighlighted(const std::string& text) {
  StartText();
  std::optional<int> entry = ColorEntryOf("orange!40");
  // Shading and highlight name the same colour entry, so a reader that knows only one of them
  // still shows the colour. Without an entry no group is opened, hence the same test before the
  // closing brace.
  if (entry) fprintRTF("{\\chshdng0\\chcbpat%d\\highlight%d ", *entry, *entry);
  ConvertString("{" + text + "}");
  if (entry) fprintRTF("}");
}

// A paragraph of its own, as LaTeX sets an inline note or a missing figure.
void WriteHighlightedParagraph(const std::string& text) {
  // Only an open paragraph is ended; in vertical mode this would add an empty one.
  if (GetTexMode() != MODE_VERTICAL) CmdEndParagraph(0);
  StartText();
  WriteHighlighted(text);
  CmdEndParagraph(0);
}

// The groups of "\contentsline {todo}{text}{page}{anchor}" in todonotes' .tdo file.
std::vector<std::string> Groups(const std::string& s, size_t p, size_t count) {
  std::vector<std::string> out;
  while (out.size() < count) {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) p++;
    if (p >= s.size() || s[p] != '{') break;
    int depth = 0;
    size_t i = p;
    for (; i < s.size(); i++) {
      // Skips the escaped character too, so "\{" and "\}" do not change the depth.
      if (s[i] == '\\') {
        i++;
        continue;
      }
      if (s[i] == '{') depth++;
      if (s[i] == '}' && --depth == 0) break;
    }
    if (i >= s.size()) break;
    out.push_back(s.substr(p + 1, i - p - 1));
    p = i + 1;
  }
  return out;
}

void ListOfTodos() {
  std::optional<std::string> title = getBracketParam();
  ConvertString((HasChapters() ? "\\chapter*{" : "\\section*{") + title.value_or("Todo list") + "}\n");
  std::string base = g_tex_name ? *g_tex_name : "texput.tex";
  // "paper.tex" becomes "paper"; a name that is nothing but ".tex" is kept.
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".tex") == 0) base.erase(base.size() - 4);
  std::optional<std::string> text = ReadSideFile(base + ".tdo", false);
  // The title is already written by now, so without the side file the list is a bare heading.
  if (!text) {
    diagnostics(1, "No <%s.tdo>: run LaTeX again to make the list of todos", base.c_str());
    return;
  }
  static const std::string head = "\\contentsline";
  for (size_t p = text->find(head); p != std::string::npos; p = text->find(head, p + head.size())) {
    std::vector<std::string> g = Groups(*text, p + head.size(), 3);
    if (g.size() < 3) {
      diagnostics(1, "<%s.tdo> is cut off; the list ends with its last whole entry", base.c_str());
      break;
    }
    // g[0] is the kind of entry and is not used; g[1] is the text and g[2] the page number from
    // the LaTeX run, not one of the RTF's pages.
    ConvertString("\\noindent " + g[1]);
    fprintRTF("\\tab ");
    ConvertString(g[2]);
    CmdEndParagraph(0);
  }
}

}  // namespace

// Each kind of note reads its arguments before any test that drops it; left unread, they would be
// converted as body text.
void CmdMarginNote(int code) {
  switch (code) {
    case NOTE_TODO: {
      std::optional<std::string> options = getBracketParam();
      std::string text = getBraceParam();
      UpdateLineNumber(text);
      if (todos_disabled) break;
      if (HasOption(options, "inline")) {
        WriteHighlightedParagraph(text);
        break;
      }
      WriteAnnotation("TODO", OptionValue(options, "author").value_or("todonotes"), text);
      break;
    }
    case NOTE_MISSING_FIGURE: {
      getBracketParam();
      std::string text = getBraceParam();
      UpdateLineNumber(text);
      if (todos_disabled) break;
      WriteHighlightedParagraph("Missing figure: " + text);
      break;
    }
    case NOTE_LIST:
      if (todos_disabled) {
        // Takes the optional title away, or it would appear in the text.
        getBracketParam();
        break;
      }
      ListOfTodos();
      break;
    case NOTE_FIXME:
    case NOTE_FIXME_TARGET: {
      std::optional<std::string> options = getBracketParam();
      std::string note = getBraceParam();
      std::optional<std::string> target;
      if (code == NOTE_FIXME_TARGET) target = getBraceParam();
      UpdateLineNumber(note);
      // The target is body text, so it is written even when final drops the note. It goes out
      // first, which anchors the annotation right behind it.
      if (target) {
        UpdateLineNumber(*target);
        StartText();
        ConvertString("{" + *target + "}");
      }
      if (fixme_final) break;
      WriteAnnotation("FiXme", OptionValue(options, "author").value_or("fixme"), note);
      break;
    }
    case NOTE_MARGINPAR:
    case NOTE_MARGINNOTE: {
      // \marginpar[left]{right}: the right-margin text is the one of a one-sided page.
      if (code == NOTE_MARGINPAR) getBracketParam();
      std::string text = getBraceParam();
      // The offset stands after the text, so it can only be read once the text has been.
      if (code == NOTE_MARGINNOTE) getBracketParam();
      UpdateLineNumber(text);
      WriteAnnotation("M", "margin", text);
      break;
    }
    default: break;
  }
}

void CmdChange(int code) {
  getBracketParam();  // id=, comment=
  std::string text = getBraceParam();
  UpdateLineNumber(text);
  StartText();
  // \revised and \deleted are character properties, so the RTF group around each text limits the
  // revision to it.
  switch (code) {
    case CHANGE_ADDED:
      fprintRTF("{\\revised ");
      ConvertString("{" + text + "}");
      fprintRTF("}");
      break;
    case CHANGE_DELETED:
      fprintRTF("{\\deleted ");
      ConvertString("{" + text + "}");
      fprintRTF("}");
      break;
    case CHANGE_REPLACED: {
      // The new text is the first argument and the old one the second, and they are written in
      // that order: \replaced{b}{a} gives b as inserted, then a as deleted.
      std::string old_text = getBraceParam();
      UpdateLineNumber(old_text);
      fprintRTF("{\\revised ");
      ConvertString("{" + text + "}");
      fprintRTF("}{\\deleted ");
      ConvertString("{" + old_text + "}");
      fprintRTF("}");
      break;
    }
    case CHANGE_HIGHLIGHT: WriteHighlighted(text); break;
    default: break;
  }
}

// Returns whether the package is one handled here; marginnote and changes are accepted with their
// options ignored. The flags are assigned afresh, so a later call without the option clears them.
bool SetNotesPackage(const std::string& package, const std::optional<std::string>& options) {
  if (package == "todonotes") {
    todos_disabled = HasOption(options, "disable");
    return true;
  }
  if (package == "fixme") {
    fixme_final = HasOption(options, "final");
    return true;
  }
  return package == "marginnote" || package == "changes";
}

void ResetMarginNotes() {
  todos_disabled = false;
  fixme_final = false;
}
