#pragma once
// Named counters: section numbers, equations, figures, user counters.

#include <string>

void setCounter(const std::string& name, int value);
void incrementCounter(const std::string& name);
int getCounter(const std::string& name);
void ResetCounters();  // for tests
