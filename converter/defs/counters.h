#pragma once
// Named counters: section numbers, equations, figures, user counters.

#include <string>

void setCounter(const std::string& name, int value);
void incrementCounter(const std::string& name);
int getCounter(const std::string& name);
// \newcounter, \setcounter, \addtocounter and \value.
// Codes of CmdCounter.
enum {
  COUNTER_NEW = 1,
  COUNTER_SET = 2,
  COUNTER_ADD = 3,
  COUNTER_VALUE = 4,
};
void CmdCounter(int code);
// The standard counters every run starts with.
void RegisterDefaultCounters();
void ResetCounters();  // for tests
