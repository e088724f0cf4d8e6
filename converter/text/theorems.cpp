// Theorems and proofs as they are set.

#include "text/theorems.h"

#include <optional>

#include "base/output.h"
#include "defs/user_environments.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "input/stack.h"
#include "refs/xref.h"
#include "text/lists.h"
#include "text/paragraphs.h"

bool TheoremBeginEnd(const std::string& name, int code) {
  if (existsTheorem(name) < 0) return false;
  if (code == ENV_BEGIN) {
    std::optional<std::string> note = getBracketParam();
    std::optional<std::string> label = PeekLabel();
    TheoremHeading th = *StepTheoremHeading(name);
    CmdEndParagraph(0);
    CmdVspace(VSPACE_SMALL);
    CmdIndent(INDENT_NONE);
    CmdStartParagraph(0);
    // Caption and note are converted like any text, so that their commands and
    // special characters cannot reach the RTF as they stand.
    fprintRTF("{\\b ");
    ConvertString(th.caption);
    if (th.number) {
      fprintRTF(" ");
      InsertBookmark(label, *th.number);
    }
    if (note) {
      fprintRTF(" (");
      ConvertString(*note);
      fprintRTF(")");
    }
    fprintRTF(th.upright ? "} {" : "} {\\i ");
    PushBrace();
  } else {
    PopBrace();
    fprintRTF("}");
    CmdEndParagraph(0);
    CmdVspace(VSPACE_SMALL);
    CmdIndent(INDENT_INHIBIT);
  }
  return true;
}

void CmdProof(int code) {
  if (code & ON) {
    std::optional<std::string> name = getBracketParam();
    CmdEndParagraph(0);
    CmdVspace(VSPACE_SMALL);
    CmdIndent(INDENT_NONE);
    CmdStartParagraph(0);
    fprintRTF("{\\i ");
    if (name) {
      UpdateLineNumber(*name);
      ConvertString(*name);
    } else {
      ConvertBabelName("PROOFNAME");
    }
    fprintRTF(".} ");
  } else {
    // The end-of-proof square after the last word.
    fprintRTF(" %s", UnicodeCharRtf(U'\u25A1').c_str());
    CmdEndParagraph(0);
    CmdVspace(VSPACE_SMALL);
    CmdIndent(INDENT_INHIBIT);
  }
}
