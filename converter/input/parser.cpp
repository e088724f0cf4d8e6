// Input sources, the character reader and the argument readers.

#include "input/parser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/diagnostics.h"
#include "base/dimension.h"
#include "base/globals.h"
#include "base/scan.h"
#include "base/util.h"

namespace {

int NoFontSize() { return 20; }
int NoLength(const std::string&) { return 0; }
void NoStyle(const std::string&) {}

ReaderHooks hooks = {NoFontSize, NoLength, NoStyle};

int NoDefinitions() { return 0; }
bool NoPrefix(std::string_view, size_t) { return false; }
int NoIndex(std::string_view) { return -1; }
std::optional<std::string> NoExpansion(int) { return std::nullopt; }
std::optional<std::string> NoEnvironmentExpansion(int, int) { return std::nullopt; }
void NoDefinitionReader(SplitDefinition) {}

SplitterHooks splitter = {NoDefinitions,          NoPrefix, NoIndex,           NoExpansion, NoIndex,
                          NoEnvironmentExpansion, NoIndex,  NoDefinitionReader};

// A source keeps its own copy of the text; files are read whole when pushed, which
// makes reading fast and lets an included file end exactly where its bytes end.
struct InputStackType {
  std::string text;
  size_t pos = 0;
  bool is_file = false;
  // Shared with the string sources above a file, which show its name in traces.
  std::shared_ptr<const std::string> file_name;
  long file_line = 0;
  std::vector<char> pushed;  // characters pushed back into a file source, newest last
  bool at_eof = false;       // a read of a file source has met its end
};

// Runaway inclusion or recursion stops here rather than exhausting memory.
constexpr int kMaxSources = 100;
constexpr int kMaxTrackFlags = 10;

std::vector<InputStackType> g_parser_stack;
int g_parser_depth = -1;
// The top source, kept at hand for the character reader.
InputStackType* g_top = nullptr;
int g_parser_line = 1;
int g_parser_include_level = 0;
char g_parser_currentChar = 0;
char g_parser_lastChar = 0;
char g_parser_penultimateChar = 0;
int g_parser_backslashes = 0;
bool g_track_line_number_stack[kMaxTrackFlags];
// '@' is a letter in command names: in a package file, and after \makeatletter.
bool g_at_letter = false;
int g_track_line_number = -1;
size_t g_file_bytes_read = 0;
// The short verbatim characters as the section splitter has read them so far: it reads
// ahead of the conversion, whose own set follows the text converted.
ShortVerbChars g_split_short_verbs;
bool g_split_short_verbs_taken = false;

bool Tracking() { return g_track_line_number >= 0 && g_track_line_number_stack[g_track_line_number]; }

// What a document may be read from: a regular file, a pipe or a terminal. A directory
// or a device such as /dev/zero would never end or never read.
bool ReadableKind(FILE* f, off_t* size) {
  struct stat st;
  *size = 0;
  if (fstat(fileno(f), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) {
    *size = st.st_size;
    return true;
  }
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(fileno(f))) return true;
  // The null device reads as an empty document.
  struct stat null_device;
  return S_ISCHR(st.st_mode) && stat("/dev/null", &null_device) == 0 && st.st_rdev == null_device.st_rdev;
}

bool ReadWholeStream(FILE* f, std::string* out) {
  off_t size = 0;
  if (!ReadableKind(f, &size)) return false;
  // Reserving the file's size keeps a large document from being copied as it grows.
  if (size > 0) out->reserve(static_cast<size_t>(size));
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  return !ferror(f);
}

// Bytes of a file that would read as the end of input are dropped so that the rest
// of the document still converts. A document of nothing else is no document at all,
// as a file of random bytes is not: converting it to an empty one would hide that.
void DropNulBytes(std::string* s) {
  if (s->find('\0') == std::string::npos) return;
  if (g_parser_depth < 0 && s->find_first_not_of('\0') == std::string::npos)
    diagnostics(0, "The input holds only NUL bytes: there is no document in it");
  std::string out;
  out.reserve(s->size());
  for (char c : *s)
    if (c != '\0') out.push_back(c);
  s->swap(out);
}

// Puts the entry at the new top of the stack (g_parser_depth).
void PlaceSource(InputStackType&& entry) {
  if (g_parser_stack.size() == static_cast<size_t>(g_parser_depth)) {
    g_parser_stack.push_back(std::move(entry));
    return;
  }
  g_parser_stack.resize(g_parser_depth + 1);
  g_parser_stack[g_parser_depth] = std::move(entry);
}

}  // namespace

void ResetParser() {
  g_parser_stack.clear();
  g_parser_depth = -1;
  g_top = nullptr;
  g_parser_line = 1;
  g_parser_include_level = 0;
  g_parser_currentChar = g_parser_lastChar = g_parser_penultimateChar = 0;
  g_parser_backslashes = 0;
  g_track_line_number = -1;
  g_file_bytes_read = 0;
  g_at_letter = false;
  g_split_short_verbs.Clear();
  g_split_short_verbs_taken = false;
}

size_t FileBytesRead() { return g_file_bytes_read; }

int SourceDepth() { return g_parser_depth + 1; }

void SetAtLetter(bool letter) { g_at_letter = letter; }
bool AtIsLetter() { return g_at_letter; }

std::string_view CurrentSourceText() { return g_top ? std::string_view(g_top->text) : std::string_view(); }

std::string_view UnreadSourceText() {
  if (!g_top || g_top->pos >= g_top->text.size()) return {};
  return std::string_view(g_top->text).substr(g_top->pos);
}

int PushSource(const std::optional<std::string>& filename, const std::optional<std::string_view>& string) {
  if (g_parser_depth >= 0) g_parser_stack[g_parser_depth].file_line = g_parser_line;

  InputStackType entry;
  if (!string && (!filename || *filename == "-")) {
    entry.is_file = true;
    entry.file_name = std::make_shared<const std::string>("stdin");
    off_t ignored;
    if (!ReadableKind(stdin, &ignored)) diagnostics(0, "Standard input is not a regular file, a pipe or a terminal\n");
    if (!ReadWholeStream(stdin, &entry.text)) diagnostics(0, "Unknown file I/O error reading latex file\n");
    DropNulBytes(&entry.text);
    g_file_bytes_read += entry.text.size();
    g_parser_include_level++;
    g_parser_line = 1;
  } else if (!filename) {
    entry.text.assign(string->data(), string->size());
    if (g_parser_depth >= 0) entry.file_name = g_parser_stack[g_parser_depth].file_name;
  } else {
    FILE* f = my_fopen(*filename, "rb");
    if (!f) return 1;
    off_t ignored;
    if (!ReadableKind(f, &ignored)) {
      fclose(f);
      diagnostics(1, "<%s> is not a regular file, a pipe or a terminal; it is not read", filename->c_str());
      return 1;
    }
    bool ok = ReadWholeStream(f, &entry.text);
    fclose(f);
    if (!ok) diagnostics(0, "Unknown file I/O error reading latex file\n");
    DropNulBytes(&entry.text);
    g_file_bytes_read += entry.text.size();
    entry.is_file = true;
    entry.file_name = std::make_shared<const std::string>(*filename);
    g_parser_include_level++;
    g_parser_line = 1;
  }
  if (g_parser_depth + 1 >= kMaxSources) {
    if (entry.is_file) g_parser_include_level--;
    diagnostics(0, "More than %d PushSource() calls", kMaxSources);
  }
  entry.file_line = g_parser_line;
  g_parser_depth++;
  PlaceSource(std::move(entry));
  g_top = &g_parser_stack[g_parser_depth];
  if (g_verbosity_level >= 5) {
    const InputStackType& e = g_parser_stack[g_parser_depth];
    if (e.is_file)
      diagnostics(5, "Opening Source File %s", e.file_name->c_str());
    else
      diagnostics(5, "Opening Source string <%s>", e.text.substr(0, 25).c_str());
  }
  return 0;
}

