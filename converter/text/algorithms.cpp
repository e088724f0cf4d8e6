// Pseudo-code as the algorithm packages print it: each statement a line of its own,
// indented by the blocks it is in, the keywords bold, the lines numbered where the
// document asks. The statements are read from the environment's text here, because
// algorithm2e and algpseudocode give the same command names different arguments.

#include "text/algorithms.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/escape.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/scan.h"
#include "base/util.h"
#include "defs/counters.h"
#include "defs/lengths.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "refs/xref.h"
#include "text/paragraphs.h"
#include "text/sections.h"

namespace {

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\n");
  return std::string(s.substr(b, e - b + 1));
}

// Blocks nested deeper than this are written at this depth; it also stops the
// reading of algorithm2e's nested arguments from running away.
constexpr int kMaxDepth = 64;
constexpr int kStepTwips = 360;    // one level of indentation
constexpr int kNumberTwips = 400;  // the room of the line numbers

struct AlgorithmOptions {
  bool algorithm2e = false;  // the float holds algorithm2e's statements
  // algorithm (float): ruled sets the caption above without a colon; plain and
  // boxed set it below with one.
  bool float_ruled = true;
  // algorithm2e: ruled styles set the caption above; "end" closes each block
  // unless vlined or noend; lines numbered with linesnumbered; \; prints ";".
  bool e_ruled = false;
  bool e_end = true;
  bool e_numbered = false;
  bool e_semicolon = true;
};

AlgorithmOptions g_options;
AlgorithmOptions g_document;  // as the preamble left them; each float starts from these

struct Line {
  int depth = 0;
  bool numbered = true;
  bool header = false;  // at the margin, left of the numbers (Require:, Data:)
  std::string text;     // LaTeX
  std::string comment;  // LaTeX, set at the right margin
};

struct Lines {
  std::vector<Line> lines;
  bool open = false;  // text goes on the last line
  int every = 0;      // a number on every k-th numbered line; 0: none
  bool colon = true;  // "1:" as algorithmic numbers, "1" as algorithm2e does
  bool unbalanced = false;

  void Start(int depth, bool numbered, const std::string& text) {
    lines.push_back({std::min(std::max(depth, 0), kMaxDepth), numbered, false, text, {}});
    open = true;
  }
  void Header(const std::string& text) {
    Start(0, false, text);
    lines.back().header = true;
  }
  void Append(int depth, const std::string& text) {
    if (!open) {
      if (Trim(text).empty()) return;
      Start(depth, true, "");
    }
    std::string& line = lines.back().text;
    if (!line.empty() && line.back() == ' ' && (text == " " || text == "\n")) return;
    line += text;
  }
  void End() { open = false; }
};

bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

void SkipBlanks(std::string_view s, size_t* i) {
  while (*i < s.size() && std::isspace(static_cast<unsigned char>(s[*i]))) ++*i;
}

// The command name at s[i] (a backslash there), its letters or its one character.
std::string ControlName(std::string_view s, size_t i) {
  size_t j = i + 1;
  if (j >= s.size()) return "";
  if (!IsLetter(s[j])) return std::string(1, s[j]);
  while (j < s.size() && IsLetter(s[j])) j++;
  if (j < s.size() && s[j] == '*') j++;
  return std::string(s.substr(i + 1, j - i - 1));
}

// A braced argument (or a single token), read past.
std::string ReadArgument(std::string_view s, size_t* i) {
  SkipBlanks(s, i);
  if (*i >= s.size()) return "";
  if (s[*i] == '{') {
    size_t close = GroupClose(s, *i);
    if (close == std::string::npos) close = s.size();
    std::string arg(s.substr(*i + 1, close - *i - 1));
    *i = std::min(close + 1, s.size());
    return arg;
  }
  if (s[*i] == '\\') {
    std::string name = ControlName(s, *i);
    *i += 1 + name.size();
    return "\\" + name;
  }
  return std::string(1, s[(*i)++]);
}

