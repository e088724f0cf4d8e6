#pragma once
// Acronyms and glossaries (acronym, glossaries, glossaries-extra, nomencl): the
// entries a document defines, their first and later uses, and the lists of terms
// read from the files makeindex made beside the document.

#include <optional>
#include <string>

// What a use of an entry prints; the flags below are added to it.
enum {
  GLS_AUTO = 1,    // \ac, \gls: the first-use form once, then the short one
  GLS_FULL = 2,    // \acf, \acrfull
  GLS_SHORT = 3,   // \acs, \acrshort
  GLS_LONG = 4,    // \acl, \acrlong
  GLS_TEXT = 5,    // \glstext, \glsentrytext
  GLS_NAME = 6,    // \glsname, \glsentryname
  GLS_DESC = 7,    // \glsdesc, \glsentrydesc
  GLS_SYMBOL = 8,  // \glssymbol, \glsentrysymbol
  GLS_FIRST = 9,   // \glsfirst, \glsentryfirst
  GLS_LINK = 10,   // \glslink{label}{text}
  GLS_DISP = 11,   // \glsdisp{label}{text}: the text, as a use
  GLS_FORM_MASK = 0xff,
  GLS_PLURAL = 0x100,
  GLS_CAPITAL = 0x200,  // the first letter upper case
  GLS_UPPER = 0x400,    // every letter upper case
  GLS_NO_MARK = 0x800,  // leaves the first-use flag alone (starred acronym commands)
  GLS_MARK = 0x1000,    // counts as the first use even where the form is not AUTO
};
void CmdGlossaryUse(int code);

// Codes of CmdGlossaryDefine.
enum {
  GLS_DEF_ACRO = 1,                // \acro{id}[short]{long}: an item of the acronym list as well
  GLS_DEF_ACRODEF = 13,            // \acrodef, \newacro: the same, never listed
  GLS_DEF_ACROPLURAL = 2,          // \acroplural, \newacroplural: {id}[short plural]{long plural}
  GLS_DEF_ENTRY = 3,               // \newglossaryentry{label}{keys}
  GLS_DEF_LONGENTRY = 4,           // \longnewglossaryentry{label}{keys}{description}
  GLS_DEF_ACRONYM = 5,             // \newacronym[keys]{label}{short}{long}
  GLS_DEF_ABBREVIATION = 6,        // \newabbreviation[keys]{label}{short}{long}
  GLS_DEF_GLOSSARY = 7,            // \newglossary[log]{type}{in}{out}{title}
  GLS_DEF_ACRONYM_STYLE = 8,       // \setacronymstyle{style}
  GLS_DEF_ABBREVIATION_STYLE = 9,  // \setabbreviationstyle[category]{style}
  GLS_DEF_INDEFINITE = 10,         // \acroindefinite{id}{short's article}{long's article}: dropped
  GLS_DEF_NOMENCLATURE = 11,       // \nomenclature[prefix]{symbol}{text}: makeindex's input only
  GLS_DEF_ACRONYMUSED = 12,        // \acronymused{id} in the .aux: nothing in the text
};
void CmdGlossaryDefine(int code);

// Codes of CmdGlossaryReset.
enum {
  GLS_RESET_ONE = 1,  // \acreset{ids}, \glsreset{label}
  GLS_UNSET_ONE = 2,  // \acused{ids}, \glsunset{label}
  GLS_RESET_ALL = 3,  // \acresetall, \glsresetall
  GLS_UNSET_ALL = 4,  // \glsunsetall
};
void CmdGlossaryReset(int code);

// Codes of CmdPrintGlossary.
enum {
  GLS_PRINT_ONE = 1,            // \printglossary[type=..,title=..]
  GLS_PRINT_ALL = 2,            // \printglossaries
  GLS_PRINT_ACRONYMS = 3,       // \printacronyms
  GLS_PRINT_ABBREVIATIONS = 4,  // \printabbreviations
  GLS_PRINT_NOMENCLATURE = 5,   // \printnomenclature[width]
  GLS_PRINT_SYMBOLS = 6,        // \printsymbols
};
void CmdPrintGlossary(int code);

