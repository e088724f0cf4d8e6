// Quotations of csquotes. The marks of each style are those the package declares for
// it (csquotes.def); the style follows the document's main language unless an option
// names one. Nested quotations alternate between the outer and the inner marks.

#include "text/quotes.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/escape.h"
#include "base/output.h"
#include "base/util.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/languages.h"

namespace {

struct QuoteStyle {
  const char* name;  // the style, or a language name that stands for it
  char32_t outer_open, outer_close, inner_open, inner_close;
  bool spaced;  // French: a no-break space inside the guillemets
};

constexpr char32_t kLdq = U'\u201C', kRdq = U'\u201D', kLsq = U'\u2018', kRsq = U'\u2019';
constexpr char32_t kBdq = U'\u201E', kBsq = U'\u201A', kLgu = U'\u00AB', kRgu = U'\u00BB';
constexpr char32_t kLsgu = U'\u2039', kRsgu = U'\u203A';

// csquotes' default variant of each language, under the names babel gives them.
const QuoteStyle kStyles[] = {
    {"american", kLdq, kRdq, kLsq, kRsq, false},       {"english", kLdq, kRdq, kLsq, kRsq, false},
    {"USenglish", kLdq, kRdq, kLsq, kRsq, false},      {"canadian", kLdq, kRdq, kLsq, kRsq, false},
    {"british", kLsq, kRsq, kLdq, kRdq, false},        {"UKenglish", kLsq, kRsq, kLdq, kRdq, false},
    {"australian", kLsq, kRsq, kLdq, kRdq, false},     {"newzealand", kLsq, kRsq, kLdq, kRdq, false},
    {"german", kBdq, kLdq, kBsq, kLsq, false},         {"ngerman", kBdq, kLdq, kBsq, kLsq, false},
    {"austrian", kBdq, kLdq, kBsq, kLsq, false},       {"naustrian", kBdq, kLdq, kBsq, kLsq, false},
    {"swiss", kLgu, kRgu, kLsgu, kRsgu, false},        {"swissgerman", kLgu, kRgu, kLsgu, kRsgu, false},
    {"nswissgerman", kLgu, kRgu, kLsgu, kRsgu, false}, {"french", kLgu, kRgu, kLdq, kRdq, true},
    {"francais", kLgu, kRgu, kLdq, kRdq, true},        {"frenchb", kLgu, kRgu, kLdq, kRdq, true},
    {"spanish", kLgu, kRgu, kLdq, kRdq, false},        {"mexican", kLdq, kRdq, kLsq, kRsq, false},
    {"italian", kLgu, kRgu, kLdq, kRdq, false},        {"portuguese", kLgu, kRgu, kLdq, kRdq, false},
    {"portuges", kLgu, kRgu, kLdq, kRdq, false},       {"brazilian", kLdq, kRdq, kLsq, kRsq, false},
    {"brazil", kLdq, kRdq, kLsq, kRsq, false},         {"dutch", kBdq, kRdq, kBsq, kRsq, false},
    {"polish", kBdq, kRdq, kLgu, kRgu, false},         {"czech", kBdq, kLdq, kBsq, kLsq, false},
    {"russian", kLgu, kRgu, kBdq, kLdq, false},
};

// The style of each RTF language code, for the main language.
struct LanguageStyle {
  int lang;
  const char* style;
};
const LanguageStyle kLanguageStyles[] = {
    {1033, "american"}, {4105, "american"},   {2057, "british"},     {3081, "british"}, {5129, "british"},
    {1031, "german"},   {3079, "austrian"},   {2055, "swissgerman"}, {1036, "french"},  {3082, "spanish"},
    {1040, "italian"},  {2070, "portuguese"}, {1046, "brazilian"},   {1043, "dutch"},   {1045, "polish"},
    {1029, "czech"},    {1049, "russian"},
};

std::optional<std::string> chosen_style;                    // style= of the options
std::vector<std::pair<std::string, std::string>> variants;  // german=guillemets and the like
int depth = 0;                                              // quotations open

const QuoteStyle* StyleNamed(const std::string& name) {
  for (const QuoteStyle& s : kStyles)
    if (name == s.name) return &s;
  return nullptr;
}

// A language's variant: german=guillemets, english=british, french=quotes...
const QuoteStyle* VariantOf(const std::string& language, const QuoteStyle* plain) {
  static const QuoteStyle kGermanGuillemets = {"german/guillemets", kRgu, kLgu, kRsgu, kLsgu, false};
  static const QuoteStyle kItalianQuotes = {"italian/quotes", kLdq, kRdq, kLsq, kRsq, false};
  for (const auto& [lang, variant] : variants) {
    if (lang != language) continue;
    if (const QuoteStyle* s = StyleNamed(variant)) return s;  // english=british, german=swiss
    if (variant == "guillemets" && (language == "german" || language == "austrian")) return &kGermanGuillemets;
    if (variant == "quotes" && language == "italian") return &kItalianQuotes;
  }
  return plain;
}

const QuoteStyle& CurrentStyle() {
  if (chosen_style)
    if (const QuoteStyle* s = StyleNamed(*chosen_style)) return *VariantOf(*chosen_style, s);
  int lang = MainLanguageCode();
  for (const LanguageStyle& l : kLanguageStyles)
    if (l.lang == lang) {
      const QuoteStyle* s = StyleNamed(l.style);
      std::string base = l.style;
      if (base == "american" || base == "british") base = "english";
      return *VariantOf(base, s);
    }
  return kStyles[0];
}

void WriteMark(char32_t c) { fprintRTF("%s", UnicodeCharRtf(c).c_str()); }

// One quotation: the marks of its depth around the converted text.
void Quote(const std::string& text, const QuoteStyle& style, bool inner_first) {
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  bool inner = ((depth + (inner_first ? 1 : 0)) % 2) == 1;
  WriteMark(inner ? style.inner_open : style.outer_open);
  if (style.spaced && !inner) fprintRTF("\\~");
  depth++;
  ConvertString("{" + text + "}");
  depth--;
  if (style.spaced && !inner) fprintRTF("\\~");
  WriteMark(inner ? style.inner_close : style.outer_close);
}

// A citation after a quotation, as csquotes' \mkcitation prints it: a space and the
// citation in parentheses.
void Citation(const std::optional<std::string>& cite) {
  if (!cite || cite->empty()) return;
  ConvertString(" (" + *cite + ")");
}

// csquotes sets a block quotation of more than three lines apart; three lines of a
// page of text hold about 240 characters.
constexpr size_t kBlockThreshold = 240;

}  // namespace

