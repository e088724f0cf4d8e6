#pragma once
// In-process set-up for unit tests: fresh reader, brace stack and font state, with the
// RTF going to a memory buffer.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/globals.h"
#include "base/output.h"
#include "defs/counters.h"
#include "defs/lengths.h"
#include "driver/main.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "input/stack.h"
#include "refs/xref.h"
#include "text/encode.h"
#include "text/fonts.h"
#include "text/paragraphs.h"
#include "text/preamble.h"
#include "text/sections.h"

struct RtfCapture {
  char* data = nullptr;
  size_t size = 0;
  RtfCapture() {
    ResetAllModules();
    InitializeLatexLengths();
    InitializeDocumentFont(3, 20, 13, 1);
    fRtf = open_memstream(&data, &size);
    InitializeStack();
    PushTrackLineNumber(true);
  }
  ~RtfCapture() {
    if (fRtf) {
      FlushRtfOutput();
      fclose(fRtf);
    }
    fRtf = nullptr;
    DiscardRtfOutput();
    free(data);
    ResetParser();
  }
  std::string Text() {
    FlushRtfOutput();
    fflush(fRtf);
    return std::string(data, size);
  }
};