void PushSourceOwned(std::string&& text) {
  if (g_parser_depth >= 0) g_parser_stack[g_parser_depth].file_line = g_parser_line;
  if (g_parser_depth + 1 >= kMaxSources) diagnostics(0, "More than %d PushSource() calls", kMaxSources);
  if (g_parser_stack.size() == static_cast<size_t>(g_parser_depth + 1)) {
    // Built in its place on the stack: a formula's every argument comes through here.
    InputStackType& entry = g_parser_stack.emplace_back();
    entry.text = std::move(text);
    if (g_parser_depth >= 0) entry.file_name = g_parser_stack[g_parser_depth].file_name;
    entry.file_line = g_parser_line;
    g_parser_depth++;
  } else {
    InputStackType entry;
    entry.text = std::move(text);
    if (g_parser_depth >= 0) entry.file_name = g_parser_stack[g_parser_depth].file_name;
    entry.file_line = g_parser_line;
    g_parser_depth++;
    PlaceSource(std::move(entry));
  }
  g_top = &g_parser_stack[g_parser_depth];
  if (g_verbosity_level >= 5) diagnostics(5, "Opening Source string <%s>", g_top->text.substr(0, 25).c_str());
}

void PopSource() {
  if (g_parser_depth < 0) diagnostics(0, "More PopSource() calls than PushSource() ");
  InputStackType& e = g_parser_stack[g_parser_depth];
  if (e.is_file) {
    diagnostics(5, "Closing Source File %s", e.file_name->c_str());
    g_parser_include_level--;
  } else if (g_verbosity_level >= 5) {
    diagnostics(5, "Closing Source string <%s>", e.text.substr(0, 50).c_str());
  }
  g_parser_stack.pop_back();
  g_parser_depth--;
  g_top = g_parser_depth >= 0 ? &g_parser_stack[g_parser_depth] : nullptr;
  if (g_parser_depth >= 0 && g_verbosity_level >= 5) {
    const InputStackType& top = g_parser_stack[g_parser_depth];
    if (top.is_file)
      diagnostics(5, "Resuming Source File %s", top.file_name->c_str());
    else
      diagnostics(5, "Resuming Source string <%s>", top.text.substr(top.pos, 25).c_str());
  }
}

bool StillSource() {
  if (g_parser_depth < 0) return false;
  const InputStackType& e = g_parser_stack[g_parser_depth];
  if (e.is_file) return !e.at_eof;
  return e.pos < e.text.size();
}

char getRawTexChar() {
  char c = 0;
  while (g_top) {
    InputStackType& e = *g_top;
    if (!e.is_file) {
      if (e.pos < e.text.size()) c = e.text[e.pos++];
      break;
    }
    if (!e.pushed.empty()) {
      c = e.pushed.back();
      e.pushed.pop_back();
      break;
    }
    if (e.pos >= e.text.size()) {
      e.at_eof = true;
      if (g_parser_include_level > 1) {
        // An included file joins its parent without a seam.
        PopSource();
        continue;
      }
      break;
    }
    c = e.text[e.pos++];
    if (c == '\r') {
      if (e.pos < e.text.size() && e.text[e.pos] == '\n') e.pos++;
      c = '\n';
    } else if (c == '\t') {
      c = ' ';
    }
    break;
  }
  if (c == '\n' && Tracking()) g_parser_line++;
  g_parser_penultimateChar = g_parser_lastChar;
  g_parser_lastChar = g_parser_currentChar;
  g_parser_currentChar = c;
  return c;
}

bool PeekStringSource(std::string_view* text, size_t* pos) {
  InputStackType* e = g_top;
  if (!e || e->is_file) return false;
  *text = e->text;
  *pos = e->pos;
  return true;
}

void AdvanceStringSource(size_t count, int newlines) {
  InputStackType* e = g_top;
  if (!e || e->is_file || count == 0) return;
  const std::string& t = e->text;
  e->pos += count;
  size_t p = e->pos;
  if (Tracking()) g_parser_line += newlines;
  g_parser_backslashes = 0;
  g_parser_currentChar = t[p - 1];
  g_parser_lastChar = count >= 2 ? t[p - 2] : 0;
  g_parser_penultimateChar = count >= 3 ? t[p - 3] : 0;
}

namespace {
// The last three characters read, as reading the count characters at t one by one
// would leave them (count > 0).
void NoteCharactersRead(const char* t, size_t count) {
  if (count >= 3) {
    g_parser_penultimateChar = t[count - 3];
    g_parser_lastChar = t[count - 2];
  } else if (count == 2) {
    g_parser_penultimateChar = g_parser_currentChar;
    g_parser_lastChar = t[0];
  } else {
    g_parser_penultimateChar = g_parser_lastChar;
    g_parser_lastChar = g_parser_currentChar;
  }
  g_parser_currentChar = t[count - 1];
}
}  // namespace

bool TakeStringSource(size_t count, bool raw) {
  InputStackType* e = g_top;
  if (!e || e->is_file || !g_text_runs || g_verbosity_level >= 6 || count > e->text.size() - e->pos) return false;
  if (count == 0) return true;
  const char* t = e->text.data() + e->pos;
  e->pos += count;
  if (Tracking())
    for (const char* nl = t; (nl = static_cast<const char*>(memchr(nl, '\n', t + count - nl))) != nullptr; nl++)
      g_parser_line++;
  if (!raw) {
    // The backslashes that end the run continue those read before it.
    size_t trailing = 0;
    while (trailing < count && t[count - 1 - trailing] == '\\') trailing++;
    g_parser_backslashes =
        trailing == count ? g_parser_backslashes + static_cast<int>(count) : static_cast<int>(trailing);
  }
  NoteCharactersRead(t, count);
  return true;
}

bool ReadOneCharacterString(char c) {
  if (!g_text_runs || g_verbosity_level >= 5 || g_parser_depth + 1 >= kMaxSources || c == '\\' || c == '%' ||
      c == '\n' || c == '\r' || c == '\t' || c == 0)
    return false;
  if (g_parser_depth >= 0) g_parser_stack[g_parser_depth].file_line = g_parser_line;
  // The character, then the end of the string.
  g_parser_penultimateChar = g_parser_currentChar;
  g_parser_lastChar = c;
  g_parser_currentChar = 0;
  g_parser_backslashes = 0;
  return true;
}

namespace {

// The letters at the read position of the top source, when it has no characters
// pushed back and a character other than a letter follows them there; empty otherwise.
std::string_view PeekLetters() {
  InputStackType* e = g_top;
  if (!e || !e->pushed.empty() || !g_text_runs) return {};
  size_t p = e->pos;
  while (p < e->text.size() && IsAsciiLetter(e->text[p])) p++;
  // A name that runs to the end of its source may go on in the one below.
  if (p == e->text.size()) return {};
  return std::string_view(e->text).substr(e->pos, p - e->pos);
}

// For "begin" or "end" at the read position of the top source (word letters long): the
// length of the text up to the brace that closes "{name" when the brace comes in the
// same source, the name holds no character that ends an environment marker or that the
// reader would normalise, and the marker stays within the length a marker may have;
// 0 otherwise.
size_t MarkerUpToBrace(size_t word) {
  InputStackType* e = g_top;
  if (!e || !e->pushed.empty()) return 0;
  std::string_view rest = std::string_view(e->text).substr(e->pos);
  if (rest.size() <= word || rest[word] != '{') return 0;
  for (size_t j = word + 1; j < rest.size() && j - word <= 100; j++) {
    char c = rest[j];
    if (c == '}') return j;
    if (c == '{' || c == '\\' || c == '\n' || c == '%' || c == '\r' || c == '\t' || c == '\0') return 0;
  }
  return 0;
}

// Moves past count characters of the top source (letters, or others that the reader
// takes as they are), as getRawTexChar would read them.
void SkipLetters(size_t count) {
  if (count == 0) return;
  InputStackType* e = g_top;
  const char* t = e->text.data() + e->pos;
  e->pos += count;
  NoteCharactersRead(t, count);
}

}  // namespace

