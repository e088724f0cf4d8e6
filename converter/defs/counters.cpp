#include "defs/counters.h"

#include <cstdio>
#include <vector>

namespace {

struct Counter {
  std::string name;
  int number;
};
// Entries are kept in creation order and never removed; a name matches the first
// entry that contains it, so "sec" finds "section".
std::vector<Counter> Counters;

int existsCounter(const std::string& name) {
  for (size_t i = 0; i < Counters.size(); i++)
    if (Counters[i].name.find(name) != std::string::npos) return static_cast<int>(i);
  return -1;
}

}  // namespace

void ResetCounters() { Counters.clear(); }

void setCounter(const std::string& name, int value) {
  int i = existsCounter(name);
  if (i < 0)
    Counters.push_back({name, value});
  else
    Counters[i].number = value;
}

void incrementCounter(const std::string& name) {
  int i = existsCounter(name);
  if (i < 0)
    Counters.push_back({name, 1});
  else
    Counters[i].number++;
}

int getCounter(const std::string& name) {
  int i = existsCounter(name);
  if (i < 0) {
    fprintf(stderr, "No counter of type <%s>", name.c_str());
    return 0;
  }
  return Counters[i].number;
}