std::optional<std::string> ReadOptional(std::string_view s, size_t* i) {
  size_t j = *i;
  SkipBlanks(s, &j);
  if (j >= s.size() || s[j] != '[') return std::nullopt;
  size_t close = OptionalCloseFrom(s, j + 1);
  if (close == std::string::npos) return std::nullopt;
  *i = close + 1;
  return std::string(s.substr(j + 1, close - j - 1));
}

std::string Bold(const std::string& word) { return "\\textbf{" + word + "}"; }

// --- algorithmic (upper-case names) and algpseudocode (mixed case) ---

enum class Step {
  Statement,   // a new line
  Open,        // a new line, then the block inside it
  Middle,      // out of the block, a new line, into it again (else)
  Close,       // out of the block, a new line
  Header,      // an unnumbered line at the margin (Require:)
  Word,        // a bold word in the line
  Comment,     // text at the right margin
  OldComment,  // algorithmic's {text} in the line
  Call,        // \Call{Name}{args}: the name in small capitals
  Skip,        // a setting with so many arguments
};

struct Keyword {
  const char* name;
  Step step;
  const char* lead;  // bold before the arguments
  const char* tail;  // bold after them
  int args;          // braced arguments (a procedure's two: name and parameters)
};

// clang-format off
const Keyword kAlgorithmic[] = {
    {"State", Step::Statement, "", "", 0},
    {"Statex", Step::Header, "", "", 0},
    {"If", Step::Open, "if", "then", 1},
    {"ElsIf", Step::Middle, "else if", "then", 1},
    {"Else", Step::Middle, "else", "", 0},
    {"EndIf", Step::Close, "end if", "", 0},
    {"For", Step::Open, "for", "do", 1},
    {"ForAll", Step::Open, "for all", "do", 1},
    {"EndFor", Step::Close, "end for", "", 0},
    {"While", Step::Open, "while", "do", 1},
    {"EndWhile", Step::Close, "end while", "", 0},
    {"Repeat", Step::Open, "repeat", "", 0},
    {"Until", Step::Close, "until", "", 1},
    {"Loop", Step::Open, "loop", "", 0},
    {"EndLoop", Step::Close, "end loop", "", 0},
    {"Procedure", Step::Open, "procedure", "", 2},
    {"EndProcedure", Step::Close, "end procedure", "", 0},
    {"Function", Step::Open, "function", "", 2},
    {"EndFunction", Step::Close, "end function", "", 0},
    {"Require", Step::Header, "Require:", "", 0},
    {"Ensure", Step::Header, "Ensure:", "", 0},
    {"Input", Step::Header, "Input:", "", 0},
    {"Output", Step::Header, "Output:", "", 0},
    {"Return", Step::Word, "return", "", 0},
    {"Comment", Step::Comment, "", "", 1},
    {"Call", Step::Call, "", "", 2},
    {"algrenewcommand", Step::Skip, "", "", 2},
    {"algnewcommand", Step::Skip, "", "", 2},
    {"STATE", Step::Statement, "", "", 0},
    {"IF", Step::Open, "if", "then", 1},
    {"ELSIF", Step::Middle, "else if", "then", 1},
    {"ELSE", Step::Middle, "else", "", 0},
    {"ENDIF", Step::Close, "end if", "", 0},
    {"FOR", Step::Open, "for", "do", 1},
    {"FORALL", Step::Open, "for all", "do", 1},
    {"ENDFOR", Step::Close, "end for", "", 0},
    {"WHILE", Step::Open, "while", "do", 1},
    {"ENDWHILE", Step::Close, "end while", "", 0},
    {"REPEAT", Step::Open, "repeat", "", 0},
    {"UNTIL", Step::Close, "until", "", 1},
    {"LOOP", Step::Open, "loop", "", 0},
    {"ENDLOOP", Step::Close, "end loop", "", 0},
    {"REQUIRE", Step::Header, "Require:", "", 0},
    {"ENSURE", Step::Header, "Ensure:", "", 0},
    {"GLOBALS", Step::Header, "Globals:", "", 0},
    {"RETURN", Step::Statement, "return", "", 0},
    {"PRINT", Step::Statement, "print", "", 0},
    {"COMMENT", Step::OldComment, "", "", 1},
    {"TRUE", Step::Word, "true", "", 0},
    {"FALSE", Step::Word, "false", "", 0},
    {"AND", Step::Word, "and", "", 0},
    {"OR", Step::Word, "or", "", 0},
    {"NOT", Step::Word, "not", "", 0},
    {"TO", Step::Word, "to", "", 0},
};
// clang-format on

