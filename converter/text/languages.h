#pragma once
// The languages of babel and polyglossia: which one is the document's main
// language, and the switches in the text that change the terms, \today and the
// RTF language of what follows.

#include <string>

// A language papyrine knows, under one of the names babel or polyglossia give it.
struct BabelLanguage {
  const char* name;  // the option or polyglossia name
  const char* cfg;   // the language file of its terms, without ".cfg"
  int lang;          // the Windows language code written as \lang
};
const BabelLanguage* FindLanguage(const std::string& name);

// A language option of the class or of a package such as ngerman: it becomes the
// main language at once, and counts among babel's options when babel is loaded.
void NoteLanguageOption(const std::string& name);
// babel's option list: the main language is the one main= names, else the last
// language of the class options followed by these.
void SetBabelOptions(const std::string& options);
// Makes a language the main one: its babel mode, terms and \lang.
bool SetMainLanguage(const std::string& name);
// The RTF language code of the document's main language.
int MainLanguageCode();
void ResetLanguages();

// \selectlanguage{lang} (polyglossia: also \selectlanguage[options]{lang}).
void CmdSelectLanguage(int code);
// \foreignlanguage[options]{lang}{text}: only the RTF language of the text changes.
void CmdForeignLanguage(int code);
// otherlanguage (code 0) changes terms, date and language; otherlanguage* (code 1)
// only the language.
void CmdOtherLanguage(int code);
// polyglossia's \setmainlanguage and \setdefaultlanguage ([options]{lang}).
void CmdSetMainLanguage(int code);
// polyglossia's \setotherlanguage(s): the languages are only declared.
void CmdSetOtherLanguage(int code);
// \figurename, \contentsname and the other term commands (code: which term).
void CmdLanguageTerm(int code);
