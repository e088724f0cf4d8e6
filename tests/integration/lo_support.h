#pragma once
// Opening an RTF file in LibreOffice (headless) and reading back its text, for the
// integration tests that check what a word processor really sees.

#include <optional>
#include <string>
#include <vector>

// Converts rtf_path to plain UTF-8 text with LibreOffice; none when LibreOffice is not
// installed. Fails the calling test when LibreOffice is there but the conversion fails.
std::optional<std::string> RtfToTextWithLibreOffice(const std::string& rtf_path);
// The same as HTML, which keeps each paragraph's indentation in its style.
std::optional<std::string> RtfToHtmlWithLibreOffice(const std::string& rtf_path);

// Converts rtf_path to LibreOffice's flat ODT (the whole document as one XML text);
// none when LibreOffice is not installed. Fails the calling test when the conversion fails.
std::optional<std::string> RtfToFlatOdtWithLibreOffice(const std::string& rtf_path);

// Whether the pieces occur in text in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& pieces);

// Where a tool is missing: skip, or fail when PAPYRINE_REQUIRE_TOOLS=1.
#define SKIP_OR_FAIL_WITHOUT(tool_found, what)                                          \
  do {                                                                                  \
    if (!(tool_found)) {                                                                \
      if (ToolsRequired()) FAIL() << what << " is required (PAPYRINE_REQUIRE_TOOLS=1)"; \
      GTEST_SKIP() << what << " is not installed; skipping";                            \
    }                                                                                   \
  } while (0)