const Keyword* FindKeyword(const std::string& name) {
  for (const Keyword& k : kAlgorithmic)
    if (name == k.name) return &k;
  return nullptr;
}

// A condition with the bold words and calls inside it (\TO, \TRUE, \Call).
std::string InlineWords(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    std::string name = ControlName(text, i);
    const Keyword* k = FindKeyword(name);
    i += 1 + name.size();
    if (k && k->step == Step::Word) {
      out += Bold(k->lead) + " ";
    } else if (k && k->step == Step::Call) {
      std::string callee = ReadArgument(text, &i);
      out += "\\textsc{" + callee + "}(" + ReadArgument(text, &i) + ")";
    } else {
      out += "\\" + name;
    }
  }
  return out;
}

// The bold lead, the arguments and the bold tail of a statement that opens a line.
std::string StatementText(const Keyword& k, std::string_view s, size_t* i) {
  ReadOptional(s, i);  // algorithmic's [comment]
  std::string text = *k.lead ? Bold(k.lead) : "";
  if (k.args == 2) {
    std::string name = ReadArgument(s, i);
    std::string params = ReadArgument(s, i);
    text += " \\textsc{" + name + "}(" + InlineWords(params) + ")";
  } else if (k.args == 1) {
    text += " " + InlineWords(ReadArgument(s, i));
  }
  if (*k.tail) text += " " + Bold(k.tail);
  return text + " ";
}

void ReadAlgorithmic(const std::string& body, Lines* out) {
  int depth = 0;
  std::string_view s = body;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '%') {
      while (i < s.size() && s[i] != '\n') i++;
      continue;
    }
    if (c != '\\') {
      out->Append(depth, std::string(1, c == '\n' ? ' ' : c));
      i++;
      continue;
    }
    std::string name = ControlName(s, i);
    const Keyword* k = FindKeyword(name);
    if (!k) {
      if (name == "label") {
        i += 1 + name.size();
        ReadArgument(s, &i);
        continue;
      }
      out->Append(depth, "\\" + name);
      i += 1 + name.size();
      continue;
    }
    i += 1 + name.size();
    switch (k->step) {
      case Step::Statement: out->Start(depth, true, StatementText(*k, s, &i)); break;
      case Step::Header:
        if (*k->lead)
          out->Header(StatementText(*k, s, &i));
        else
          out->Start(depth, false, "");  // \Statex: a line without a number
        break;
      case Step::Open:
        out->Start(depth, true, StatementText(*k, s, &i));
        depth = std::min(depth + 1, kMaxDepth);
        break;
      case Step::Middle:
      case Step::Close:
        if (depth == 0) {
          if (!out->unbalanced) diagnostics(1, "\\%s closes no block of the algorithm", name.c_str());
          out->unbalanced = true;
        }
        depth = std::max(depth - 1, 0);
        out->Start(depth, true, StatementText(*k, s, &i));
        if (k->step == Step::Middle) depth = std::min(depth + 1, kMaxDepth);
        break;
      case Step::Word: out->Append(depth, Bold(k->lead) + " "); break;
      case Step::Comment: {
        std::string text = ReadArgument(s, &i);
        if (!out->open) out->Start(depth, true, "");
        out->lines.back().comment += text;
        break;
      }
      case Step::OldComment: out->Append(depth, "\\{" + ReadArgument(s, &i) + "\\}"); break;
      case Step::Call: {
        std::string callee = ReadArgument(s, &i);
        std::string params = ReadArgument(s, &i);
        out->Append(depth, "\\textsc{" + callee + "}(" + params + ")");
        break;
      }
      case Step::Skip:
        for (int a = 0; a < k->args; a++) ReadArgument(s, &i);
        break;
    }
  }
}

// --- algorithm2e: blocks are arguments, statements end with \; ---

