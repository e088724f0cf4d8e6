// babel's and polyglossia's languages. The main language sets the babel mode (the
// German shorthands, French abbreviations, Cyrillic letters), the terms the
// converter writes itself and the language of the RTF styles; the switches in the
// text change the terms and \today with the \lang of what follows, or only the \lang.

#include "text/languages.h"

#include <iterator>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "base/util.h"
#include "config/cfg.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"

namespace {

const BabelLanguage kLanguages[] = {
    {"english", "english", 1033},         {"american", "english", 1033},
    {"USenglish", "english", 1033},       {"canadian", "english", 4105},
    {"british", "british", 2057},         {"UKenglish", "british", 2057},
    {"australian", "australian", 3081},   {"newzealand", "australian", 5129},
    {"german", "german", 1031},           {"ngerman", "german", 1031},
    {"austrian", "austrian", 3079},       {"naustrian", "austrian", 3079},
    {"swissgerman", "swissgerman", 2055}, {"nswissgerman", "swissgerman", 2055},
    {"french", "french", 1036},           {"francais", "french", 1036},
    {"frenchb", "french", 1036},          {"spanish", "spanish", 3082},
    {"italian", "italian", 1040},         {"portuges", "portuges", 2070},
    {"portuguese", "portuges", 2070},     {"brazil", "brazil", 1046},
    {"brazilian", "brazil", 1046},        {"dutch", "dutch", 1043},
    {"polish", "polish", 1045},           {"czech", "czech", 1029},
    {"russian", "russian", 1049},
};

enum class Mode { None, German, French, Russian };

Mode ModeOf(const BabelLanguage& l) {
  std::string cfg = l.cfg;
  if (cfg == "german" || cfg == "austrian" || cfg == "swissgerman") return Mode::German;
  if (cfg == "french") return Mode::French;
  if (cfg == "russian") return Mode::Russian;
  return Mode::None;
}

// The main language and the one in force in the text.
const BabelLanguage* main_language = nullptr;
const BabelLanguage* current_language = nullptr;
// The language options of the class and of language packages, in order.
std::vector<std::string> class_languages;
// What each open otherlanguage environment replaced.
struct Saved {
  const BabelLanguage* language;
  bool terms;
};
std::vector<Saved> saved_languages;
// The Cyrillic letters of the terms need the Russian table even in a text that
// only switches to Russian; it is pushed once.
bool russian_table = false;
bool german_table = false;
bool french_table = false;

void SetMode(Mode mode) {
  GermanMode = mode == Mode::German;
  FrenchMode = mode == Mode::French;
  RussianMode = mode == Mode::Russian;
  if (GermanMode && !german_table) {
    german_table = true;
    PushEnvironment(GERMAN_MODE);
  }
  if (FrenchMode && !french_table) {
    french_table = true;
    PushEnvironment(FRENCH_MODE);
  }
  if (RussianMode && !russian_table) {
    russian_table = true;
    PushEnvironment(RUSSIAN_MODE);
  }
}

const BabelLanguage& Current() {
  static const BabelLanguage english = kLanguages[0];
  return current_language ? *current_language : main_language ? *main_language : english;
}

void WriteLang(int lang) { fprintRTF("\\lang%d ", lang); }

// polyglossia names a language's variety by an option: variant=british, variant=austrian.
std::string WithVariant(const std::string& name, const std::optional<std::string>& options) {
  if (!options) return name;
  std::string variant;
  for (const std::string& o : SplitAt(*strdup_noblanks(*options), ','))
    if (o.rfind("variant=", 0) == 0) variant = o.substr(8);
  if (variant.empty()) return name;
  if (name == "english") {
    if (variant == "british" || variant == "uk") return "british";
    if (variant == "australian") return "australian";
    if (variant == "newzealand") return "newzealand";
    if (variant == "canadian") return "canadian";
    return "english";
  }
  if (name == "german") {
    if (variant == "austrian") return "austrian";
    if (variant == "swiss") return "swissgerman";
  }
  if (name == "portuguese" && (variant == "brazilian" || variant == "brazil")) return "brazilian";
  return name;
}

// Switches the language in force, with its shorthands (babel's extras); terms and
// date only when asked.
void Switch(const BabelLanguage* to, bool terms) {
  if (!to) return;
  bool lang_changed = to->lang != Current().lang;
  if (terms && std::string(to->cfg) != Current().cfg) {
    // The Cyrillic letters of the terms need the Russian table.
    if (ModeOf(*to) == Mode::Russian && !russian_table) {
      russian_table = true;
      PushEnvironment(RUSSIAN_MODE);
    }
    ReadLanguage(to->cfg);
  }
  SetMode(ModeOf(*to));
  current_language = to;
  if (lang_changed) WriteLang(to->lang);
}

const BabelLanguage* LanguageArgument(const std::optional<std::string>& options) {
  std::string name = *strdup_noblanks(getBraceParam());
  const BabelLanguage* l = FindLanguage(WithVariant(name, options));
  if (!l) diagnostics(1, "Language <%s> is not known; the text keeps its language", name.c_str());
  return l;
}

}  // namespace

