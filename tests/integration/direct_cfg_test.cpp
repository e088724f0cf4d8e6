// Converts a document that uses every command of the shipped direct.cfg, opens
// the RTF in LibreOffice (headless, converted to text) and checks that each
// command arrived as the characters its value stands for, and that Greek
// letters, arrows, relations and text symbols are the right Unicode characters
// rather than Latin letters in a symbol font.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rtfcheck.h"
#include "run.h"

namespace {

struct DirectEntry {
  std::string command;  // without the backslash
  std::string value;
};

// The entries of a .cfg file, read by the same line rules as the program.
std::vector<DirectEntry> ReadDirectCfg(const std::string& path) {
  std::vector<DirectEntry> out;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t\r\v\f");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    line = line.substr(0, line.rfind('.'));
    size_t comma = line.find(',');
    out.push_back({line.substr(1, comma - 1), line.substr(comma + 1)});
  }
  return out;
}

std::u32string FromUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
    for (int k = 1; k < len && i + k < s.size(); k++) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string ToUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A byte of the document's code page, through the system's converter.
char32_t FromCp1252(unsigned char b) {
  iconv_t cd = iconv_open("UTF-8", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0xFFFD;
  char in[1] = {static_cast<char>(b)};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t il = 1, ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return 0xFFFD;
  std::u32string u = FromUtf8(std::string(out, op - out));
  return u.empty() ? 0xFFFD : u[0];
}

// What a reader that knows \uN shows for a direct.cfg value: the Unicode
// character of each \uN (its stand-in skipped), the code-page character of each
// \'xx, and the plain text. A \'xx in the Symbol font without a \uN before it
// is given as the private-use character a reader maps it to, which the checks
// below reject. Formatting words are dropped; \line is a line break.
std::u32string ExpectedText(const std::string& v, std::string* problem) {
  std::u32string out;
  std::vector<std::pair<int, bool>> groups = {{1, false}};  // \uc count, Symbol font
  int skip = 0;
  auto emit = [&](char32_t c) {
    if (skip > 0) {
      skip--;
      return;
    }
    out.push_back(c);
  };
  for (size_t i = 0; i < v.size(); i++) {
    char c = v[i];
    if (c == '{') {
      groups.push_back(groups.back());
    } else if (c == '}') {
      if (groups.size() > 1) groups.pop_back();
    } else if (c == '*' && i + 1 < v.size() && v[i + 1] == '*') {
      emit('*');
      i++;
    } else if (c == '\\' && i + 1 < v.size() && v[i + 1] == '\'') {
      unsigned char b = static_cast<unsigned char>(std::stoi(v.substr(i + 2, 2), nullptr, 16));
      emit(groups.back().second ? char32_t(0xF000 + b) : FromCp1252(b));
      i += 3;
    } else if (c == '\\') {
      size_t j = i + 1;
      while (j < v.size() && isalpha(static_cast<unsigned char>(v[j]))) j++;
      std::string word = v.substr(i + 1, j - i - 1);
      size_t k = j;
      if (k < v.size() && v[k] == '*') {  // font reference
        size_t end = v.find('*', k + 1);
        groups.back().second = v.substr(k + 1, end - k - 1) == "Symbol";
        i = end;
        continue;
      }
      while (k < v.size() && (isdigit(static_cast<unsigned char>(v[k])) || v[k] == '-')) k++;
      std::string num = v.substr(j, k - j);
      if (k < v.size() && v[k] == ' ') k++;
      i = k - 1;
      if (word == "u") {
        emit(static_cast<char32_t>(std::stoi(num)));
        skip = groups.back().first;
      } else if (word == "uc") {
        groups.back().first = std::stoi(num);
      } else if (word == "line") {
        emit('\n');
      } else if (word != "i" && word != "f") {
        *problem = "unexpected control word \\" + word;
      }
    } else {
      emit(static_cast<unsigned char>(c));
    }
  }
  return out;
}

std::u32string TrimBlanks(std::u32string s) {
  while (!s.empty() && s.front() == U' ') s.erase(s.begin());
  while (!s.empty() && s.back() == U' ') s.pop_back();
  return s;
}

// Characters every reader must get right, taken from the Unicode standard.
const std::map<std::string, char32_t> kKnownCharacters = {
    {"alpha", 0x3B1},
    {"beta", 0x3B2},
    {"gamma", 0x3B3},
    {"delta", 0x3B4},
    {"epsilon", 0x3B5},
    {"zeta", 0x3B6},
    {"eta", 0x3B7},
    {"theta", 0x3B8},
    {"iota", 0x3B9},
    {"kappa", 0x3BA},
    {"lambda", 0x3BB},
    {"mu", 0x3BC},
    {"nu", 0x3BD},
    {"xi", 0x3BE},
    {"pi", 0x3C0},
    {"rho", 0x3C1},
    {"sigma", 0x3C3},
    {"varsigma", 0x3C2},
    {"tau", 0x3C4},
    {"upsilon", 0x3C5},
    {"phi", 0x3D5},
    {"varphi", 0x3C6},
    {"chi", 0x3C7},
    {"psi", 0x3C8},
    {"omega", 0x3C9},
    {"vartheta", 0x3D1},
    {"varpi", 0x3D6},
    {"Gamma", 0x393},
    {"Delta", 0x394},
    {"Theta", 0x398},
    {"Lambda", 0x39B},
    {"Xi", 0x39E},
    {"Pi", 0x3A0},
    {"Sigma", 0x3A3},
    {"Upsilon", 0x3A5},
    {"Phi", 0x3A6},
    {"Psi", 0x3A8},
    {"Omega", 0x3A9},
    {"leftarrow", 0x2190},
    {"uparrow", 0x2191},
    {"rightarrow", 0x2192},
    {"to", 0x2192},
    {"downarrow", 0x2193},
    {"leftrightarrow", 0x2194},
    {"Leftarrow", 0x21D0},
    {"Uparrow", 0x21D1},
    {"Rightarrow", 0x21D2},
    {"Downarrow", 0x21D3},
    {"Leftrightarrow", 0x21D4},
    {"mapsto", 0x21A6},
    {"longrightarrow", 0x27F6},
    {"hookrightarrow", 0x21AA},
    {"nearrow", 0x2197},
    {"leq", 0x2264},
    {"geq", 0x2265},
    {"neq", 0x2260},
    {"equiv", 0x2261},
    {"approx", 0x2248},
    {"sim", 0x223C},
    {"simeq", 0x2243},
    {"cong", 0x2245},
    {"propto", 0x221D},
    {"subset", 0x2282},
    {"supset", 0x2283},
    {"subseteq", 0x2286},
    {"supseteq", 0x2287},
    {"in", 0x2208},
    {"notin", 0x2209},
    {"ni", 0x220B},
    {"perp", 0x22A5},
    {"parallel", 0x2225},
    {"vdash", 0x22A2},
    {"models", 0x22A8},
    {"ll", 0x226A},
    {"gg", 0x226B},
    {"prec", 0x227A},
    {"succ", 0x227B},
    {"pm", 0xB1},
    {"times", 0xD7},
    {"div", 0xF7},
    {"cdot", 0x22C5},
    {"cap", 0x2229},
    {"cup", 0x222A},
    {"wedge", 0x2227},
    {"vee", 0x2228},
    {"oplus", 0x2295},
    {"otimes", 0x2297},
    {"infty", 0x221E},
    {"partial", 0x2202},
    {"nabla", 0x2207},
    {"forall", 0x2200},
    {"exists", 0x2203},
    {"emptyset", 0x2205},
    {"aleph", 0x2135},
    {"hbar", 0x210F},
    {"ell", 0x2113},
    {"neg", 0xAC},
    {"angle", 0x2220},
    {"cdots", 0x22EF},
    {"vdots", 0x22EE},
    {"ddots", 0x22F1},
    {"dots", 0x2026},
    {"textbullet", 0x2022},
    {"copyright", 0xA9},
    {"textregistered", 0xAE},
    {"texttrademark", 0x2122},
    {"dag", 0x2020},
    {"ddag", 0x2021},
    {"S", 0xA7},
    {"P", 0xB6},
    {"pounds", 0xA3},
    {"texteuro", 0x20AC},
    {"textdegree", 0xB0},
    {"textendash", 0x2013},
    {"textemdash", 0x2014},
    {"textquoteleft", 0x2018},
    {"textquoteright", 0x2019},
    {"textquotedblleft", 0x201C},
    {"textquotedblright", 0x201D},
    {"guillemotleft", 0xAB},
    {"guillemotright", 0xBB},
    {"textperthousand", 0x2030},
    {"textonehalf", 0xBD},
    {"textmu", 0xB5},
    {"textbackslash", 0x5C},
    {"textbraceleft", 0x7B},
    {"textbraceright", 0x7D},
    {"textellipsis", 0x2026},
    {"ss", 0xDF},
    {"ae", 0xE6},
    {"oe", 0x153},
    {"o", 0xF8},
    {"aa", 0xE5},
    {"l", 0x142},
    {"L", 0x141},
    {"AE", 0xC6},
    {"OE", 0x152},
};

// Equations whose text holds one of these get an equation field, whose shown
// result is empty until a word processor updates it; such commands are checked
// in running text only.
bool MakesEquationField(const std::string& command) {
  for (const char* s : {"frac", "sum", "int", "prod", "left", "right", "root", "sqrt", "over", "stackrel", "lim"})
    if (command.rfind(s, 0) == 0) return true;
  return false;
}

TEST(DirectCfgInLibreOffice, EveryCommandArrivesAsItsCharacters) {
  std::string soffice = FindProgram("soffice");
  if (soffice.empty()) {
    if (ToolsRequired()) FAIL() << "LibreOffice (soffice) is not installed";
    GTEST_SKIP() << "LibreOffice (soffice) is not installed; skipping";
  }

  std::vector<DirectEntry> entries = ReadDirectCfg(std::string(CFG_DIR) + "/direct.cfg");
  ASSERT_GT(entries.size(), 300u);

  // One paragraph per command: @n@ text @ math @ (math left empty when the
  // equation would become a field).
  std::string doc = "\\begin{document}\n";
  for (size_t n = 0; n < entries.size(); n++) {
    const std::string& cmd = entries[n].command;
    doc += "@" + std::to_string(n) + "@\\" + cmd + "{}@";
    if (!MakesEquationField(cmd)) doc += "$\\" + cmd + "$";
    doc += "@\n\n";
  }
  doc += "\\end{document}\n";

  std::string dir = MakeTempDir("papyrine-direct-");
  ASSERT_FALSE(dir.empty());
  WriteFile(dir + "/doc.tex", doc);
  RunResult conv = RunProgram({PAPYRINE_BIN, "-P", CFG_DIR, "doc.tex"}, "", 120, dir);
  ASSERT_TRUE(conv.exited && conv.status == 0) << conv.err;
  EXPECT_EQ(conv.err.find("not found"), std::string::npos) << conv.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  ASSERT_EQ(CheckRtf(rtf), "");

  RunResult lo = RunProgram({soffice, "--headless", "-env:UserInstallation=file://" + dir + "/profile", "--convert-to",
                             "txt:Text", "--outdir", dir + "/out", dir + "/doc.rtf"},
                            "", 240, dir);
  ASSERT_TRUE(lo.exited && lo.status == 0) << lo.err;
  std::u32string text = FromUtf8(ReadFile(dir + "/out/doc.txt"));
  ASSERT_FALSE(text.empty()) << "LibreOffice wrote no text\n" << lo.out << lo.err;

  for (char32_t c : text)
    EXPECT_FALSE(c >= 0xE000 && c <= 0xF8FF) << "private-use character U+" << std::hex << uint32_t(c)
                                             << " (a symbol-font byte without its Unicode character)";

  // Split the text into the fields of each paragraph.
  std::map<size_t, std::pair<std::u32string, std::u32string>> seen;
  size_t pos = 0;
  while ((pos = text.find(U'@', pos)) != std::u32string::npos) {
    size_t num_end = text.find(U'@', pos + 1);
    size_t text_end = num_end == std::u32string::npos ? num_end : text.find(U'@', num_end + 1);
    size_t math_end = text_end == std::u32string::npos ? text_end : text.find(U'@', text_end + 1);
    if (math_end == std::u32string::npos) break;
    std::string num = ToUtf8(text.substr(pos + 1, num_end - pos - 1));
    seen[std::stoul(num)] = {text.substr(num_end + 1, text_end - num_end - 1),
                             text.substr(text_end + 1, math_end - text_end - 1)};
    pos = math_end + 1;
  }
  ASSERT_EQ(seen.size(), entries.size());

  size_t known_checked = 0;
  for (size_t n = 0; n < entries.size(); n++) {
    const DirectEntry& e = entries[n];
    std::string problem;
    std::u32string want = TrimBlanks(ExpectedText(e.value, &problem));
    EXPECT_EQ(problem, "") << "\\" << e.command;
    auto [in_text, in_math] = seen[n];
    // Text arrives as the value says (the math copy has the same characters).
    EXPECT_EQ(ToUtf8(TrimBlanks(in_text)), ToUtf8(want)) << "\\" << e.command << " in text";
    if (!MakesEquationField(e.command)) {
      EXPECT_EQ(ToUtf8(TrimBlanks(in_math)), ToUtf8(want)) << "\\" << e.command << " in math";
    }
    auto known = kKnownCharacters.find(e.command);
    if (known != kKnownCharacters.end()) {
      known_checked++;
      EXPECT_EQ(ToUtf8(TrimBlanks(in_text)), ToUtf8(std::u32string(1, known->second))) << "\\" << e.command;
    }
  }
  EXPECT_EQ(known_checked, kKnownCharacters.size()) << "a command of the known list is missing from direct.cfg";
  if (!HasFailure()) RemoveTree(dir);
}

}  // namespace