struct Block2e {
  const char* name;
  const char* lead;
  const char* tail;
  int conditions;  // arguments before the block's body
  bool end;        // closed by "end" (when the style shows it)
  bool one_line;   // \lIf and its kin: the body on the same line
};

// clang-format off
const Block2e kBlocks2e[] = {
    {"If", "if", "then", 1, true, false},
    {"uIf", "if", "then", 1, false, false},
    {"ElseIf", "else if", "then", 1, true, false},
    {"uElseIf", "else if", "then", 1, false, false},
    {"Else", "else", "", 0, true, false},
    {"uElse", "else", "", 0, false, false},
    {"For", "for", "do", 1, true, false},
    {"ForEach", "foreach", "do", 1, true, false},
    {"ForAll", "forall", "do", 1, true, false},
    {"While", "while", "do", 1, true, false},
    {"Switch", "switch", "do", 1, true, false},
    {"Case", "case", "do", 1, true, false},
    {"uCase", "case", "do", 1, false, false},
    {"Other", "otherwise", "do", 0, true, false},
    {"Begin", "begin", "", 0, true, false},
    {"lIf", "if", "then", 1, false, true},
    {"lElseIf", "else if", "then", 1, false, true},
    {"lElse", "else", "", 0, false, true},
    {"lFor", "for", "do", 1, false, true},
    {"lForEach", "foreach", "do", 1, false, true},
    {"lForAll", "forall", "do", 1, false, true},
    {"lWhile", "while", "do", 1, false, true},
};

// Header lines and inline words; the settings with how many arguments they take.
struct Word2e { const char* name; const char* text; bool header; };
const Word2e kWords2e[] = {
    {"KwData", "Data:", true}, {"KwResult", "Result:", true}, {"KwIn", "Input:", true},
    {"KwOut", "Output:", true}, {"KwRet", "return", false}, {"Return", "return", false},
    {"KwTo", "to", false}, {"KwFrom", "from", false}, {"KwTrue", "true", false},
    {"KwFalse", "false", false},
};
struct Setting2e { const char* name; int args; };
const Setting2e kSettings2e[] = {
    {"SetAlgoLined", 0}, {"SetAlgoVlined", 0}, {"SetAlgoNoLine", 0}, {"SetAlgoNoEnd", 0},
    {"SetAlgoLongEnd", 0}, {"SetAlgoShortEnd", 0}, {"DontPrintSemicolon", 0},
    {"PrintSemicolon", 0}, {"LinesNumbered", 0}, {"LinesNotNumbered", 0},
    {"LinesNumberedHidden", 0}, {"BlankLine", 0}, {"nl", 0}, {"Indp", 0}, {"Indm", 0},
    {"SetKwInOut", 2}, {"SetKwInput", 2}, {"SetKw", 2}, {"SetKwData", 2},
    {"SetKwFunction", 2}, {"SetKwProg", 4}, {"SetKwComment", 3}, {"SetKwBlock", 3},
    {"SetAlgoCaptionSeparator", 1}, {"SetNlSty", 3}, {"SetArgSty", 1}, {"SetKwSty", 1},
    {"SetFuncSty", 1}, {"SetDataSty", 1}, {"SetCommentSty", 1}, {"SetAlCapFnt", 1},
    {"SetAlCapNameFnt", 1}, {"SetAlgoSkip", 1}, {"SetInd", 2}, {"IncMargin", 1},
    {"DecMargin", 1}, {"SetAlgorithmName", 3}, {"SetAlgoRefName", 1}, {"ResetInOut", 1},
    {"SetNoFillComment", 0}, {"SetFillComment", 0}, {"SetSideCommentLeft", 0},
    {"SetSideCommentRight", 0}, {"SetAlgoInsideSkip", 1}, {"SetStartEndCondition", 3},
};
// clang-format on

// The commands a document made with \SetKwInOut (a header line) and \SetKwFunction
// (a name in small capitals).
struct UserWord2e {
  std::string name;
  std::string text;
  bool header;
};

void Read2e(std::string_view s, int depth, Lines* out, std::vector<UserWord2e>* words, int nesting);