size_t TakeRawRun(std::string* out) {
  InputStackType* e = g_top;
  if (!e || !e->pushed.empty()) return 0;
  static const struct StopTable {
    bool stop[256] = {};
    StopTable() {
      for (char c : {'\\', '%', '\r', '\t', '\0'}) stop[static_cast<unsigned char>(c)] = true;
    }
  } kStop;
  const std::string& t = e->text;
  size_t start = e->pos, p = start;
  const size_t n = t.size();
  // The library's scan stops at the same bytes: the four named and the NUL, which also
  // ends the text.
  if (start < n) p = start + strcspn(t.c_str() + start, "\\%\r\t");
  while (p < n && !kStop.stop[static_cast<unsigned char>(t[p])]) p++;
  if (p == start) return 0;
  if (Tracking())
    for (size_t i = start; i < p; i++)
      if (t[i] == '\n') g_parser_line++;
  out->append(t, start, p - start);
  e->pos = p;
  g_parser_currentChar = t[p - 1];
  g_parser_lastChar = p - start >= 2 ? t[p - 2] : 0;
  g_parser_penultimateChar = p - start >= 3 ? t[p - 3] : 0;
  return p - start;
}

char getTexChar() {
  char last = g_parser_lastChar;
  char penultimate = g_parser_penultimateChar;
  char c = getRawTexChar();
  while (c == '%' && g_parser_backslashes % 2 == 0) {
    skipToEOL();
    g_parser_penultimateChar = penultimate;
    g_parser_lastChar = last;
    c = getRawTexChar();
  }
  if (c == '\\')
    g_parser_backslashes++;
  else
    g_parser_backslashes = 0;
  if (g_verbosity_level >= 6)
    diagnostics(6, "after getTexChar=<%c> backslashes=%d line=%d", c, g_parser_backslashes, g_parser_line);
  return c;
}

void ungetTexChar(char c) {
  if (c == 0 || g_parser_depth < 0) return;
  InputStackType& e = g_parser_stack[g_parser_depth];
  if (e.is_file) {
    e.pushed.push_back(c);
    e.at_eof = false;
  } else if (e.pos > 0) {
    e.pos--;
    if (e.pos < e.text.size()) e.text[e.pos] = c;
  } else {
    e.text.insert(e.text.begin(), c);
  }
  if (c == '\n' && Tracking()) g_parser_line--;
  g_parser_currentChar = g_parser_lastChar;
  g_parser_lastChar = g_parser_penultimateChar;
  g_parser_penultimateChar = 0;
  g_parser_backslashes = 0;
  if (g_verbosity_level >= 6)
    diagnostics(6, "after ungetTexChar=<%c> backslashes=%d line=%d", c, g_parser_backslashes, g_parser_line);
}

void skipToEOL() {
  char c;
  do {
    c = getRawTexChar();
  } while (c != '\n' && c != 0);
}

char getNonBlank() {
  char c;
  do {
    c = getTexChar();
  } while (c == ' ' || c == '\n');
  return c;
}

char getNonSpace() {
  char c;
  do {
    c = getTexChar();
  } while (c == ' ');
  return c;
}

void skipSpaces() {
  char c = getNonSpace();
  ungetTexChar(c);
}

int getSameChar(char c) {
  int count = 0;
  char d;
  while ((d = getTexChar()) == c && c != 0) count++;
  ungetTexChar(d);
  return count;
}

int CurrentLineNumber() { return g_parser_line; }

std::optional<std::string> CurrentFileName() {
  if (g_parser_depth < 0) return std::nullopt;
  const auto& name = g_parser_stack[g_parser_depth].file_name;
  if (!name) return std::string();
  return *name;
}

void UpdateLineNumber(const std::string& text) {
  for (char c : text)
    if (c == '\n') g_parser_line++;
}

void PushTrackLineNumber(bool flag) {
  if (g_track_line_number + 1 >= kMaxTrackFlags) diagnostics(0, "scan ahead stack too large! Sorry.");
  g_track_line_number_stack[++g_track_line_number] = flag;
}

void PopTrackLineNumber() {
  if (g_track_line_number < 0) diagnostics(0, "scan ahead stack too small! Sorry.");
  g_track_line_number--;
}

// ---- argument readers ----

namespace {

bool InputEnded(char c) { return c == 0 && !StillSource(); }

// Copies verbatim text from the input up to the delimiter d (copied too) or up to the
// end of its line (the line feed stays unread), as LaTeX ends it.
void CopyVerbatimUpTo(char d, std::string* out) {
  for (;;) {
    char c = getRawTexChar();
    if (InputEnded(c)) return;
    if (c == '\n') {
      ungetTexChar(c);
      return;
    }
    out->push_back(c);
    if (c == d) return;
  }
}

// Copies the argument of an inline verbatim command whose name (verb, Verb, lstinline
// or mintinline) has just been read, with its star, options and language, as it stands.
void CopyInlineVerbatim(std::string_view name, std::string* out) {
  bool verb = name == "verb";
  char c = getRawTexChar();
  if ((verb || name == "Verb") && c == '*') {
    out->push_back(c);
    c = getRawTexChar();
  }
  auto blanks = [&] {
    while (c == ' ') {
      out->push_back(c);
      c = getRawTexChar();
    }
  };
  // The options and the language lie on the command's line.
  auto copy_to = [&](char close) {
    while (!InputEnded(c) && c != '\n') {
      out->push_back(c);
      bool done = c == close;
      c = getRawTexChar();
      if (done) break;
    }
  };
  blanks();
  if (!verb && c == '[') {
    copy_to(']');
    blanks();
  }
  if (name == "mintinline" && c == '{') {
    copy_to('}');
    blanks();
  }
  if (InputEnded(c)) return;
  if (c == '\n') {
    ungetTexChar(c);
    return;
  }
  out->push_back(c);
  if (c != '{' || verb) {
    CopyVerbatimUpTo(c, out);
    return;
  }
  for (int depth = 1; depth > 0;) {
    c = getRawTexChar();
    if (InputEnded(c)) return;
    if (c == '\n') {
      ungetTexChar(c);
      return;
    }
    out->push_back(c);
    if (c == '{') depth++;
    if (c == '}') depth--;
  }
}

}  // namespace

bool CopyVerbatimAtEnd(std::string* out) {
  if (out->empty() || PlainBraces()) return false;
  char last = out->back();
  auto unescaped = [&](size_t at) {  // whether out[at] follows an even number of backslashes
    size_t n = 0;
    while (at > n && (*out)[at - 1 - n] == '\\') n++;
    return n % 2 == 0;
  };
  if (ShortVerbs().Any() && ShortVerbs().Has(last)) {
    if (!unescaped(out->size() - 1)) return false;
    CopyVerbatimUpTo(last, out);
    return true;
  }
  if (last != 'b' && last != 'e') return false;
  for (std::string_view name : {"verb", "Verb", "lstinline", "mintinline"}) {
    size_t n = name.size();
    if (out->size() < n + 1 || out->compare(out->size() - n, n, name) != 0) continue;
    size_t slash = out->size() - n - 1;
    if ((*out)[slash] != '\\' || !unescaped(slash)) continue;
    char next = getRawTexChar();
    if (next != 0) ungetTexChar(next);
    if (IsAsciiLetter(next)) return false;
    CopyInlineVerbatim(name, out);
    return true;
  }
  return false;
}

