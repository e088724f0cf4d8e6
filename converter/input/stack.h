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
// Marks the brace just pushed as an environment's (its \begin).
void MarkEnvironmentBrace();
// Whether a '}' here would close no group of the document's own: nothing is open,
// or the innermost brace is an environment's, which only its \end closes.
bool BraceClosesNoGroup();
// Number of pairs on the stack (for tests).
int StackPairs();
