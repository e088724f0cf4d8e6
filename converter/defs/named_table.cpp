#include "defs/named_table.h"

int* NamedIntegerTable::Find(const std::string& name) {
  for (Entry& e : entries_)
    if (e.name.find(name) != std::string::npos) return &e.value;
  return nullptr;
}

void NamedIntegerTable::Set(const std::string& name, int value) {
  if (int* v = Find(name))
    *v = value;
  else
    entries_.push_back({name, value});
}

void NamedIntegerTable::Increment(const std::string& name) {
  if (int* v = Find(name))
    ++*v;
  else
    entries_.push_back({name, 1});
}