bool CopyVerbatimEnvironmentAtEnd(std::string* out) {
  if (out->empty() || out->back() != '}' || PlainBraces()) return false;
  for (std::string_view name : {"verbatim", "verbatim*", "Verbatim", "lstlisting"}) {
    std::string begin = "\\begin{" + std::string(name) + "}";
    if (out->size() < begin.size() || out->compare(out->size() - begin.size(), begin.size(), begin) != 0) continue;
    size_t slash = out->size() - begin.size();
    size_t n = 0;
    while (slash > n && (*out)[slash - 1 - n] == '\\') n++;
    if (n % 2 != 0) continue;
    std::string end = "\\end{" + std::string(name) + "}";
    *out += getTexUntil(end, true);
    *out += end;
    return true;
  }
  return false;
}

std::string getDelimitedText(char left, char right, bool raw) {
  std::string text;
  int depth = 1;
  bool escaped = false;  // the previous character is an escaping backslash
  // Most arguments lie whole in the string on top: found there, they are taken in one
  // piece (a comment sign inside leaves the work to the loop, which drops comments).
  std::string_view rest;
  size_t at = 0;
  if (PeekStringSource(&rest, &at)) {
    size_t i = GroupCloseFrom(rest, at, {left, right, !raw});
    if (i != std::string_view::npos && TakeStringSource(i + 1 - at, raw)) return std::string(rest.substr(at, i - at));
  }
  for (;;) {
    char c = raw ? getRawTexChar() : getTexChar();
    if (c == 0 && !StillSource()) {
      // The argument really is left open: the input ends first.
      diagnostics(0, "Misplaced '%c' (Not found within %zu chars)", right, text.size());
    }
    if (!escaped && c == right) {
      if (--depth == 0) break;
    } else if (!escaped && c == left) {
      depth++;
    }
    escaped = (c == '\\' && !escaped);
    text.push_back(c);
    // Verbatim text opens and closes nothing.
    if (!escaped && c != left && c != right) CopyVerbatimAtEnd(&text);
    if (right == '}' && c == '}') CopyVerbatimEnvironmentAtEnd(&text);
  }
  return text;
}

void parseBrace() { getDelimitedText('{', '}', false); }
void parseBracket() { getDelimitedText('[', ']', false); }

std::optional<std::string> getSimpleCommand() {
  char c = getTexChar();
  if (c != '\\') return std::nullopt;
  std::string name = "\\";
  for (;;) {
    c = getRawTexChar();
    if (!IsAsciiLetter(c) && !(c == '@' && g_at_letter)) break;
    name.push_back(c);
  }
  ungetTexChar(c);
  diagnostics(5, "getSimpleCommand result <%s>", name.c_str());
  return name;
}

std::string getBraceParam() {
  char c = getNonSpace();
  if (c == '\n') c = getNonSpace();
  PushTrackLineNumber(false);
  std::string result;
  if (c == '\\') {
    ungetTexChar(c);
    result = getSimpleCommand().value_or("");
    // A control symbol (\\, \{, \%) is one argument, its character included.
    if (result == "\\") {
      char d = getRawTexChar();
      if (d != 0) result.push_back(d);
    }
  } else if (c == '{') {
    result = getDelimitedText('{', '}', true);
  } else if (c != 0) {
    result.assign(1, c);
  }
  PopTrackLineNumber();
  if (g_verbosity_level >= 5) diagnostics(5, "Leaving getBraceParam {%s}", result.c_str());
  return result;
}

std::optional<std::string> getBracketParam() {
  char c = getNonBlank();
  PushTrackLineNumber(false);
  std::optional<std::string> result;
  if (c == '[') {
    result = getDelimitedText('[', ']', false);
    diagnostics(5, "getBracketParam [%s]", result->c_str());
  } else {
    ungetTexChar(c);
    diagnostics(5, "getBracketParam []");
  }
  PopTrackLineNumber();
  return result;
}

namespace {
// Input that ends without the marker is reported once it ran on this far; a shorter
// tail is taken as the text.
constexpr size_t kReportMissingAfter = 8000;
}  // namespace

std::string getTexUntil(const std::string& target, bool raw) {
  PushTrackLineNumber(false);
  diagnostics(5, "getTexUntil target = <%s> raw_search = %d ", target.c_str(), raw ? 1 : 0);
  std::string buffer;
  size_t tlen = target.size();
  bool found = tlen == 0;
  while (!found) {
    char c = raw ? getRawTexChar() : getTexChar();
    if (c == 0 && !StillSource()) {
      diagnostics(7, "end of file reached");
      break;
    }
    buffer.push_back(c);
    if (g_verbosity_level >= 7) {
      if (c == '\n')
        diagnostics(7, "next char = <\\n>");
      else
        diagnostics(7, "next char = <%c>, %d, %d, %d", c, static_cast<int>(buffer.size()), static_cast<int>(tlen),
                    static_cast<int>(raw));
    }
    // Compare the tail of the buffer; this re-examines no input and finds the marker
    // even after a partial match.
    if (buffer.size() >= tlen && c == target[tlen - 1] && buffer.compare(buffer.size() - tlen, tlen, target) == 0)
      found = true;
  }
  if (found) {
    buffer.resize(buffer.size() - tlen);
  } else if (buffer.size() >= kReportMissingAfter) {
    // Only input that really lacks its end marker is an error.
    diagnostics(0, "Could not find <%s> in %zu characters", target.c_str(), buffer.size());
  }
  PopTrackLineNumber();
  diagnostics(3, "buffer size =[%zu], actual=[%zu]", buffer.size(), buffer.size());
  return buffer;
}

int getDimension() {
  skipSpaces();
  char c = getTexChar();
  // The words "to" and "spread" of a box size come before the number.
  if (c == 't') {
    getTexChar();
    c = getTexChar();
  }
  if (c == 's') {
    for (int i = 0; i < 5; i++) getTexChar();
    c = getTexChar();
  }
  std::string number;
  if (c == '-' || c == '+') {
    number.push_back(c);
    skipSpaces();
    c = getTexChar();
  }
  while (number.size() < 19 && (isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',')) {
    number.push_back(c == ',' ? '.' : c);
    c = getTexChar();
  }
  ungetTexChar(c);
  diagnostics(4, "getDimension() number is <%s>", number.c_str());
  std::optional<long long> scaled = number.size() >= 19 ? std::nullopt : ReadScaled(number);
  if (!scaled) {
    diagnostics(1, "Screwy number in TeX dimension");
    diagnostics(1, "getDimension() number is <%s>", number.c_str());
    return 0;
  }
  // A length past TeX's largest is its largest, as TeX makes it.
  auto clamped = [](long long twips) {
    long long most = ScaledPointsToTwips(kMaxDimen);
    return static_cast<int>(std::clamp(twips, -most, most));
  };
  skipSpaces();
  char u1 = static_cast<char>(tolower(static_cast<unsigned char>(getTexChar())));
  if (u1 == '\\') {
    ungetTexChar(u1);
    std::string cmd = getSimpleCommand().value_or("\\");
    diagnostics(4, "getDimension() dimension is <%s>", cmd.c_str());
    return clamped(ScaleTwips(*scaled, hooks.named_length(cmd.substr(1))));
  }
  char u2 = static_cast<char>(tolower(static_cast<unsigned char>(getTexChar())));
  char unit[3] = {u1, u2, 0};
  diagnostics(4, "getDimension() dimension is <%s>", unit);
  if (std::optional<long long> sp = UnitScaledPoints(*scaled, unit)) return clamped(ScaledPointsToTwips(*sp));
  if (std::optional<long long> twips = UnitTwips(*scaled, unit, hooks.font_size())) return clamped(*twips);
  // No unit: the number itself.
  ungetTexChar(u2);
  ungetTexChar(u1);
  return clamped(ScaleTwips(*scaled, 1));
}

