// Reader of the .cfg files. Every file has the same line format:
//   key,value.
// with the key before the first comma and the value up to the last period.
// Each slot is sorted once after reading, so look-ups are binary searches and
// iteration order equals the positions that SearchRtfIndex reports.

#include "config/cfg.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/diagnostics.h"
#include "base/globals.h"

namespace {

ConfigInfoT configinfo[CONFIG_SIZE] = {
    {"direct.cfg", {}, 0, false},
    {"fonts.cfg", {}, 0, false},
    {"ignore.cfg", {}, 0, false},
    {"english.cfg", {}, 0, false},
};

// Name of the file being read, for ParseError.
std::string g_cfg_filename;

// A language selected before the configuration was read (option -i) waits
// here, so that english.cfg cannot overwrite it.
bool g_cfg_read = false;
unsigned cfg_generation = 0;
std::optional<std::string> g_pending_language;

bool ValidSlot(int WhichCfg) { return WhichCfg >= 0 && WhichCfg < CONFIG_SIZE; }

bool KeyLess(const ConfigEntryT& entry, std::string_view key) { return std::string_view(entry.TexCommand) < key; }

// Reads one language file into the language slot.
void ReadLanguageFile(const std::string& filename) {
  std::string saved = g_cfg_filename;
  g_cfg_filename = filename;
  FILE* f = open_cfg(filename.c_str());
  ConfigInfoT& slot = configinfo[CONFIG_LANGUAGE];
  slot.config_info_size = read_cfg(f, slot.config_info, slot.remove_leading_backslash);
  std::fclose(f);
  g_cfg_filename = saved;
}

// Tries every ';'-separated directory of list in turn.
FILE* TryPathList(const char* list, const char* name) {
  std::string_view rest(list);
  while (true) {
    std::size_t semi = rest.find(';');
    std::string dir(rest.substr(0, semi));
    if (FILE* f = try_path(dir.c_str(), name)) return f;
    if (semi == std::string_view::npos) return nullptr;
    rest.remove_prefix(semi + 1);
  }
}

}  // namespace

namespace {

// Both fatal printers: the prefix, the message and a line feed, then exit status 1.
[[noreturn]] void FailWith(const std::string& prefix, const char* fmt, va_list ap) {
  std::fputs(prefix.c_str(), stderr);
  std::vfprintf(stderr, fmt, ap);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  EndRun(1);
}

}  // namespace

void ParseError(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  FailWith(progname + ": " + g_cfg_filename + ": ", fmt, ap);
}

void Fatal(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  FailWith(progname + ": Fatal error: ", fmt, ap);
}

std::optional<std::string> ReadUptoMatch(FILE* infile, const char* scanchars) {
  // A read that fails sets no end of file; without the error test the caller would
  // ask for the next line for ever.
  if (std::feof(infile) || std::ferror(infile)) return std::nullopt;
  std::string buffer;
  try {
    int c;
    while ((c = std::getc(infile)) != EOF) {
      if (c == '\r') c = '\n';
      // strchr also finds the terminator, so a NUL byte always stops.
      if (c == 0 || std::strchr(scanchars, c) != nullptr) {
        std::ungetc(c, infile);
        break;
      }
      buffer.push_back(static_cast<char>(c));
    }
  } catch (const std::bad_alloc&) {
    Fatal("Cannot allocate memory for input buffer\n");
  }
  if (std::ferror(infile)) return std::nullopt;
  return buffer;
}

