#include "input/stack.h"

#include "base/diagnostics.h"
#include "base/globals.h"
#include "input/parser.h"

#include <vector>

int BraceLevel = 0;

namespace {

// Runaway nesting stops at 249 pairs rather than exhausting memory.
constexpr int kStackSlots = 500;
int stack[kStackSlots];
int top = 0;
// The brace levels that a \begin opened, innermost last: a '}' there closes no group.
std::vector<int> environment_levels;

}  // namespace

int StackPairs() { return top / 2; }

int BasicPush(int level, int depth) {
  if (top + 2 >= kStackSlots) diagnostics(0, "Nesting too deep.  papyrine bug, if file TeXs properly");
  stack[++top] = level;
  stack[++top] = depth;
  return top;
}

int BasicPop(int* level, int* depth) {
  if (top < 2) diagnostics(0, "Nesting problem.  papyrine bug, if file TeXs properly");
  *depth = stack[top--];
  *level = stack[top--];
  return top;
}

void InitializeStack() {
  top = 0;
  environment_levels.clear();
  BraceLevel = 0;
  RecursionLevel = 1;
  PushLevels();
  BraceLevel = 1;
}

void CleanStack() {
  if (g_verbosity_level >= 5) diagnostics(5, "Cleaning Stack");
  if (top < 4) return;
  // The top pair and the copies of it right below collapse into one, in place.
  int a_level = stack[top - 1], a_depth = stack[top];
  int t = top - 2;
  int b_level = stack[t - 1], b_depth = stack[t];
  t -= 2;
  // From (1,0) (1,1) (1,1), b walks down to (1,0), leaving (1,0) (1,1).
  while (b_level == a_level && b_depth == a_depth && t > 0) {
    b_level = stack[t - 1];
    b_depth = stack[t];
    t -= 2;
  }
  stack[t + 1] = b_level;
  stack[t + 2] = b_depth;
  t += 2;
  if (b_level != a_level || b_depth != a_depth) {
    stack[t + 1] = a_level;
    stack[t + 2] = a_depth;
    t += 2;
  }
  top = t;
}

void DropLevelsAbove(int level) {
  while (top >= 2 && stack[top - 1] > level) top -= 2;
}

void PushLevels() {
  if (g_verbosity_level >= 5) diagnostics(5, "PushLevels");
  CleanStack();
  BasicPush(RecursionLevel, BraceLevel);
}

void PushBrace() {
  // Stored before the increment, so PopBrace's decrement brings BraceLevel back to this depth.
  BasicPush(RecursionLevel, BraceLevel);
  BraceLevel++;
}

void MarkEnvironmentBrace() { environment_levels.push_back(BraceLevel); }

bool BraceClosesNoGroup() {
  return BraceLevel <= 1 || (!environment_levels.empty() && environment_levels.back() == BraceLevel);
}

int PopBrace() {
  if (g_verbosity_level >= 6) diagnostics(6, "Popping Brace Level");
  // A brace that closes no open group is dropped, as LaTeX drops it, and the run goes on.
  bool open = false;
  for (int t = top; t >= 2 && !open; t -= 2) open = stack[t] < BraceLevel - 1;
  if (!open) {
    diagnostics(1, "Unmatched '}' on line %d dropped", CurrentLineNumber());
    return RecursionLevel;
  }
  BraceLevel--;
  while (!environment_levels.empty() && environment_levels.back() > BraceLevel) environment_levels.pop_back();
  int result = RecursionLevel;
  int level, depth;
  BasicPop(&level, &depth);
  while (depth >= BraceLevel) {
    if (level < result) result = level;
    BasicPop(&level, &depth);
  }
  BasicPush(level, depth);
  BasicPush(result, BraceLevel);
  return result;
}