void CmdIgnoreParameter(int code) {
  int optional = code / 10;
  int required = code % 10;
  diagnostics(4, "CmdIgnoreParameter [%d] {%d}", optional, required);
  int found = 0;
  while (required > 0) {
    char c = getNonBlank();
    if (c == '{') {
      parseBrace();
      required--;
      found++;
    } else if (c == '[') {
      parseBracket();
      optional--;
    } else {
      diagnostics(1, "Ignored command missing {} expected %d - found %d", code % 10, found);
      ungetTexChar(c);
      return;
    }
  }
  if (optional > 0) {
    char c = getNonSpace();
    if (c == '[')
      parseBracket();
    else
      ungetTexChar(c);
  }
}

// ---- section splitting ----

namespace {

// What the section splitter does when it meets one of the texts it looks for while
// it reads the body ahead.
enum class SplitKind {
  Verbatim,   // copied up to its \end unread
  OpenFloat,  // an environment whose \label belongs to it, not to the section
  CloseFloat,
  Heading,  // ends the section body
  Label,    // the section's label, when no float is open
  Input,    // the file is read in place
  Include,
  Verb,  // the argument is copied unread
  Url,
  Definition,    // stored at once, so that the rest of the body is expanded with it
  EndDocument,   // nothing after it is read
  ShortVerb,     // makes or deletes a short verbatim character for the rest of the read
  ColumnFormat,  // a column format follows, in which short verbatim characters are plain
};

struct SplitEntry {
  const char* text;
  SplitKind kind;
};

// The first entry that matches wins, so "\section" comes before "\section*".
const SplitEntry kSectionEntries[] = {
    {"\\begin{verbatim}", SplitKind::Verbatim},
    {"\\begin{Verbatim}", SplitKind::Verbatim},
    {"\\begin{lstlisting}", SplitKind::Verbatim},
    {"\\begin{figure}", SplitKind::OpenFloat},
    {"\\begin{figure*}", SplitKind::OpenFloat},
    {"\\begin{table*}", SplitKind::OpenFloat},
    {"\\begin{subequations}", SplitKind::OpenFloat},
    {"\\begin{equation}", SplitKind::OpenFloat},
    {"\\begin{eqnarray}", SplitKind::OpenFloat},
    {"\\begin{table}", SplitKind::OpenFloat},
    {"\\begin{description}", SplitKind::OpenFloat},
    {"\\begin{longtable}", SplitKind::OpenFloat},
    {"\\end{figure}", SplitKind::CloseFloat},
    {"\\end{figure*}", SplitKind::CloseFloat},
    {"\\end{table*}", SplitKind::CloseFloat},
    {"\\end{subequations}", SplitKind::CloseFloat},
    {"\\end{equation}", SplitKind::CloseFloat},
    {"\\end{eqnarray}", SplitKind::CloseFloat},
    {"\\end{table}", SplitKind::CloseFloat},
    {"\\end{description}", SplitKind::CloseFloat},
    {"\\end{longtable}", SplitKind::CloseFloat},
    {"\\part", SplitKind::Heading},
    {"\\chapter", SplitKind::Heading},
    {"\\section", SplitKind::Heading},
    {"\\subsection", SplitKind::Heading},
    {"\\subsubsection", SplitKind::Heading},
    {"\\section*", SplitKind::Heading},
    {"\\subsection*", SplitKind::Heading},
    {"\\subsubsection*", SplitKind::Heading},
    {"\\label", SplitKind::Label},
    {"\\input", SplitKind::Input},
    {"\\include", SplitKind::Include},
    {"\\verb", SplitKind::Verb},
    {"\\Verb", SplitKind::Verb},
    {"\\lstinline", SplitKind::Verb},
    {"\\mintinline", SplitKind::Verb},
    {"\\url", SplitKind::Url},
    {"\\newcommand", SplitKind::Definition},
    {"\\def", SplitKind::Definition},
    {"\\renewcommand", SplitKind::Definition},
    {"\\end{document}", SplitKind::EndDocument},
    {"\\MakeShortVerb", SplitKind::ShortVerb},
    {"\\DefineShortVerb", SplitKind::ShortVerb},
    {"\\DeleteShortVerb", SplitKind::ShortVerb},
    {"\\UndefineShortVerb", SplitKind::ShortVerb},
    {"\\begin{tabular}", SplitKind::ColumnFormat},
    {"\\begin{tabular*}", SplitKind::ColumnFormat},
    {"\\begin{tabularx}", SplitKind::ColumnFormat},
    {"\\begin{tabulary}", SplitKind::ColumnFormat},
    {"\\begin{array}", SplitKind::ColumnFormat},
    {"\\begin{supertabular}", SplitKind::ColumnFormat},
    {"\\begin{xtabular}", SplitKind::ColumnFormat},
    {"\\multicolumn", SplitKind::ColumnFormat},
};
constexpr int kEntries = sizeof(kSectionEntries) / sizeof(kSectionEntries[0]);

// Headings, \label, \input and \include count only when a blank or an argument
// follows, so that \sectionmark is not taken for \section.
bool NeedsBlankOrArgument(SplitKind k) {
  return k == SplitKind::Heading || k == SplitKind::Label || k == SplitKind::Input || k == SplitKind::Include;
}

// \verb, \url and the definitions must end their name there (not \verbatimfont or
// \urlstyle).
bool NeedsNameEnd(SplitKind k) {
  return k == SplitKind::Verb || k == SplitKind::Url || k == SplitKind::Definition || k == SplitKind::ShortVerb ||
         k == SplitKind::ColumnFormat;
}

// Copies the argument of \MakeShortVerb and its kin as it stands (the conversion reads
// it again) and applies it to the splitter's set.
void CopyShortVerbSetting(std::string_view command, std::string* out) {
  bool make = command == "\\MakeShortVerb" || command == "\\DefineShortVerb";
  char c = getRawTexChar();
  auto take = [&] {
    out->push_back(c);
    c = getRawTexChar();
  };
  if (c == '*') take();
  while (c == ' ') take();
  if (c == '[') {
    while (!InputEnded(c) && c != ']' && c != '\n') take();
    if (c == ']') take();
    while (c == ' ') take();
  }
  bool braced = c == '{';
  if (braced) take();
  char target = 0;
  if (c == '\\') {
    take();
    target = c;
    if (!InputEnded(c)) take();
  } else if (braced && !InputEnded(c) && c != '\n') {
    target = c;
    take();
  }
  if (braced) {
    while (!InputEnded(c) && c != '}' && c != '\n') take();
    if (c == '}') take();
  }
  if (!InputEnded(c)) ungetTexChar(c);
  if (target != 0 && MayBeShortVerb(target)) g_split_short_verbs.Set(target, make);
}

// Copies the arguments of a table environment or \multicolumn up to its column format
// (groups braced arguments, with options in brackets between them), as they stand.
void CopyColumnFormat(int groups, std::string* out) {
  while (groups > 0) {
    char c = getRawTexChar();
    while (c == ' ' || c == '\n') {
      out->push_back(c);
      c = getRawTexChar();
    }
    if (c != '{' && c != '[') {
      if (!InputEnded(c)) ungetTexChar(c);
      return;
    }
    char close = c == '{' ? '}' : ']';
    if (c == '{') groups--;
    out->push_back(c);
    int depth = 1;
    bool escaped = false;
    while (depth > 0) {
      c = getRawTexChar();
      if (InputEnded(c)) return;
      out->push_back(c);
      if (!escaped && c == close) depth--;
      if (!escaped && close == '}' && c == '{') depth++;
      escaped = c == '\\' && !escaped;
    }
  }
}

char PeekRaw() {
  char c = getRawTexChar();
  ungetTexChar(c);
  return c;
}

// An expansion that the splitter pushed ends where its text ends: a command at its
// end takes its arguments from the text after the call, as it would in TeX. Blanks
// left at its end are dropped with it, as TeX skips them after a command name.
void DropEndedExpansions() {
  while (SourceDepth() > 1) {
    std::string_view text;
    size_t pos = 0;
    if (PeekStringSource(&text, &pos)) {
      while (pos < text.size() && text[pos] == ' ') pos++;
      if (pos < text.size()) return;
    } else if (StillSource()) {
      return;
    }
    PopSource();
  }
}

// As many expansions in a chain as the source stack holds.
constexpr int kMaxExpansionChain = 100;

char PeekAfterExpansions() {
  DropEndedExpansions();
  return PeekRaw();
}

bool IsLetter(char c) { return IsAsciiLetter(c); }

// The enumerate lists, run-on or compact ones too, whose items set what a \label names.
bool IsNumberedList(std::string_view name) {
  return name == "enumerate" || name == "enumerate*" || name == "inparaenum" || name == "compactenum" ||
         name == "asparaenum";
}

// The displays besides equation and eqnarray whose \label names an equation.
bool IsNumberedDisplay(const std::string& name) {
  static const std::string_view names[] = {"equation*", "eqnarray*", "align",   "align*",   "gather",  "gather*",
                                           "multline",  "multline*", "flalign", "flalign*", "alignat", "alignat*"};
  for (std::string_view n : names)
    if (n.size() == name.size() && n[0] == name[0] && n == name) return true;
  return false;
}

// Whether text (from the backslash on) can still become "\begin{name}" or "\end{name}".
bool MayBeEnvironmentMarker(std::string_view text) {
  if (text.size() >= 2 && text[1] != 'b' && text[1] != 'e') return false;
  for (std::string_view head : {std::string_view("\\begin{"), std::string_view("\\end{")}) {
    if (text.size() <= head.size()) {
      if (head.substr(0, text.size()) == text) return true;
      continue;
    }
    if (text.substr(0, head.size()) != head) continue;
    std::string_view name = text.substr(head.size());
    if (name.size() > 100) return false;
    for (char c : name)
      if (c == '{' || c == '\\' || c == '\n' || c == '%') return false;
    return true;
  }
  return false;
}

// Whether a command of this name can start one of the splitter's texts: a heading,
// \label, \input and the others by their whole name, \begin and \end by what follows.
bool IsSplitterWord(std::string_view name) {
  static const struct Words {
    bool first[256] = {};
    std::vector<std::string_view> words;
    Words() {
      words = {"begin", "end"};
      for (const SplitEntry& e : kSectionEntries) {
        std::string_view word(e.text + 1);
        if (word.back() == '*') word.remove_suffix(1);
        if (word.find('{') == std::string_view::npos) words.push_back(word);
      }
      for (std::string_view w : words) first[static_cast<unsigned char>(w[0])] = true;
    }
  } kWords;
  if (!kWords.first[static_cast<unsigned char>(name[0])]) return false;
  for (std::string_view w : kWords.words)
    if (w.size() == name.size() && w[0] == name[0] && w.back() == name.back() && w == name) return true;
  return false;
}

// Where the body stands in braces and in optional arguments: a heading inside an
// argument (\defbibheading{x}{\section*{...}}, title=\section{...}) is part of that
// argument, not the start of the next section.
class Grouping {
 public:
  bool AtTopLevel() const { return depth_ <= 0 && options_.empty(); }
  // The group a pushed text opens or closes stands for a whole environment, which
  // headings may stand in: the brace it brings is not counted.
  void Bias(int by) { depth_ += by; }
  // c is the character just stored at buffer[at], not escaped.
  void Note(const std::string& buffer, size_t at) {
    char c = buffer[at];
    if (c == '{') {
      depth_++;
    } else if (c == '}') {
      // A stray closing brace leaves the top level where it was.
      if (depth_ > 0) depth_--;
      while (!options_.empty() && options_.back() > depth_) options_.pop_back();
    } else if (c == '[') {
      if (OpensOption(buffer, at)) options_.push_back(depth_);
    } else if (c == ']') {
      if (!options_.empty() && options_.back() == depth_) options_.pop_back();
    } else if (c == '\n' && at > 0 && buffer[at - 1] == '\n') {
      // Arguments rarely span a paragraph: a brace or bracket still open here was
      // most likely text the splitter does not read as LaTeX does (\path{C:\dir\}),
      // and must not keep every later heading from cutting.
      depth_ = 0;
      options_.clear();
    }
  }
  void NoteRun(const std::string& buffer, size_t from) {
    for (size_t i = from; i < buffer.size(); i++) {
      char c = buffer[i];
      if (c == '{' || c == '}' || c == '[' || c == ']' || c == '\n') Note(buffer, i);
    }
  }

