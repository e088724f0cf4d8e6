#include "refs/xref.h"

#include <unordered_set>

#include "driver/main.h"
#include "driver/util.h"

namespace {
// Every name a document uses is kept, so duplicates are recognised however many labels it has.
std::unordered_set<std::string> bookmarks;
}  // namespace

void ResetBookmarks() { bookmarks.clear(); }

bool ExistsBookmark(const std::string& name) { return bookmarks.count(name) != 0; }

void RecordBookmark(const std::string& name) { bookmarks.insert(name); }

void InsertBookmark(const std::optional<std::string>& name, const std::string& text) {
  if (!name) {
    fprintRTF("%s", text.c_str());
    return;
  }
  std::string clean = *strdup_nobadchars(name);
  if (ExistsBookmark(clean)) {
    diagnostics(3, "bookmark %s already exists", clean.c_str());
    fprintRTF("%s", text.c_str());
    return;
  }
  diagnostics(3, "bookmark %s being inserted around <%s>", clean.c_str(), text.c_str());
  RecordBookmark(clean);
  fprintRTF("{\\*\\bkmkstart %s}%s{\\*\\bkmkend %s}", clean.c_str(), text.c_str(), clean.c_str());
}
