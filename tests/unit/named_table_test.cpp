// The named-integer table behind counters and lengths: a name matches the first entry,
// in creation order, that contains it.

#include "defs/named_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The rule as written: a scan of the entries in creation order.
class ScanTable {
 public:
  int* Find(const std::string& name) {
    for (auto& e : entries_)
      if (e.first.find(name) != std::string::npos) return &e.second;
    return nullptr;
  }
  void Set(const std::string& name, int value) {
    if (int* v = Find(name))
      *v = value;
    else
      entries_.emplace_back(name, value);
  }
  void Increment(const std::string& name) {
    if (int* v = Find(name))
      ++*v;
    else
      entries_.emplace_back(name, 1);
  }

 private:
  std::vector<std::pair<std::string, int>> entries_;
};

TEST(NamedTable, ContainmentInCreationOrder) {
  NamedIntegerTable t;
  EXPECT_EQ(t.Find("x"), nullptr);
  t.Set("pagewidth", 12280);
  t.Set("textwidth", 6900);
  t.Set("section", 3);
  t.Set("subsection", 4);
  t.Set("footnote", 7);
  struct {
    const char* name;
    int value;
  } cases[] = {
      {"width", 12280},                  // the first entry containing it
      {"textwidth", 6900}, {"sec", 3},   // "section" comes before "subsection"
      {"subsec", 4},       {"note", 7},  // \newcounter{note} reaches footnote
      {"", 12280},                       // the empty name is in every entry
      {"t", 12280},
  };
  for (const auto& c : cases) {
    int* v = t.Find(c.name);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(*v, c.value) << c.name;
  }
  EXPECT_EQ(t.Find("widths"), nullptr);
  EXPECT_EQ(t.Find("sectio n"), nullptr);
  t.Set("note", 0);
  EXPECT_EQ(*t.Find("footnote"), 0);
  t.Increment("chapter");
  EXPECT_EQ(*t.Find("chapter"), 1);
  t.Clear();
  EXPECT_EQ(t.Find("sec"), nullptr);
}

// Random names over a small alphabet share many substrings: every answer must be the
// scan's, whatever the order of creation.
TEST(NamedTable, AgreesWithAScanOfTheEntries) {
  for (unsigned seed = 1; seed <= 20; seed++) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> len(0, 7), letter(0, 2), op(0, 2);
    NamedIntegerTable fast;
    ScanTable slow;
    for (int i = 0; i < 400; i++) {
      std::string name;
      for (int n = len(rng); n > 0; n--) name.push_back("abc"[letter(rng)]);
      switch (op(rng)) {
        case 0:
          fast.Set(name, i);
          slow.Set(name, i);
          break;
        case 1:
          fast.Increment(name);
          slow.Increment(name);
          break;
        default: {
          int* f = fast.Find(name);
          int* s = slow.Find(name);
          ASSERT_EQ(f == nullptr, s == nullptr) << "seed " << seed << " name " << name;
          if (f) {
            ASSERT_EQ(*f, *s) << "seed " << seed << " name " << name;
          }
        }
      }
    }
  }
}

struct Lookup {
  const char* name;
  int value;  // -1: no entry matches
};

TEST(NamedIntegerTable, NameMatchesFirstEntryContainingIt) {
  NamedIntegerTable t;
  t.Set("pagewidth", 1);
  t.Set("textwidth", 2);
  t.Set("section", 3);
  t.Set("subsection", 4);
  const Lookup cases[] = {
      {"pagewidth", 1}, {"textwidth", 2}, {"width", 1},     {"section", 3}, {"sec", 3},
      {"subsec", 4},    {"ion", 3},       {"sections", -1}, {"xwidth", -1}, {"", 1},
  };
  for (const Lookup& c : cases) {
    const int* v = t.Find(c.name);
    if (c.value < 0) {
      EXPECT_EQ(v, nullptr) << c.name;
    } else {
      ASSERT_NE(v, nullptr) << c.name;
    }
    if (v) {
      EXPECT_EQ(*v, c.value) << c.name;
    }
  }
}

TEST(NamedIntegerTable, SetAndIncrementChangeTheMatchingEntryOrAddOne) {
  NamedIntegerTable t;
  t.Set("section", 3);
  t.Set("sec", 7);  // changes "section", adds nothing
  EXPECT_EQ(*t.Find("section"), 7);
  t.Increment("ction");
  EXPECT_EQ(*t.Find("section"), 8);
  t.Increment("figure");  // new, starts at 1
  EXPECT_EQ(*t.Find("figure"), 1);
  t.Set("subsection", 2);  // contains "section" but is a new name: added after it
  EXPECT_EQ(*t.Find("subsection"), 2);
  EXPECT_EQ(*t.Find("section"), 8);
  t.Clear();
  EXPECT_EQ(t.Find("section"), nullptr);
}

}  // namespace