 private:
  // A bracket right after a command's name, or right after a braced argument, opens an
  // optional argument; one after a delimiter size such as \left or \big is a bracket.
  static bool OpensOption(const std::string& buffer, size_t at) {
    if (at == 0) return false;
    if (buffer[at - 1] == '}') return true;
    size_t end = at;
    if (buffer[end - 1] == '*') end--;
    if (end >= 2 && buffer[end - 1] == '\\' && buffer[end - 2] == '\\') return true;
    size_t start = end;
    while (start > 0 && IsAsciiLetter(buffer[start - 1])) start--;
    if (start == end || start == 0 || buffer[start - 1] != '\\') return false;
    size_t slashes = 0;
    for (size_t i = start; i > 0 && buffer[i - 1] == '\\'; i--) slashes++;
    if (slashes % 2 == 0) return false;
    std::string_view name(buffer.data() + start, end - start);
    static const char* const kSizes[] = {"left",  "right", "middle", "big",   "Big",   "bigg",  "Bigg",
                                         "bigl",  "bigr",  "Bigl",   "Bigr",  "biggl", "biggr", "Biggl",
                                         "Biggr", "bigm",  "Bigm",   "biggm", "Biggm"};
    for (const char* s : kSizes)
      if (name == s) return false;
    return true;
  }
  int depth_ = 0;
  std::vector<int> options_;  // the brace depth each open optional argument began at
};

// Skips the blanks after a command name, and one line end unless a blank line follows.
void SkipBlanksAfterName() {
  char c;
  do {
    c = getRawTexChar();
  } while (c == ' ');
  if (c == '\n') {
    char d = getRawTexChar();
    ungetTexChar(d);
    if (d != '\n') return;
  }
  ungetTexChar(c);
}

}  // namespace

