#pragma once
// lipsum's and blindtext's filler paragraphs: text in LaTeX's output, so text here.

// Codes of CmdFiller.
enum {
  FILLER_LIPSUM = 1,          // \lipsum[from-to]: paragraphs, each ended
  FILLER_LIPSUM_STAR = 2,     // \lipsum*[from-to]: the last paragraph left open
  FILLER_BLINDTEXT = 3,       // \blindtext[n]: the paragraph's text n times, in one paragraph
  FILLER_BLINDTEXT_LONG = 4,  // \Blindtext[paragraphs][n]
};
void CmdFiller(int code);

// clang-format off
#define FILLER_COMMAND_ROWS \
    {"lipsum", CmdFiller, FILLER_LIPSUM}, \
    {"lipsum*", CmdFiller, FILLER_LIPSUM_STAR}, \
    {"blindtext", CmdFiller, FILLER_BLINDTEXT}, \
    {"Blindtext", CmdFiller, FILLER_BLINDTEXT_LONG},
// clang-format on
