#pragma once
// A table of named integers, the store behind the counters and the lengths.

#include <string>
#include <vector>

class NamedIntegerTable {
public:
  // Entries are kept in creation order and never removed; a name matches the first
  // entry that contains it, so "sec" finds "section". Gives null when none does.
  int* Find(const std::string& name);
  // Sets the matching entry, or adds one.
  void Set(const std::string& name, int value);
  // Adds one to the matching entry, or adds one with the value 1.
  void Increment(const std::string& name);
  void Clear() { entries_.clear(); }

private:
  struct Entry {
    std::string name;
    int value;
  };
  std::vector<Entry> entries_;
};
