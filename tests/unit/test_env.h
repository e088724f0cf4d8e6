#pragma once
// In-process set-up for unit tests: fresh reader, brace stack and font state, with the
// RTF going to a memory buffer.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "defs/counters.h"
#include "defs/lengths.h"
#include "driver/globals.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "input/stack.h"
#include "text/fonts.h"

struct RtfCapture {
  char* data = nullptr;
  size_t size = 0;
  RtfCapture() {
    ResetGlobals();
    ResetParser();
    ResetConvert();
    ResetFonts();
    ResetCounters();
    ResetLengths();
    RegisterDefaultLengthsAndCounters();
    InitializeDocumentFont(3, 20, 13, 1);
    fRtf = open_memstream(&data, &size);
    InitializeStack();
    PushTrackLineNumber(true);
  }
  ~RtfCapture() {
    if (fRtf) fclose(fRtf);
    fRtf = nullptr;
    free(data);
    ResetParser();
  }
  std::string Text() {
    fflush(fRtf);
    return std::string(data, size);
  }
};
