#include "input/stack.h"

#include "base/diagnostics.h"
#include "base/globals.h"

int BraceLevel = 0;

namespace {

// Runaway nesting stops at 249 pairs rather than exhausting memory.
constexpr int kStackSlots = 500;
int stack[kStackSlots];
int top = 0;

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
  BraceLevel = 0;
  RecursionLevel = 1;
  PushLevels();
  BraceLevel = 1;
}

void CleanStack() {
  if (g_verbosity_level >= 5) diagnostics(5, "Cleaning Stack");
  if (top < 4) return;
  int a_level, a_depth, b_level, b_depth;
  BasicPop(&a_level, &a_depth);
  BasicPop(&b_level, &b_depth);
  while (b_level == a_level && b_depth == a_depth && top > 0) BasicPop(&b_level, &b_depth);
  BasicPush(b_level, b_depth);
  if (b_level != a_level || b_depth != a_depth) BasicPush(a_level, a_depth);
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
  BasicPush(RecursionLevel, BraceLevel);
  BraceLevel++;
}

int PopBrace() {
  if (g_verbosity_level >= 6) diagnostics(6, "Popping Brace Level");
  BraceLevel--;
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
