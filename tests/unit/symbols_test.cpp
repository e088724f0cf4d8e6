// The Zapf Dingbats table against the text of a LaTeX run that prints every code
// 33 to 254 as "N:symbol" on a line of its own (fixtures/symbols/dingbats.*).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "text/symbols.h"

namespace {

// The first character of UTF-8 text; 0 for none.
char32_t FirstChar(const std::string& s) {
  if (s.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(s[0]);
  int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  char32_t u = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  for (int i = 1; i <= extra && i < static_cast<int>(s.size()); i++) u = (u << 6) | (s[i] & 0x3F);
  return u;
}

TEST(Dingbats, EveryCodeGivesTheCharacterLatexPrints) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/symbols/dingbats.latex.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int checked = 0, printed = 0;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    char* end = nullptr;
    long code = strtol(line.c_str(), &end, 10);
    if (end != line.c_str() + colon) continue;
    char32_t latex = FirstChar(line.substr(colon + 1));
    EXPECT_EQ(static_cast<unsigned long>(DingbatChar(code)), static_cast<unsigned long>(latex)) << "code " << code;
    checked++;
    if (latex) printed++;
  }
  // Every code of the run was read back; LaTeX's font has 187 of them.
  EXPECT_EQ(checked, 222);
  EXPECT_EQ(printed, 187);
}

TEST(Dingbats, CodesOutsideTheFontHaveNoCharacter) {
  for (long code : {-1L, 0L, 31L, 256L, 100000L}) EXPECT_EQ(DingbatChar(code), 0u) << code;
}

}  // namespace