void getSection(std::string* body, std::optional<std::string>* next_head, std::optional<std::string>* label) {
  body->clear();
  next_head->reset();
  label->reset();
  PushTrackLineNumber(false);
  // The body starts with the short verbatim characters the preamble made.
  if (!g_split_short_verbs_taken) {
    g_split_short_verbs = ConversionShortVerbs();
    g_split_short_verbs_taken = true;
  }
  ShortVerbScope split_scope(&g_split_short_verbs);
  const ShortVerbChars& shorts = g_split_short_verbs;

  std::string& buffer = *body;
  // The rest of the current source is an upper bound for most bodies; reserving it
  // (only touched pages cost memory) saves copying a large body as it grows.
  if (g_top && g_top->text.size() > g_top->pos) buffer.reserve(g_top->text.size() - g_top->pos + 64);
  int backslashes = 0;
  size_t match = 0;       // characters read after the backslash, plus one; 0 when none
  size_t command_at = 0;  // position of the backslash in the buffer
  // The entries the command read so far can still become, in table order.
  int candidates[kEntries];
  int candidate_count = 0;
  int label_depth = 0;
  Grouping grouping;
  // The expansions pushed here, by source depth, with how many expansions led to each:
  // a call read from an expansion's text makes one of the next generation. An ended
  // expansion is dropped before its last command reads its arguments, so a command
  // that calls itself last would never deepen the source stack; past the depth limit
  // nothing is dropped, and the stack's own limit stops the run.
  struct Pushed {
    int depth;
    int generation;
  };
  std::vector<Pushed> pushed_sources;
  auto generation_here = [&pushed_sources] {
    while (!pushed_sources.empty() && pushed_sources.back().depth > SourceDepth()) pushed_sources.pop_back();
    if (pushed_sources.empty() || pushed_sources.back().depth != SourceDepth()) return 0;
    return pushed_sources.back().generation;
  };
  auto push_expansion = [&](std::string&& text, int generation) {
    generation_here();  // forgets the sources dropped since
    PushSourceOwned(std::move(text));
    pushed_sources.push_back({SourceDepth(), generation});
  };

  for (;;) {
    // Ordinary text is copied in runs; only backslashes, comments and the bytes a
    // file reader normalises need a look one at a time.
    if (match == 0 && backslashes == 0 && g_text_runs && !shorts.Any()) {
      size_t from = buffer.size();
      if (TakeRawRun(&buffer) > 0) grouping.NoteRun(buffer, from);
    }
    char c = getRawTexChar();
    while (c == 0 && SourceDepth() > 1 && !StillSource()) {
      PopSource();
      c = getRawTexChar();
    }
    if (g_verbosity_level >= 5) {
      if (c == 0)
        diagnostics(5, "char=000 \\0");
      else if (c == '\n')
        diagnostics(5, "char=012 \\n");
      else
        diagnostics(5, "char=%03d %c", static_cast<unsigned char>(c), c);
    }
    if (c == 0 && !StillSource()) break;
    buffer.push_back(c);

    if (c == '%' && backslashes % 2 == 0) {
      // A comment is copied as it stands; nothing in it is a command.
      while ((c = getRawTexChar()) != '\n' && !(c == 0 && !StillSource())) buffer.push_back(c);
      if (c == '\n') buffer.push_back(c);
      backslashes = 0;
      match = 0;
      continue;
    }
    if (shorts.Any() && backslashes % 2 == 0 && shorts.Has(c)) {
      // Nothing in short verbatim text is a command.
      CopyVerbatimUpTo(c, &buffer);
      backslashes = 0;
      match = 0;
      continue;
    }
    if (c == '\\') {
      backslashes++;
      if (backslashes % 2 == 1) {
        candidate_count = 0;
        match = 1;
        command_at = buffer.size() - 1;
        // A command name that is none of the splitter's words, with no user command
        // that it could call, is copied whole: letter by letter it would come to
        // nothing.
        if (splitter.definition_count() == 0 && g_verbosity_level < 5) {
          std::string_view name = PeekLetters();
          if (!name.empty() && !IsSplitterWord(name)) {
            buffer.append(name);
            SkipLetters(name.size());
            match = 0;
            backslashes = 0;
          } else if (name == "begin" || name == "end") {
            // "\begin{name" is read in one piece up to its closing brace, which then
            // goes through the look-ups below as the last letter would.
            size_t to_brace = MarkerUpToBrace(name.size());
            if (to_brace > 0) {
              std::string_view read(g_top->text.data() + g_top->pos, to_brace);
              std::string marker = "\\" + std::string(read);
              candidate_count = 0;
              bool exact = false;
              for (int i = 0; i < kEntries; i++) {
                std::string_view t = kSectionEntries[i].text;
                if (t.size() < marker.size() || t[1] != marker[1] || t.substr(0, marker.size()) != marker) continue;
                if (t.size() == marker.size()) exact = true;
                candidates[candidate_count++] = i;
              }
              if (!exact) {
                grouping.Bias(1);  // the brace after \begin or \end, read in the piece
                buffer.append(read);
                SkipLetters(to_brace);
                match = to_brace + 1;
              } else {
                candidate_count = 0;
              }
            }
          }
        }
        continue;
      }
    } else {
      // The count still stands after a name read in one piece: only a backslash
      // right before escapes.
      if (backslashes % 2 == 0 || buffer.size() < 2 || buffer[buffer.size() - 2] != '\\')
        grouping.Note(buffer, buffer.size() - 1);
      backslashes = 0;
    }
    if (match == 0) continue;

    // The user's commands and environments are expanded in place: their text is
    // pushed as a source and read on, and the call vanishes from the body.
    std::string_view text(buffer.data() + command_at, buffer.size() - command_at);
    bool user_possible = false;
    // A package's names hold '@': \x@y is one name when some command is called so.
    if (splitter.definition_count() > 0 && (IsLetter(c) || (c == '@' && text.size() >= 3)) && text.size() >= 2 &&
        splitter.maybe_definition(text.substr(1), text.size() - 1)) {
      user_possible = true;
      char next = PeekRaw();
      bool longer =
          IsLetter(next) || (next == '@' && splitter.maybe_definition(std::string(text.substr(1)) + "@", text.size()));
      if (text.size() >= 3 && !longer) {
        int def = splitter.exists_definition(text.substr(1));
        if (def >= 0) {
          SkipBlanksAfterName();
          int generation = generation_here() + 1;
          if (generation <= kMaxExpansionChain) DropEndedExpansions();
          std::optional<std::string> expansion = splitter.expand_definition(def);
          diagnostics(4, "getSection() expanded macro string is <%s>", expansion ? expansion->c_str() : "");
          buffer.resize(command_at);
          match = 0;
          backslashes = 0;
          // \par\x with \x standing for letters must not become \parletters.
          if (expansion && !expansion->empty() && IsLetter((*expansion)[0]) && EndsInControlWord(buffer))
            buffer.push_back(' ');
          push_expansion(std::move(*expansion), generation);
          continue;
        }
      }
    }
    if (MayBeEnvironmentMarker(text)) {
      user_possible = true;
      if (c == '}') {
        bool begin = text[1] == 'b';
        std::string name(text.substr(begin ? 7 : 5, text.size() - (begin ? 8 : 6)));
        int env = splitter.exists_environment(name);
        if (env >= 0) {
          std::optional<std::string> expansion = splitter.expand_environment(env, begin ? 1 : 2);
          diagnostics(4, "matched <%s}>", std::string(text.substr(0, text.size() - 1)).c_str());
          diagnostics(4, "expanded <%s>", expansion ? expansion->c_str() : "");
          buffer.resize(command_at);
          match = 0;
          backslashes = 0;
          std::string pushed = begin ? "{" + expansion.value_or("") : expansion.value_or("") + "}";
          grouping.Bias(begin ? -1 : 1);
          diagnostics(4, "getSection() expanded environment string is <%s>", pushed.c_str());
          push_expansion(std::move(pushed), generation_here() + 1);
          continue;
        }
        // A label inside a theorem or a numbered list names that number, not the section's.
        if (splitter.exists_theorem(name) >= 0 || IsNumberedList(name) || IsNumberedDisplay(name))
          label_depth += begin ? 1 : -1;
        user_possible = false;
      }
    }
    // Most commands share no first letter with the splitter's texts.
    static const struct FirstLetters {
      bool any[256] = {};
      FirstLetters() {
        for (const SplitEntry& e : kSectionEntries) any[static_cast<unsigned char>(e.text[1])] = true;
      }
    } kFirst;
    if (match == 1 && !user_possible && !kFirst.any[static_cast<unsigned char>(c)]) {
      match = 0;
      continue;
    }

    // The entries that begin with the command's first letter.
    if (match == 1) {
      static const struct ByFirstLetter {
        int first[256][kEntries];
        int count[256] = {};
        ByFirstLetter() {
          for (int i = 0; i < kEntries; i++) {
            unsigned char f = static_cast<unsigned char>(kSectionEntries[i].text[1]);
            first[f][count[f]++] = i;
          }
        }
      } kByFirst;
      unsigned char f = static_cast<unsigned char>(c);
      candidate_count = kByFirst.count[f];
      std::copy(kByFirst.first[f], kByFirst.first[f] + candidate_count, candidates);
    }
    int matched = -1;
    bool any = false;
    int kept = 0;
    for (int k = 0; k < candidate_count; k++) {
      int i = candidates[k];
      const char* t = kSectionEntries[i].text;
      SplitKind kind = kSectionEntries[i].kind;
      if (t[match] != c) continue;
      if (t[match + 1] == '\0') {
        if (NeedsBlankOrArgument(kind)) {
          char next = PeekAfterExpansions();
          // A heading's short title in brackets is an argument too.
          if (next != ' ' && next != '{' && !(next == '[' && kind == SplitKind::Heading)) {
            diagnostics(5, "oops! did not match %s", t);
            continue;
          }
        }
        if (NeedsNameEnd(kind) && IsLetter(PeekAfterExpansions())) continue;
        if (matched < 0) matched = i;
        continue;
      }
      candidates[kept++] = i;
      any = true;
    }
    candidate_count = kept;
    match++;
    if (matched < 0) {
      if (!any && !user_possible) match = 0;
      continue;
    }
    diagnostics(5, "matched %s", kSectionEntries[matched].text);
    match = 0;
    DropEndedExpansions();
    SplitKind kind = kSectionEntries[matched].kind;

    if (kind == SplitKind::Verb) {
      CopyInlineVerbatim(kSectionEntries[matched].text + 1, &buffer);
    } else if (kind == SplitKind::ShortVerb) {
      CopyShortVerbSetting(kSectionEntries[matched].text, &buffer);
    } else if (kind == SplitKind::ColumnFormat) {
      if (shorts.Any()) {
        ShortVerbScope plain(nullptr);
        std::string_view entry = kSectionEntries[matched].text;
        // "\multicolumn{n}{format}", or "\begin{name}" and the arguments of name.
        int groups = entry[1] == 'm' ? 2 : ColumnFormatArgument(entry.substr(7, entry.size() - 8));
        CopyColumnFormat(groups, &buffer);
      }
    } else if (kind == SplitKind::Url) {
      char delim = getRawTexChar();
      if (delim == 0 && !StillSource()) break;
      buffer.push_back(delim);
      char close = delim == '{' ? '}' : delim;
      while ((c = getRawTexChar()) != close && !(c == 0 && !StillSource())) buffer.push_back(c);
      if (c == close) buffer.push_back(c);
    } else if (kind == SplitKind::Input || kind == SplitKind::Include) {
      std::string name = getBraceParam();
      diagnostics(4, kind == SplitKind::Input ? "\\input{%s}" : "\\include{%s}", name.c_str());
      buffer.resize(command_at);
      if (name.find("german.sty") != std::string::npos) {
        hooks.language_style("german");
      } else if (name.find("french.sty") != std::string::npos) {
        hooks.language_style("french");
      } else if (name.empty()) {
        diagnostics(1, "Empty or invalid filename in \\include{}");
      } else {
        if (name.find(".tex") == std::string::npos) name += ".tex";
        PushSource(name, std::nullopt);
      }
    } else if (kind == SplitKind::Label) {
      std::string arg = getBraceParam();
      diagnostics(4, "\\label{%s}", arg.c_str());
      buffer += "{" + arg + "}";
      // Kept as written: the bookmark's name is made from the label itself.
      if (!*label && !arg.empty() && label_depth == 0) *label = arg;
    } else if (kind == SplitKind::OpenFloat) {
      label_depth++;
      if (shorts.Any() && std::string_view(kSectionEntries[matched].text) == "\\begin{longtable}") {
        ShortVerbScope plain(nullptr);
        CopyColumnFormat(1, &buffer);
      }
    } else if (kind == SplitKind::CloseFloat) {
      label_depth--;
    } else if (kind == SplitKind::Verbatim) {
      // "\begin{verbatim}", "\begin{Verbatim}" or "\begin{lstlisting}": the same
      // name after \end.
      std::string marker = std::string("\\end") + (kSectionEntries[matched].text + 6);
      buffer += getTexUntil(marker, true);
      buffer += marker;
    } else if (kind == SplitKind::Definition) {
      buffer.resize(command_at);
      std::string_view command = kSectionEntries[matched].text;
      splitter.read_definition(command == "\\newcommand" ? SplitDefinition::NewCommand
                               : command == "\\def"      ? SplitDefinition::Def
                                                         : SplitDefinition::RenewCommand);
      // A definition on a line of its own leaves no blank line behind.
      if (buffer.empty() || buffer.back() == '\n') {
        char next = getRawTexChar();
        if (next != '\n') ungetTexChar(next);
      }
    } else if (kind == SplitKind::Heading) {
      diagnostics(5, "possible end of section");
      diagnostics(5, "label_depth = %d", label_depth);
      if (label_depth > 0 || !grouping.AtTopLevel()) continue;
      diagnostics(2, "getSection found command to end section");
      std::string command = buffer.substr(command_at);
      // A short title in brackets is dropped: the heading shows the full title.
      char next = getNonSpace();
      if (next == '[') {
        ungetTexChar(next);
        getBracketParam();
      } else {
        ungetTexChar(next);
      }
      std::string title = getBraceParam();
      *next_head = command + "{" + title + "}";
      buffer.resize(command_at);
      break;
    } else if (kind == SplitKind::EndDocument) {
      // LaTeX reads nothing after \end{document}; neither does the splitter.
      while (SourceDepth() > 1) PopSource();
      for (char d; (d = getRawTexChar()) != 0 || StillSource();) {
      }
      break;
    }
  }
  PopTrackLineNumber();
}

