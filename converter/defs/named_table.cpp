#include "defs/named_table.h"

#include <algorithm>

// A name is matched by the first entry, in creation order, that contains it. Entries
// are only added when no entry contains the name, so an entry of exactly that name is
// always that first entry: the hash look-up answers most calls, and the automaton
// answers the rest.

void NamedIntegerTable::Clear() {
  entries_.clear();
  exact_.clear();
  states_.clear();
  edges_.clear();
}

int NamedIntegerTable::NewState(int len, int link, int first) {
  states_.push_back(State{len, link, first, -1});
  return static_cast<int>(states_.size()) - 1;
}

int NamedIntegerTable::Next(int state, unsigned char c) const {
  if (state == 0) return root_next_[c];
  for (int e = states_[state].edges; e != -1; e = edges_[e].next)
    if (edges_[e].c == c) return edges_[e].target;
  return -1;
}

void NamedIntegerTable::SetNext(int state, unsigned char c, int target) {
  if (state == 0) {
    root_next_[c] = target;
    return;
  }
  for (int e = states_[state].edges; e != -1; e = edges_[e].next)
    if (edges_[e].c == c) {
      edges_[e].target = target;
      return;
    }
  edges_.push_back(Edge{target, states_[state].edges, c});
  states_[state].edges = static_cast<int>(edges_.size()) - 1;
}

// One step of the generalised suffix automaton: the state of last's text followed
// by c. A state made for text seen before keeps that text's first entry; a clone
// contains the texts of the state it was split from, and the current entry comes
// after all of those, so it inherits their first entry too.
int NamedIntegerTable::Extend(int last, unsigned char c, int entry) {
  auto clone_of = [&](int p, int q) {
    int clone = NewState(states_[p].len + 1, states_[q].link, states_[q].first);
    for (int e = states_[q].edges; e != -1; e = edges_[e].next) SetNext(clone, edges_[e].c, edges_[e].target);
    for (; p != -1 && Next(p, c) == q; p = states_[p].link) SetNext(p, c, clone);
    states_[q].link = clone;
    return clone;
  };
  int q = Next(last, c);
  if (q != -1) {
    if (states_[q].len == states_[last].len + 1) return q;
    return clone_of(last, q);
  }
  int cur = NewState(states_[last].len + 1, 0, entry);
  int p = last;
  for (; p != -1 && Next(p, c) == -1; p = states_[p].link) SetNext(p, c, cur);
  if (p != -1) {
    q = Next(p, c);
    states_[cur].link = states_[p].len + 1 == states_[q].len ? q : clone_of(p, q);
  }
  return cur;
}

void NamedIntegerTable::Add(const std::string& name, int value) {
  int entry = static_cast<int>(entries_.size());
  entries_.push_back({name, value});
  exact_.emplace(name, entry);
  if (states_.empty()) {
    std::fill(std::begin(root_next_), std::end(root_next_), -1);
    NewState(0, -1, 0);
  }
  int last = 0;
  for (unsigned char c : name) last = Extend(last, c, entry);
}

int* NamedIntegerTable::Find(const std::string& name) {
  auto hit = exact_.find(name);
  if (hit != exact_.end()) return &entries_[hit->second].value;
  if (entries_.empty()) return nullptr;
  int s = 0;
  for (unsigned char c : name) {
    s = Next(s, c);
    if (s == -1) return nullptr;
  }
  return &entries_[states_[s].first].value;
}

void NamedIntegerTable::Set(const std::string& name, int value) {
  if (int* v = Find(name))
    *v = value;
  else
    Add(name, value);
}

void NamedIntegerTable::Increment(const std::string& name) {
  if (int* v = Find(name))
    ++*v;
  else
    Add(name, 1);
}