// A condition or a one-line body: \; as the style prints it, the bold words and the
// document's own words inside it.
std::string Inline2e(const std::string& text, const std::vector<UserWord2e>& words) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    std::string name = ControlName(text, i);
    i += 1 + name.size();
    if (name == ";") {
      if (g_options.e_semicolon) out += ";";
      continue;
    }
    bool done = false;
    for (const Word2e& w : kWords2e)
      if (!done && !w.header && name == w.name) {
        out += Bold(w.text) + " ";
        if (name == "KwRet" || name == "Return") out += ReadArgument(text, &i);
        done = true;
      }
    for (const UserWord2e& w : words)
      if (!done && !w.header && name == w.name) {
        out += w.text.rfind("\\textsc", 0) == 0 ? w.text + "(" + ReadArgument(text, &i) + ")" : Bold(w.text) + " ";
        done = true;
      }
    if (!done) out += "\\" + name;
  }
  return out;
}

void Setting(const std::string& name, std::string_view s, size_t* i, std::vector<UserWord2e>* words, int args) {
  if (name == "SetKwInOut" || name == "SetKwInput" || name == "SetKwFunction" || name == "SetKw" ||
      name == "SetKwData") {
    std::string cmd = Trim(ReadArgument(s, i));  // the name without its backslash
    if (!cmd.empty() && cmd[0] == '\\') cmd.erase(0, 1);
    std::string text = ReadArgument(s, i);
    bool header = name == "SetKwInOut" || name == "SetKwInput";
    if (name == "SetKwFunction" || name == "SetKwData") text = "\\textsc{" + text + "}";
    words->push_back({cmd, header ? text + ":" : text, header});
    return;
  }
  if (name == "SetAlgoLined" || name == "SetAlgoNoLine" || name == "SetAlgoLongEnd" || name == "SetAlgoShortEnd")
    g_options.e_end = true;
  if (name == "SetAlgoVlined" || name == "SetAlgoNoEnd") g_options.e_end = false;
  if (name == "DontPrintSemicolon") g_options.e_semicolon = false;
  if (name == "PrintSemicolon") g_options.e_semicolon = true;
  if (name == "LinesNumbered") g_options.e_numbered = true;
  if (name == "LinesNotNumbered") g_options.e_numbered = false;
  for (int a = 0; a < args; a++) ReadArgument(s, i);
}

