#pragma once
// The configuration files: finding them, reading them into sorted tables,
// and looking entries up. What the entries mean is up to the module that asks.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buildconfig.h"

// The four slots, addressed by WhichCfg.
enum : int {
  CONFIG_DIRECT = 0,    // direct.cfg: \command -> fixed RTF
  CONFIG_FONT = 1,      // fonts.cfg: font class -> RTF font name
  CONFIG_IGNORE = 2,    // ignore.cfg: \command -> kind of arguments to skip
  CONFIG_LANGUAGE = 3,  // english.cfg or the selected language: term -> text
  CONFIG_SIZE = 4
};

// Built-in directories, separated by ';': the installed cfg directory first,
// then the source tree's cfg/, so a fresh build needs no RTFPATH.
inline constexpr const char* CFGDIR = PAPYRINE_CFGDIR;

// One line of a configuration file: the key before the first comma and the
// value after it, up to the line's last period.
struct ConfigEntryT {
  std::string TexCommand;
  std::string RtfCommand;
};

struct ConfigInfoT {
  std::string filename;
  std::vector<ConfigEntryT> config_info;  // sorted by TexCommand once read
  std::size_t config_info_size = 0;
  bool remove_leading_backslash = false;
};

// Reads direct.cfg, fonts.cfg, ignore.cfg and english.cfg, in that order.
// A language asked for before this (option -i) is read right after, so its
// terms replace the English ones.
void ReadCfg();
// Changes whenever the configuration is read or cleared, so that what was worked out
// from it can be known to be stale.
unsigned CfgGeneration();

// Finds a configuration file through -P, RTFPATH and CFGDIR and opens it for
// reading; ends the program with the help text when it is nowhere.
FILE* open_cfg(const char* name);
// The same search for a file the program can do without: null when it is nowhere.
FILE* find_cfg(const char* name);

// Opens path/file, or gives null.
FILE* try_path(const char* path, const char* file);

// Reads every entry of an open file into pointer_array (replacing what it held)
// and sorts it; gives the number of entries.
std::size_t read_cfg(FILE* cfgfile, std::vector<ConfigEntryT>& pointer_array, bool do_remove_backslash);

// strcmp order of the keys.
int cfg_compare(const ConfigEntryT& el1, const ConfigEntryT& el2);

// Binary search for the entry whose key is exactly theTexCommand; null if absent.
const ConfigEntryT* search_rtf(std::string_view theTexCommand, int WhichCfg);

// The value of the key, or none (a copy: the slot may be read anew meanwhile).
std::optional<std::string> SearchRtfCmd(std::string_view theTexCommand, int WhichCfg);

// The key's position in the sorted slot; 0 when absent (as for the first entry).
int SearchRtfIndex(std::string_view theTexCommand, int WhichCfg);

// Iteration in sorted key order: start with CfgStartIterate, then CfgNext
// until it gives null.
const ConfigEntryT* CfgStartIterate(int WhichCfg);
const ConfigEntryT* CfgNext(int WhichCfg, const ConfigEntryT* last);

// Replaces the language terms with those of lang.cfg.
void ReadLanguage(const char* lang);

// Fatal errors of the reader: the message on standard error, exit status 1.
[[noreturn]] void ParseError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Reads up to (not including) the first character of scanchars, a NUL byte or
// the end of the file, and puts the stop character back; CR counts as LF.
// None when the stream is already at its end.
std::optional<std::string> ReadUptoMatch(FILE* infile, const char* scanchars);

// Empties all slots and forgets a pending language (for tests).
void ResetCfg();