void SetSplitterHooks(const SplitterHooks& h) {
  splitter.definition_count = h.definition_count ? h.definition_count : NoDefinitions;
  splitter.maybe_definition = h.maybe_definition ? h.maybe_definition : NoPrefix;
  splitter.exists_definition = h.exists_definition ? h.exists_definition : NoIndex;
  splitter.expand_definition = h.expand_definition ? h.expand_definition : NoExpansion;
  splitter.exists_environment = h.exists_environment ? h.exists_environment : NoIndex;
  splitter.expand_environment = h.expand_environment ? h.expand_environment : NoEnvironmentExpansion;
  splitter.exists_theorem = h.exists_theorem ? h.exists_theorem : NoIndex;
  splitter.read_definition = h.read_definition ? h.read_definition : NoDefinitionReader;
}

void SetReaderHooks(const ReaderHooks& h) {
  hooks.font_size = h.font_size ? h.font_size : NoFontSize;
  hooks.named_length = h.named_length ? h.named_length : NoLength;
  hooks.language_style = h.language_style ? h.language_style : NoStyle;
}

std::optional<std::string> ExtractLabelTag(const std::string& text) {
  size_t at = text.find("\\label{");
  if (at == std::string::npos) at = text.find("\\label ");
  if (at == std::string::npos) return std::nullopt;
  PushSource(std::nullopt, std::string_view(text).substr(at + 6));
  std::string arg = getBraceParam();
  PopSource();
  // Kept as written: two labels that clean to the same text still get two bookmarks.
  diagnostics(4, "LabelTag = <%s>", arg.c_str());
  return arg;
}
