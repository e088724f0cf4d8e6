#pragma once
// Finding where a group of LaTeX text ends, for the readers that look at text already
// in memory instead of reading it from the input.

#include <cstddef>
#include <string>
#include <string_view>

struct GroupScan {
  char open = '{';
  char close = '}';
  // A '%' ends the scan unfinished, escaped or not: the caller leaves text with
  // comments to a reader that drops them.
  bool stop_at_percent = false;
  // A brace right after \left or \right is a delimiter of a formula, not a group.
  bool left_right_delimiters = false;
};

// The index of the delimiter that closes a group whose text starts at `from` (its
// opening delimiter is before it), or npos when the text ends first. A backslash
// makes the character after it text, so "\}" closes nothing and "\\}" does.
size_t GroupCloseFrom(std::string_view text, size_t from, const GroupScan& how = {});

// The same for the group that opens at text[open].
inline size_t GroupClose(std::string_view text, size_t open, const GroupScan& how = {}) {
  return GroupCloseFrom(text, open + 1, how);
}

// The index of the ']' that ends an optional argument whose text starts at `from`: the
// first one outside braces (brackets do not nest, as LaTeX reads them), or npos when
// the text ends first. A backslash escapes as above; stop_at_percent as in GroupScan.
size_t OptionalCloseFrom(std::string_view text, size_t from, bool stop_at_percent = false);
