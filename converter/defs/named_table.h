#pragma once
// A table of named integers, the store behind the lengths.

#include <string>
#include <unordered_map>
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
  void Clear();

 private:
  void Add(const std::string& name, int value);
  // The substring rule without a scan of the entries: an automaton of every
  // substring of every name, each state knowing the first entry that contains it, so
  // a look-up costs the length of the name whatever the size of the table.
  struct State {
    int len = 0;
    int link = -1;
    int first = 0;   // the earliest entry containing the state's substrings
    int edges = -1;  // head of the state's list in edges_
  };
  struct Edge {
    int target;
    int next;
    unsigned char c;
  };
  int Next(int state, unsigned char c) const;
  void SetNext(int state, unsigned char c, int target);
  int NewState(int len, int link, int first);
  int Extend(int last, unsigned char c, int entry);

  struct Entry {
    std::string name;
    int value;
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> exact_;
  std::vector<State> states_;
  std::vector<Edge> edges_;
  int root_next_[256];  // the root has many edges: kept dense
};
