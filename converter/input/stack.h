#pragma once
// Pairs of (conversion level, brace depth), so that a closing brace ends exactly the
// conversion levels its group started.

extern int BraceLevel;

void InitializeStack();
int BasicPush(int level, int depth);
int BasicPop(int* level, int* depth);
void PushLevels();
void CleanStack();
void PushBrace();
// Forgets the pairs of conversion levels above level, which have ended: left on the
// stack they would pile up with every converted string and overflow it.
void DropLevelsAbove(int level);
int PopBrace();
// Number of pairs on the stack (for tests).
int StackPairs();