const BabelLanguage* FindLanguage(const std::string& name) {
  for (const BabelLanguage& l : kLanguages)
    if (name == l.name) return &l;
  return nullptr;
}

bool SetMainLanguage(const std::string& name) {
  const BabelLanguage* l = FindLanguage(name);
  if (!l) return false;
  bool terms = !main_language || std::string(main_language->cfg) != l->cfg;
  main_language = l;
  current_language = l;
  SetMode(ModeOf(*l));
  if (terms) ReadLanguage(l->cfg);
  return true;
}

int MainLanguageCode() { return main_language ? main_language->lang : 1033; }

void NoteLanguageOption(const std::string& name) {
  class_languages.push_back(name);
  SetMainLanguage(name);
}

void SetBabelOptions(const std::string& options) {
  std::optional<std::string> main;
  std::optional<std::string> last;
  for (const std::string& c : class_languages) last = c;
  for (const std::string& o : SplitAt(options, ',')) {
    if (o.empty()) continue;
    if (o.rfind("main=", 0) == 0) {
      main = o.substr(5);
      if (!FindLanguage(*main)) diagnostics(1, "babel's main language <%s> is not known", main->c_str());
      continue;
    }
    if (o.find('=') != std::string::npos) continue;  // shorthands=off, provide=* ...
    if (FindLanguage(o)) {
      last = o;
      continue;
    }
    static const char* const flags[] = {
        "activeacute", "activegrave", "KeepShorthandsActive", "noconfigs", "showlanguages", "silent", "base", "nocase"};
    bool flag = false;
    for (const char* f : flags) flag = flag || o == f;
    if (!flag) diagnostics(1, "babel option <%s> is no language papyrine knows; ignored", o.c_str());
  }
  if (main && SetMainLanguage(*main)) return;
  if (last) SetMainLanguage(*last);
}

void ResetLanguages() {
  main_language = current_language = nullptr;
  class_languages.clear();
  saved_languages.clear();
  russian_table = german_table = french_table = false;
}

void CmdSelectLanguage(int) {
  std::optional<std::string> options = getBracketParam();
  const BabelLanguage* l = LanguageArgument(options);
  if (!l) return;
  // In the preamble the selected language is the one the document starts in.
  if (g_processing_preamble) {
    SetMainLanguage(l->name);
    return;
  }
  Switch(l, true);
}

void CmdForeignLanguage(int) {
  std::optional<std::string> options = getBracketParam();
  const BabelLanguage* l = LanguageArgument(options);
  std::string text = getBraceParam();
  if (!l || l->lang == Current().lang) {
    ConvertString(text);
    return;
  }
  // The paragraph starts outside the group, so its properties stay when it closes.
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  fprintRTF("{");
  WriteLang(l->lang);
  // The text has the shorthands of its language, the terms of the one around it.
  const BabelLanguage* around = &Current();
  SetMode(ModeOf(*l));
  ConvertString(text);
  SetMode(ModeOf(*around));
  fprintRTF("}");
}

void CmdOtherLanguage(int code) {
  bool terms = (code & ~ON) == 0;
  if (code & ON) {
    std::optional<std::string> options = getBracketParam();
    const BabelLanguage* l = LanguageArgument(options);
    saved_languages.push_back({&Current(), terms});
    Switch(l, terms);
    return;
  }
  if (saved_languages.empty()) return;
  Saved s = saved_languages.back();
  saved_languages.pop_back();
  Switch(s.language, s.terms);
}

void CmdSetMainLanguage(int) {
  std::optional<std::string> options = getBracketParam();
  std::string name = *strdup_noblanks(getBraceParam());
  if (!SetMainLanguage(WithVariant(name, options)))
    diagnostics(1, "Language <%s> is not known; the terms stay English", name.c_str());
}

namespace {
// The commands that print a term of the language, and its key in the language files.
const char* const kTermKeys[] = {"PARTNAME",     "CHAPTERNAME", "FIGURENAME",   "TABLENAME",      "ABSTRACTNAME",
                                 "REFNAME",      "BIBNAME",     "CONTENTSNAME", "LISTFIGURENAME", "LISTTABLENAME",
                                 "APPENDIXNAME", "INDEXNAME",   "GLOSSARYNAME", "PAGENAME",       "SEENAME",
                                 "ALSONAME",     "PROOFNAME",   "CCNAME",       "ENCLNAME",       "HEADTONAME"};
}  // namespace

void CmdLanguageTerm(int code) {
  if (code < 0 || static_cast<size_t>(code) >= std::size(kTermKeys)) return;
  if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
  std::string key = kTermKeys[code];
  // The letter labels carry their colon in the files; the command prints the word alone.
  std::optional<std::string> term = SearchRtfCmd(key, CONFIG_LANGUAGE);
  if (HasChapters())
    if (std::optional<std::string> book = SearchRtfCmd("BOOK" + key, CONFIG_LANGUAGE)) term = book;
  if (!term) return;
  if ((key == "CCNAME" || key == "ENCLNAME") && !term->empty() && term->back() == ':') term->pop_back();
  ConvertString(*term);
}

void CmdSetOtherLanguage(int) {
  getBracketParam();
  getBraceParam();
}
