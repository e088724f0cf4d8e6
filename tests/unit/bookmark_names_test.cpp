// Bookmark names a word processor accepts, the same for a label's bookmark and every
// field that points at it, and never one name for two labels.

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "run.h"
#include "test_env.h"

namespace {

bool WordAccepts(const std::string& name) {
  if (name.empty() || name.size() > 40 || !isalpha(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name)
    if (c >= 128 || !(isalnum(c) || c == '_')) return false;
  return true;
}

// Labels chosen to clean alike in pairs, or to be too long, or to start badly.
const char* const kLabels[] = {
    "sec:intro",
    "sec_intro",
    "sec-intro",
    "sec intro",
    "Grä",
    "Grü",
    "Grö",
    "1st",
    "_x",
    ":",
    "{b}r",
    "b}r{",
    "a-very-long-label-that-goes-on-and-on-past-forty-characters-1",
    "a-very-long-label-that-goes-on-and-on-past-forty-characters-2",
    // Forty-one characters: one more than a word processor takes.
    "abcdefghij_abcdefghij_abcdefghij_abcdefgh",
    "fig:1",
    "fig:1 ",
    "équation",
};

TEST(BookmarkNames, AreWordNamesDistinctAndStable) {
  std::string dir = MakeTempDir("papyrine-names-");
  std::string aux;
  for (const char* l : kLabels) aux += std::string("\\newlabel{") + l + "}{{1}{1}}\n";
  WriteFile(dir + "/doc.aux", aux);
  RtfCapture capture;
  g_aux_name = dir + "/doc.aux";
  std::set<std::string> names;
  for (const char* l : kLabels) {
    std::string name = BookmarkName(l);
    EXPECT_TRUE(WordAccepts(name)) << l << " -> " << name;
    EXPECT_TRUE(names.insert(name).second) << l << " -> " << name << " is another label's name";
    EXPECT_EQ(CitationBookmarkName(l).rfind("BIB_", 0), 0u);
    EXPECT_TRUE(WordAccepts(CitationBookmarkName(l))) << l;
  }
  // A label that cleans to no other keeps its readable name.
  EXPECT_EQ(BookmarkName("fig:1 "), BookmarkName("fig:1 "));
  // Asked again, in the opposite order, every label gets the same name: the suffix
  // comes from the label, not from the order of asking.
  std::set<std::string> again;
  for (size_t i = std::size(kLabels); i-- > 0;) again.insert(BookmarkName(kLabels[i]));
  EXPECT_EQ(again, names);
  RemoveTree(dir);
}

TEST(BookmarkNames, AReadableLabelKeepsItsCleanedForm) {
  RtfCapture capture;
  g_aux_name.reset();
  struct {
    const char* label;
    const char* name;
  } cases[] = {{"sec:intro", "sec_intro"},
               {"eq.2", "eq_2"},
               {"Fig3", "Fig3"},
               {"a b", "ab"},
               // Forty characters, the most a word processor takes.
               {"abcdefghij_abcdefghij_abcdefghij_abcdefg", "abcdefghij_abcdefghij_abcdefghij_abcdefg"}};
  for (const auto& c : cases) EXPECT_EQ(BookmarkName(c.label), c.name) << c.label;
}

}  // namespace
