// The named-integer table behind counters and lengths: a name matches the first entry,
// in creation order, that contains it.

#include <gtest/gtest.h>

#include "defs/named_table.h"

namespace {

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
    if (c.value < 0)
      EXPECT_EQ(v, nullptr) << c.name;
    else
      ASSERT_NE(v, nullptr) << c.name;
    if (v) EXPECT_EQ(*v, c.value) << c.name;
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