int cfg_compare(const ConfigEntryT& el1, const ConfigEntryT& el2) {
  // char_traits<char> compares as unsigned char, which is strcmp's order.
  int r = el1.TexCommand.compare(el2.TexCommand);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::size_t read_cfg(FILE* cfgfile, std::vector<ConfigEntryT>& pointer_array, bool do_remove_backslash) {
  pointer_array.clear();
  while (std::optional<std::string> line = ReadUptoMatch(cfgfile, "\n")) {
    std::getc(cfgfile);  // the line end that stopped the read

    std::size_t start = 0;
    while (start < line->size() && std::isspace(static_cast<unsigned char>((*line)[start]))) ++start;
    std::string_view text = std::string_view(*line).substr(start);
    if (text.empty() || text.front() == '#') continue;

    std::size_t period = text.rfind('.');
    if (period == std::string_view::npos)
      ParseError("Bad config file, missing final period\nBad line is \"%.*s\"", static_cast<int>(text.size()),
                 text.data());
    text = text.substr(0, period);

    if (do_remove_backslash) {
      if (text.empty() || text.front() != '\\')
        ParseError("Bad config file, missing '\\' before the key\nBad line is \"%.*s\"", static_cast<int>(text.size()),
                   text.data());
      text.remove_prefix(1);
    }

    std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
      ParseError("Bad config file, missing ',' between elements\nBad line is\"%.*s\"", static_cast<int>(text.size()),
                 text.data());

    try {
      pointer_array.push_back({std::string(text.substr(0, comma)), std::string(text.substr(comma + 1))});
    } catch (const std::bad_alloc&) {
      Fatal("Cannot allocate memory for config entry\n");
    }
  }
  std::sort(pointer_array.begin(), pointer_array.end(),
            [](const ConfigEntryT& a, const ConfigEntryT& b) { return cfg_compare(a, b) < 0; });
  return pointer_array.size();
}

FILE* try_path(const char* path, const char* file) {
  if (path == nullptr || file == nullptr) return nullptr;
  diagnostics(4, "trying path=<%s> file=<%s>", path, file);
  std::string both;
  try {
    both = path;
    if (both.empty() || both.back() != '/') both += '/';
    both += file;
  } catch (const std::bad_alloc&) {
    diagnostics(0, "Could not allocate memory for both strings.");
  }
  struct stat st;
  if (stat(both.c_str(), &st) != 0) return nullptr;
  // A directory or a device of that name is no configuration file; the search goes on.
  if (!S_ISREG(st.st_mode)) {
    diagnostics(1, "<%s> is not a regular file; it is not read", both.c_str());
    return nullptr;
  }
  return std::fopen(both.c_str(), "rb");
}

FILE* find_cfg(const char* name) {
  if (g_config_path) {
    if (FILE* f = try_path(g_config_path->c_str(), name)) return f;
  }
  if (const char* env = std::getenv("RTFPATH")) {
    if (FILE* f = TryPathList(env, name)) return f;
  }
  return TryPathList(CFGDIR, name);
}

FILE* open_cfg(const char* name) {
  if (FILE* f = find_cfg(name)) return f;
  const char* env = std::getenv("RTFPATH");

  diagnostics(1, "Cannot open the papyrine .cfg files");
  diagnostics(1, "Locate the directory containing the .cfg files and");
  diagnostics(1, "   (1) define the environment variable RTFPATH, *or*");
  diagnostics(1, "   (2) use command line path option \"-P /path/to/cfg/file\", *or*");
  diagnostics(1, "   (3) recompile papyrine with CFGDIR defined properly");
  diagnostics(1, "Current RTFPATH: %s", env != nullptr ? env : "(null)");
  diagnostics(1, "Current  CFGDIR: %s", CFGDIR);
  diagnostics(0, " Giving up.  Have a nice day.");
  return nullptr;  // not reached: a level-0 diagnostic ends the run
}

void ReadCfg() {
  for (ConfigInfoT& slot : configinfo) {
    g_cfg_filename = slot.filename;
    FILE* f = open_cfg(slot.filename.c_str());
    slot.config_info_size = read_cfg(f, slot.config_info, slot.remove_leading_backslash);
    std::fclose(f);
  }
  g_cfg_read = true;
  cfg_generation++;
  if (g_pending_language) {
    std::string lang = *g_pending_language;
    g_pending_language.reset();
    ReadLanguage(lang.c_str());
  }
}

unsigned CfgGeneration() { return cfg_generation; }

void ReadLanguage(const char* lang) {
  std::string filename;
  try {
    filename = std::string(lang) + ".cfg";
  } catch (const std::bad_alloc&) {
    diagnostics(0, "Could not allocate memory for language filename.");
  }
  if (!g_cfg_read) {
    g_pending_language = lang;
    return;
  }
  ReadLanguageFile(filename);
}

const ConfigEntryT* search_rtf(std::string_view theTexCommand, int WhichCfg) {
  if (!ValidSlot(WhichCfg)) return nullptr;
  const std::vector<ConfigEntryT>& v = configinfo[WhichCfg].config_info;
  auto it = std::lower_bound(v.begin(), v.end(), theTexCommand, KeyLess);
  if (it == v.end() || it->TexCommand != theTexCommand) return nullptr;
  return &*it;
}

std::optional<std::string> SearchRtfCmd(std::string_view theTexCommand, int WhichCfg) {
  const ConfigEntryT* e = search_rtf(theTexCommand, WhichCfg);
  if (e == nullptr) return std::nullopt;
  return e->RtfCommand;
}

int SearchRtfIndex(std::string_view theTexCommand, int WhichCfg) {
  const ConfigEntryT* e = search_rtf(theTexCommand, WhichCfg);
  if (e == nullptr) return 0;
  return static_cast<int>(e - configinfo[WhichCfg].config_info.data());
}

const ConfigEntryT* CfgStartIterate(int) { return nullptr; }

const ConfigEntryT* CfgNext(int WhichCfg, const ConfigEntryT* last) {
  if (!ValidSlot(WhichCfg)) return nullptr;
  const std::vector<ConfigEntryT>& v = configinfo[WhichCfg].config_info;
  if (v.empty()) return nullptr;
  if (last == nullptr) return v.data();
  std::size_t next = static_cast<std::size_t>(last - v.data()) + 1;
  return next < v.size() ? v.data() + next : nullptr;
}

void ResetCfg() {
  for (ConfigInfoT& slot : configinfo) {
    slot.config_info.clear();
    slot.config_info_size = 0;
  }
  g_cfg_filename.clear();
  g_cfg_read = false;
  cfg_generation++;
  g_pending_language.reset();
}