void CmdQuotation(int code) {
  switch (code) {
    case QUOTE_ENQUOTE:
    case QUOTE_ENQUOTE_INNER: {
      std::string text = getBraceParam();
      UpdateLineNumber(text);
      Quote(text, CurrentStyle(), code == QUOTE_ENQUOTE_INNER);
      break;
    }
    case QUOTE_TEXTQUOTE:
    case QUOTE_BLOCKQUOTE:
    case QUOTE_FOREIGN_BLOCK:
    case QUOTE_FOREIGN: {
      const QuoteStyle* style = &CurrentStyle();
      if (code == QUOTE_FOREIGN || code == QUOTE_FOREIGN_BLOCK) {
        std::string lang = getBraceParam();
        if (const QuoteStyle* s = StyleNamed(lang)) style = s;
      }
      std::optional<std::string> cite, punct;
      if (code != QUOTE_FOREIGN) {
        cite = getBracketParam();
        punct = getBracketParam();
      }
      std::string text = getBraceParam();
      UpdateLineNumber(text);
      if ((code == QUOTE_BLOCKQUOTE || code == QUOTE_FOREIGN_BLOCK) && text.size() > kBlockThreshold) {
        // The citation ends the block, inside it.
        std::string cited = cite && !cite->empty() ? " (" + *cite + ")" : "";
        ConvertString("\\begin{quote}" + text + (punct ? *punct : "") + cited + "\\end{quote}");
        break;
      }
      Quote(text + (punct ? *punct : ""), *style, false);
      Citation(cite);
      break;
    }
    default: break;
  }
}

void CmdDisplayQuote(int code) {
  if (code & ON) {
    // [cite][punct]: the citation comes at the end in LaTeX; here it is dropped
    // with the options, which carry no text of the quotation.
    getBracketParam();
    getBracketParam();
    ConvertString("\\begin{quote}");
  } else {
    ConvertString("\\end{quote}");
  }
}

void SetQuoteOptions(const std::optional<std::string>& options) {
  if (!options) return;
  for (const std::string& piece : SplitAt(*options, ',')) {
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    std::string key = piece.substr(0, eq), value = piece.substr(eq + 1);
    if (key == "style")
      chosen_style = value;
    else if (key != "autostyle" && key != "strict" && key != "babel" && key != "csdisplay" && key != "threshold" &&
             key != "thresholdtype" && key != "autopunct" && key != "parthreshold" && key != "splitcomp" &&
             key != "maxlevel" && key != "debug" && key != "version")
      variants.emplace_back(key, value);
  }
}

void ResetQuotes() {
  chosen_style.reset();
  variants.clear();
  depth = 0;
}
