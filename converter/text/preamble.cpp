#include "text/preamble.h"

#include <cstdio>

#include "config/cfg.h"
#include "driver/globals.h"
#include "driver/main.h"
#include "engine/commands.h"
#include "input/parser.h"
#include "text/fonts.h"

void WriteRtfHeaderOpening() {
  diagnostics(4, "Writing header for RTF file");
  fprintRTF("{\\rtf1\\ansi\\fs%d\\deff%d\\deflang1024\n", DefaultFontSize(), DefaultFontFamily());
  if (fRtf != stderr) MarkRtfDocumentOpened();
}

void WriteRtfHeader() { WriteRtfHeaderOpening(); }

void setPackageInputenc(const std::string& option) {
  static const char* const known[] = {"applemac", "cp437",  "cp437de", "cp850",  "cp852",  "cp865",
                                      "decmulti", "cp1250", "cp1252",  "latin1", "latin2", "latin3",
                                      "latin4",   "latin5", "latin9",  "next",   "cp1251", "cp855",
                                      "cp866",    "maccyr", "macukr",  "koi8-r", "koi8-u"};
  if (option == "ansinew") {
    g_encoding = "cp1252";
    return;
  }
  for (const char* k : known) {
    if (option == k) {
      g_encoding = option;
      return;
    }
  }
  if (option == "1250") {
    g_fcharset = 238;
    g_encoding = "raw";
    return;
  }
  if (option == "oem") {
    g_fcharset = 255;
    g_encoding = "raw";
    return;
  }
  if (option.rfind("chs", 0) == 0) {
    int n;
    char extra;
    if (sscanf(option.c_str(), "chs%d%c", &n, &extra) == 1 && n >= 0 && n <= 255) {
      g_fcharset = n;
      g_encoding = "raw";
    }
    return;
  }
  diagnostics(1, "\n Input Encoding <%s> not supported", option.c_str());
}

bool setPackageBabelMode(const std::string& option) {
  if (option == "german" || option == "ngerman") {
    GermanMode = true;
    PushEnvironment(GERMAN_MODE);
  } else if (option == "french") {
    FrenchMode = true;
    PushEnvironment(FRENCH_MODE);
  } else if (option == "russian") {
    RussianMode = true;
    PushEnvironment(RUSSIAN_MODE);
  } else {
    return false;
  }
  return true;
}

void setPackageBabelTerms(const std::string& option) {
  if (option == "german" || option == "ngerman")
    ReadLanguage("german");
  else if (option == "french")
    ReadLanguage("french");
  else if (option == "russian")
    ReadLanguage("russian");
}

void setPackageBabel(const std::string& option) {
  if (setPackageBabelMode(option)) setPackageBabelTerms(option);
}

void CmdPreambleBeginEnd(int) {
  std::string name = getBraceParam();
  if (name != "document") diagnostics(0, "\\begin{%s} found before \\begin{document}.  Giving up.  Sorry", name.c_str());
  CallParamFunc(name, ON);
}

void CmdThePage(int) {
  diagnostics(4, "CmdThePage");
  fprintRTF("\\chpgn ");
}

void CmdHyphenation(int) { getBraceParam(); }