void Read2e(std::string_view s, int depth, Lines* out, std::vector<UserWord2e>* words, int nesting) {
  if (nesting > kMaxDepth) {
    out->Append(depth, std::string(s));
    return;
  }
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '%') {
      while (i < s.size() && s[i] != '\n') i++;
      continue;
    }
    if (c != '\\') {
      out->Append(depth, std::string(1, c == '\n' ? ' ' : c));
      i++;
      continue;
    }
    std::string name = ControlName(s, i);
    i += 1 + name.size();
    if (name == ";") {
      out->Append(depth, g_options.e_semicolon ? ";" : "");
      out->End();
      continue;
    }
    if (name == "label") {
      ReadArgument(s, &i);
      continue;
    }
    if (name == "tcp" || name == "tcc" || name == "tcp*" || name == "tcc*") {
      ReadOptional(s, &i);
      std::string text = ReadArgument(s, &i);
      bool block = name[2] == 'c';
      std::string shown = block ? "/* " + text + " */" : "// " + text;
      if (name.back() == '*' && out->open) {
        out->lines.back().comment += shown;
      } else {
        out->Start(depth, false, shown);
        out->End();
      }
      continue;
    }
    if (name == "Repeat") {
      std::string cond = ReadArgument(s, &i);
      std::string body = ReadArgument(s, &i);
      out->Start(depth, true, Bold("repeat"));
      out->End();
      Read2e(body, depth + 1, out, words, nesting + 1);
      out->Start(depth, true, Bold("until") + " " + Inline2e(cond, *words) + (g_options.e_semicolon ? ";" : ""));
      out->End();
      continue;
    }
    if (name == "eIf" || name == "leIf") {
      std::string cond = ReadArgument(s, &i);
      std::string then_part = ReadArgument(s, &i);
      std::string else_part = ReadArgument(s, &i);
      out->Start(depth, true, Bold("if") + " " + Inline2e(cond, *words) + " " + Bold("then") + " ");
      if (name == "leIf") {
        out->Append(depth, Inline2e(then_part, *words) + " " + Bold("else") + " " + Inline2e(else_part, *words) +
                               (g_options.e_semicolon ? ";" : ""));
        out->End();
        continue;
      }
      out->End();
      Read2e(then_part, depth + 1, out, words, nesting + 1);
      out->Start(depth, true, Bold("else"));
      out->End();
      Read2e(else_part, depth + 1, out, words, nesting + 1);
      if (g_options.e_end) {
        out->Start(depth, true, Bold("end"));
        out->End();
      }
      continue;
    }
    const Block2e* block = nullptr;
    for (const Block2e& b : kBlocks2e)
      if (name == b.name) block = &b;
    if (block) {
      ReadOptional(s, &i);  // a side comment
      std::string text = Bold(block->lead);
      if (block->conditions) text += " " + Inline2e(ReadArgument(s, &i), *words);
      if (*block->tail) text += " " + Bold(block->tail);
      std::string body = ReadArgument(s, &i);
      out->Start(depth, true, text + " ");
      if (block->one_line) {
        // A one-line block ends its statement, with the semicolon of the style.
        out->Append(depth, Inline2e(body, *words) + (g_options.e_semicolon ? ";" : ""));
        out->End();
        continue;
      }
      out->End();
      Read2e(body, depth + 1, out, words, nesting + 1);
      if (block->end && g_options.e_end) {
        out->Start(depth, true, Bold("end"));
        out->End();
      }
      continue;
    }
    bool done = false;
    for (const Word2e& w : kWords2e) {
      if (name != w.name) continue;
      done = true;
      if (w.header) {
        out->Header(Bold(w.text) + " " + ReadArgument(s, &i));
        out->End();
      } else if (name == "KwRet" || name == "Return") {
        out->Append(depth, Bold(w.text) + " " + ReadArgument(s, &i));
      } else {
        out->Append(depth, Bold(w.text) + " ");
      }
    }
    for (const UserWord2e& w : *words) {
      if (done || name != w.name) continue;
      done = true;
      if (w.header) {
        out->Header(Bold(w.text) + " " + ReadArgument(s, &i));
        out->End();
      } else if (w.text.rfind("\\textsc", 0) == 0) {
        out->Append(depth, w.text + "(" + ReadArgument(s, &i) + ")");
      } else {
        out->Append(depth, Bold(w.text) + " ");
      }
    }
    for (const Setting2e& set : kSettings2e)
      if (!done && name == set.name) {
        Setting(name, s, &i, words, set.args);
        done = true;
      }
    if (!done) out->Append(depth, "\\" + name);
  }
}

void WriteLines(const Lines& lines) {
  char saved_alignment = alignment;
  int saved_indent = indent;
  int right = getLength("textwidth");
  int number = 0;
  bool numbers = lines.every > 0;
  for (const Line& line : lines.lines) {
    int at = saved_indent + (numbers ? kNumberTwips : 0) + line.depth * kStepTwips;
    alignment = 'l';
    indent = line.header ? saved_indent : at;
    CmdEndParagraph(0);
    CmdIndent(INDENT_NONE);
    // Each line's own tab stops, none left from the line before.
    fprintRTF("\\pard");
    CmdStartParagraph(0);
    fprintRTF("\\tqr\\tx%d ", right);
    if (line.numbered) number++;
    if (numbers && line.numbered) {
      fprintRTF("\\fi%d\\tx%d ", saved_indent - at, at);
      if (number % lines.every == 0) fprintRTF("%d%s", number, lines.colon ? ":" : "");
      fprintRTF("\\tab ");
    }
    fprintRTF("{");
    ConvertString(Trim(line.text));
    fprintRTF("}");
    if (!line.comment.empty()) {
      fprintRTF("\\tab {");
      if (!g_options.algorithm2e || lines.colon) fprintRTF("%s ", UnicodeCharRtf(U'\u25B7').c_str());
      ConvertString(line.comment);
      fprintRTF("}");
    }
    CmdEndParagraph(0);
  }
  if (!lines.lines.empty()) fprintRTF("\\pard ");
  alignment = saved_alignment;
  indent = saved_indent;
  CmdIndent(INDENT_INHIBIT);
}

