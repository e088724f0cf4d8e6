#pragma once
// Lists and their items, quotations and verse.

#include <optional>
#include <string>
#include <string_view>

void CmdList(int code);
void CmdItem(int code);
// Codes of CmdQuote.
enum {
  QUOTE = 1,
  QUOTATION = 2,
};
void CmdQuote(int code);
void CmdVerse(int code);

// Codes of CmdList and CmdItem.
enum {
  LIST_ITEMIZE = 3,
  LIST_ENUMERATE = 4,
  LIST_DESCRIPTION = 5,
  LIST_LIST = 6,
  // Lists whose items run on in the paragraph (paralist's inparaenum, enumitem's
  // starred forms): the kind above plus this.
  LIST_INLINE = 8,
};

// The roman numeral of n in lower case ("xlix" for 49); empty for n < 1.
std::string roman_item(int n);
// The label of the item at an enumerate depth with counter n, such as "(d)".
std::string EnumerateLabel(int depth, int n);
// The key of a \label that follows in the current input, if one does (only blanks
// between), without consuming anything.
std::optional<std::string> PeekLabel();
// The key of the first \label in the text of the item that follows, if any.
std::optional<std::string> PeekItemLabel();

// Writes the header's list table and list override table: one list for each list
// environment of the body (a header table written when the output is closed).
void WriteListTables(void (*emit)(std::string_view text));
// Whether the paragraph written last was a list item, whose list properties the next
// paragraph must end with \pard; asking forgets it.
bool TakeListParagraphReset();

void ResetLists();  // for tests