// The acronym environment: the list of the acronyms it defines.
void CmdAcronymEnvironment(int code);

// A package of this family with its options, from \usepackage; false for any other.
bool SetGlossaryPackage(const std::string& package, const std::optional<std::string>& options);

void ResetAcronyms();  // for tests

// clang-format off
// The rows of these commands, in the preamble's table and in the body's.
#define GLOSSARY_COMMAND_ROWS \
    {"acro", CmdGlossaryDefine, GLS_DEF_ACRO}, \
    {"acrodef", CmdGlossaryDefine, GLS_DEF_ACRODEF}, \
    {"newacro", CmdGlossaryDefine, GLS_DEF_ACRODEF}, \
    {"acroplural", CmdGlossaryDefine, GLS_DEF_ACROPLURAL}, \
    {"acrodefplural", CmdGlossaryDefine, GLS_DEF_ACROPLURAL}, \
    {"newacroplural", CmdGlossaryDefine, GLS_DEF_ACROPLURAL}, \
    {"acroindefinite", CmdGlossaryDefine, GLS_DEF_INDEFINITE}, \
    {"acrodefindefinite", CmdGlossaryDefine, GLS_DEF_INDEFINITE}, \
    {"newacroindefinite", CmdGlossaryDefine, GLS_DEF_INDEFINITE}, \
    {"acronymused", CmdGlossaryDefine, GLS_DEF_ACRONYMUSED}, \
    {"newglossaryentry", CmdGlossaryDefine, GLS_DEF_ENTRY}, \
    {"provideglossaryentry", CmdGlossaryDefine, GLS_DEF_ENTRY}, \
    {"longnewglossaryentry", CmdGlossaryDefine, GLS_DEF_LONGENTRY}, \
    {"newacronym", CmdGlossaryDefine, GLS_DEF_ACRONYM}, \
    {"newabbreviation", CmdGlossaryDefine, GLS_DEF_ABBREVIATION}, \
    {"newglossary", CmdGlossaryDefine, GLS_DEF_GLOSSARY}, \
    {"newglossary*", CmdGlossaryDefine, GLS_DEF_GLOSSARY}, \
    {"setacronymstyle", CmdGlossaryDefine, GLS_DEF_ACRONYM_STYLE}, \
    {"setabbreviationstyle", CmdGlossaryDefine, GLS_DEF_ABBREVIATION_STYLE}, \
    {"nomenclature", CmdGlossaryDefine, GLS_DEF_NOMENCLATURE}, \
    {"ac", CmdGlossaryUse, GLS_AUTO}, \
    {"ac*", CmdGlossaryUse, GLS_AUTO | GLS_NO_MARK}, \
    {"Ac", CmdGlossaryUse, GLS_AUTO | GLS_CAPITAL}, \
    {"Ac*", CmdGlossaryUse, GLS_AUTO | GLS_CAPITAL | GLS_NO_MARK}, \
    {"acp", CmdGlossaryUse, GLS_AUTO | GLS_PLURAL}, \
    {"acp*", CmdGlossaryUse, GLS_AUTO | GLS_PLURAL | GLS_NO_MARK}, \
    {"Acp", CmdGlossaryUse, GLS_AUTO | GLS_PLURAL | GLS_CAPITAL}, \
    {"Acp*", CmdGlossaryUse, GLS_AUTO | GLS_PLURAL | GLS_CAPITAL | GLS_NO_MARK}, \
    {"acf", CmdGlossaryUse, GLS_FULL | GLS_MARK}, \
    {"acf*", CmdGlossaryUse, GLS_FULL}, \
    {"Acf", CmdGlossaryUse, GLS_FULL | GLS_CAPITAL | GLS_MARK}, \
    {"Acf*", CmdGlossaryUse, GLS_FULL | GLS_CAPITAL}, \
    {"acfp", CmdGlossaryUse, GLS_FULL | GLS_PLURAL | GLS_MARK}, \
    {"acfp*", CmdGlossaryUse, GLS_FULL | GLS_PLURAL}, \
    {"Acfp", CmdGlossaryUse, GLS_FULL | GLS_PLURAL | GLS_CAPITAL | GLS_MARK}, \
    {"Acfp*", CmdGlossaryUse, GLS_FULL | GLS_PLURAL | GLS_CAPITAL}, \
    {"acs", CmdGlossaryUse, GLS_SHORT}, \
    {"acs*", CmdGlossaryUse, GLS_SHORT}, \
    {"acsp", CmdGlossaryUse, GLS_SHORT | GLS_PLURAL}, \
    {"acsp*", CmdGlossaryUse, GLS_SHORT | GLS_PLURAL}, \
    {"acl", CmdGlossaryUse, GLS_LONG}, \
    {"acl*", CmdGlossaryUse, GLS_LONG}, \
    {"Acl", CmdGlossaryUse, GLS_LONG | GLS_CAPITAL}, \
    {"Acl*", CmdGlossaryUse, GLS_LONG | GLS_CAPITAL}, \
    {"aclp", CmdGlossaryUse, GLS_LONG | GLS_PLURAL}, \
    {"aclp*", CmdGlossaryUse, GLS_LONG | GLS_PLURAL}, \
    {"Aclp", CmdGlossaryUse, GLS_LONG | GLS_PLURAL | GLS_CAPITAL}, \
    {"Aclp*", CmdGlossaryUse, GLS_LONG | GLS_PLURAL | GLS_CAPITAL}, \
    {"gls", CmdGlossaryUse, GLS_AUTO}, \
    {"Gls", CmdGlossaryUse, GLS_AUTO | GLS_CAPITAL}, \
    {"GLS", CmdGlossaryUse, GLS_AUTO | GLS_UPPER}, \
    {"glspl", CmdGlossaryUse, GLS_AUTO | GLS_PLURAL}, \
    {"Glspl", CmdGlossaryUse, GLS_AUTO | GLS_PLURAL | GLS_CAPITAL}, \
    {"GLSpl", CmdGlossaryUse, GLS_AUTO | GLS_PLURAL | GLS_UPPER}, \
    {"glstext", CmdGlossaryUse, GLS_TEXT}, \
    {"Glstext", CmdGlossaryUse, GLS_TEXT | GLS_CAPITAL}, \
    {"glsplural", CmdGlossaryUse, GLS_TEXT | GLS_PLURAL}, \
    {"Glsplural", CmdGlossaryUse, GLS_TEXT | GLS_PLURAL | GLS_CAPITAL}, \
    {"glsname", CmdGlossaryUse, GLS_NAME}, \
    {"Glsname", CmdGlossaryUse, GLS_NAME | GLS_CAPITAL}, \
    {"glsdesc", CmdGlossaryUse, GLS_DESC}, \
    {"Glsdesc", CmdGlossaryUse, GLS_DESC | GLS_CAPITAL}, \
    {"glssymbol", CmdGlossaryUse, GLS_SYMBOL}, \
    {"glsfirst", CmdGlossaryUse, GLS_FIRST}, \
    {"Glsfirst", CmdGlossaryUse, GLS_FIRST | GLS_CAPITAL}, \
    {"glslink", CmdGlossaryUse, GLS_LINK}, \
    {"glsdisp", CmdGlossaryUse, GLS_DISP | GLS_MARK}, \
    {"glsentrytext", CmdGlossaryUse, GLS_TEXT}, \
    {"Glsentrytext", CmdGlossaryUse, GLS_TEXT | GLS_CAPITAL}, \
    {"glsentryplural", CmdGlossaryUse, GLS_TEXT | GLS_PLURAL}, \
    {"Glsentryplural", CmdGlossaryUse, GLS_TEXT | GLS_PLURAL | GLS_CAPITAL}, \
    {"glsentryname", CmdGlossaryUse, GLS_NAME}, \
    {"Glsentryname", CmdGlossaryUse, GLS_NAME | GLS_CAPITAL}, \
    {"glsentrydesc", CmdGlossaryUse, GLS_DESC}, \
    {"Glsentrydesc", CmdGlossaryUse, GLS_DESC | GLS_CAPITAL}, \
    {"glsentrysymbol", CmdGlossaryUse, GLS_SYMBOL}, \
    {"glsentryfirst", CmdGlossaryUse, GLS_FIRST}, \
    {"Glsentryfirst", CmdGlossaryUse, GLS_FIRST | GLS_CAPITAL}, \
    {"glsentryshort", CmdGlossaryUse, GLS_SHORT}, \
    {"glsentrylong", CmdGlossaryUse, GLS_LONG}, \
    {"acrshort", CmdGlossaryUse, GLS_SHORT}, \
    {"Acrshort", CmdGlossaryUse, GLS_SHORT | GLS_CAPITAL}, \
    {"ACRshort", CmdGlossaryUse, GLS_SHORT | GLS_UPPER}, \
    {"acrshortpl", CmdGlossaryUse, GLS_SHORT | GLS_PLURAL}, \
    {"acrlong", CmdGlossaryUse, GLS_LONG}, \
    {"Acrlong", CmdGlossaryUse, GLS_LONG | GLS_CAPITAL}, \
    {"ACRlong", CmdGlossaryUse, GLS_LONG | GLS_UPPER}, \
    {"acrlongpl", CmdGlossaryUse, GLS_LONG | GLS_PLURAL}, \
    {"Acrlongpl", CmdGlossaryUse, GLS_LONG | GLS_PLURAL | GLS_CAPITAL}, \
    {"acrfull", CmdGlossaryUse, GLS_FULL}, \
    {"Acrfull", CmdGlossaryUse, GLS_FULL | GLS_CAPITAL}, \
    {"acrfullpl", CmdGlossaryUse, GLS_FULL | GLS_PLURAL}, \
    {"Acrfullpl", CmdGlossaryUse, GLS_FULL | GLS_PLURAL | GLS_CAPITAL}, \
    {"glsxtrshort", CmdGlossaryUse, GLS_SHORT}, \
    {"Glsxtrshort", CmdGlossaryUse, GLS_SHORT | GLS_CAPITAL}, \
    {"glsxtrshortpl", CmdGlossaryUse, GLS_SHORT | GLS_PLURAL}, \
    {"glsxtrlong", CmdGlossaryUse, GLS_LONG}, \
    {"Glsxtrlong", CmdGlossaryUse, GLS_LONG | GLS_CAPITAL}, \
    {"glsxtrlongpl", CmdGlossaryUse, GLS_LONG | GLS_PLURAL}, \
    {"glsxtrfull", CmdGlossaryUse, GLS_FULL}, \
    {"Glsxtrfull", CmdGlossaryUse, GLS_FULL | GLS_CAPITAL}, \
    {"glsxtrfullpl", CmdGlossaryUse, GLS_FULL | GLS_PLURAL}, \
    {"acused", CmdGlossaryReset, GLS_UNSET_ONE}, \
    {"acreset", CmdGlossaryReset, GLS_RESET_ONE}, \
    {"acresetall", CmdGlossaryReset, GLS_RESET_ALL}, \
    {"acuseall", CmdGlossaryReset, GLS_UNSET_ALL}, \
    {"glsreset", CmdGlossaryReset, GLS_RESET_ONE}, \
    {"glsunset", CmdGlossaryReset, GLS_UNSET_ONE}, \
    {"glslocalreset", CmdGlossaryReset, GLS_RESET_ONE}, \
    {"glslocalunset", CmdGlossaryReset, GLS_UNSET_ONE}, \
    {"glsresetall", CmdGlossaryReset, GLS_RESET_ALL}, \
    {"glsunsetall", CmdGlossaryReset, GLS_UNSET_ALL}, \
    {"printglossary", CmdPrintGlossary, GLS_PRINT_ONE}, \
    {"printglossaries", CmdPrintGlossary, GLS_PRINT_ALL}, \
    {"printacronyms", CmdPrintGlossary, GLS_PRINT_ACRONYMS}, \
    {"printabbreviations", CmdPrintGlossary, GLS_PRINT_ABBREVIATIONS}, \
    {"printsymbols", CmdPrintGlossary, GLS_PRINT_SYMBOLS}, \
    {"printnomenclature", CmdPrintGlossary, GLS_PRINT_NOMENCLATURE},
// clang-format on