void WriteCaption(const std::optional<std::string>& caption, const std::optional<std::string>& label, bool colon) {
  char saved = alignment;
  alignment = 'l';
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  CmdStartParagraph(0);
  if (!existsCounter("algorithm")) newCounter("algorithm", std::nullopt);
  stepCounter("algorithm");
  fprintRTF("{\\b Algorithm ");
  std::string number = TheCounter("algorithm");
  if (label)
    InsertBookmark(label, number);
  else
    fprintRTF("%s", number.c_str());
  fprintRTF("%s}", colon ? ":" : "");
  if (caption && !caption->empty()) {
    fprintRTF(" ");
    ConvertString(*caption);
  }
  CmdEndParagraph(0);
  alignment = saved;
}

bool HasOption(const std::optional<std::string>& options, const char* name) {
  if (!options) return false;
  for (const std::string& o : SplitAt(*options, ','))
    if (Trim(o) == name) return true;
  return false;
}

}  // namespace

void NoteAlgorithmPackage(const std::string& package, const std::optional<std::string>& options) {
  if (package == "algorithm") {
    if (HasOption(options, "plain") || HasOption(options, "boxed")) g_document.float_ruled = false;
  } else if (package == "algorithm2e") {
    g_document.algorithm2e = true;
    g_document.e_ruled =
        HasOption(options, "ruled") || HasOption(options, "algoruled") || HasOption(options, "boxruled");
    if (HasOption(options, "vlined") || HasOption(options, "noend")) g_document.e_end = false;
    if (HasOption(options, "linesnumbered")) g_document.e_numbered = true;
  } else {
    return;
  }
  g_options = g_document;
}

void CmdAlgorithm(int code) {
  if (!(code & ON)) return;
  std::string name = (code & ~ON) == 1 ? "algorithm*" : "algorithm";
  getBracketParam();  // the placement
  std::string body = getTexUntil("\\end{" + name + "}", true);
  UpdateLineNumber(body);
  std::optional<std::string> label = ExtractLabelTag(body);
  std::optional<std::string> caption = ExtractCaptionTag(&body);
  // The label marks the caption's number, not a place in the statements.
  if (label) {
    size_t at = body.find("\\label{" + *label + "}");
    if (at != std::string::npos) body.erase(at, label->size() + 8);
  }
  g_options = g_document;
  bool two_e = g_options.algorithm2e && body.find("\\begin{algorithmic}") == std::string::npos;
  bool above = two_e ? g_options.e_ruled : g_options.float_ruled;
  CmdEndParagraph(0);
  // A float without a caption has no number either.
  if (above && caption) WriteCaption(caption, label, two_e);
  if (two_e) {
    Lines lines;
    lines.colon = false;
    // Numbering asked inside the float comes too late for its own lines.
    lines.every = g_options.e_numbered ? 1 : 0;
    std::vector<UserWord2e> words;
    Read2e(body, 0, &lines, &words, 0);
    WriteLines(lines);
  } else {
    ConvertString(body);
  }
  if (!above && caption) WriteCaption(caption, label, true);
  CmdIndent(INDENT_INHIBIT);
  ConvertString("\\end{" + name + "}");
}

void CmdAlgorithmic(int code) {
  if (!(code & ON)) return;
  std::optional<std::string> every = getBracketParam();
  std::string body = getTexUntil("\\end{algorithmic}", true);
  UpdateLineNumber(body);
  Lines lines;
  if (every) lines.every = std::max(0, std::atoi(every->c_str()));
  ReadAlgorithmic(body, &lines);
  WriteLines(lines);
  ConvertString("\\end{algorithmic}");
}

void ResetAlgorithms() {
  g_options = {};
  g_document = {};
}
