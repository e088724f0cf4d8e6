// Letters: the sender's address and the date set right, the recipient and the
// salutation left, the closing phrase with the signature set right after three
// empty lines, then postscripts, copies and enclosures.
//
// The texts are kept in LaTeX form and converted only when written, so that a
// preamble address serves every letter of the document.

#include "text/letterformat.h"

#include <optional>
#include <string>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/output.h"
#include "engine/commands.h"
#include "engine/convert.h"
#include "input/parser.h"
#include "text/chars.h"
#include "text/paragraphs.h"
#include "text/preamble.h"

namespace {

std::optional<std::string> g_letterToAddress;
std::optional<std::string> g_letterReturnAddress;
std::optional<std::string> g_letterSignature;

// What the letter class and scrlttr2 add to the three texts above.
std::optional<std::string> g_letterLocation;
std::optional<std::string> g_letterTelephone;
std::optional<std::string> g_letterName;
std::optional<std::string> g_komaFromName;
std::optional<std::string> g_komaFromAddress;
std::optional<std::string> g_komaSignature;
std::optional<std::string> g_komaSubject;
std::optional<std::string> g_komaPlace;
std::optional<std::string> g_komaDate;

int g_letterDepth = 0;        // letter environments open
int g_lettersFinished = 0;    // letter environments closed
bool g_letterOpened = false;  // the open letter has had its \opening

bool IsLetterClass() { return g_document_type == DOC_LETTER; }

// Outside a letter in a class that has no such command the text stays visible,
// as it did before the command was known.
bool KeepsLetterText(const char* command, const std::string& text) {
  if (g_letterDepth > 0 || IsLetterClass()) return true;
  diagnostics(1, "Command \\%s not found - ignored", command);
  ConvertString("{" + text + "}");
  return false;
}

// The lines written right-aligned above the date.
std::optional<std::string> ReturnAddressText() {
  std::optional<std::string> text = g_letterReturnAddress;
  if (!text && (g_komaFromName || g_komaFromAddress)) {
    text = g_komaFromName.value_or("");
    if (g_komaFromName && g_komaFromAddress) *text += "\\\\ ";
    *text += g_komaFromAddress.value_or("");
  }
  for (const std::optional<std::string>* extra : {&g_letterLocation, &g_letterTelephone}) {
    if (!*extra) continue;
    text = text ? *text + "\\\\ " + **extra : **extra;
  }
  return text;
}

// The letter class signs with \name when no \signature was given, and so does
// scrlttr2 with its sender's name.
std::optional<std::string> SignatureText() {
  if (g_letterSignature) return g_letterSignature;
  if (g_komaSignature) return g_komaSignature;
  if (g_letterName) return g_letterName;
  return g_komaFromName;
}

void WriteLetterDate() {
  const std::optional<std::string>& date = g_komaDate ? g_komaDate : PreambleDate();
  fprintRTF("\\par ");
  if (g_komaPlace) {
    ConvertString(*g_komaPlace);
    fprintRTF(", ");
  }
  // Without a date of its own a letter is dated as LaTeX dates it: today.
  ConvertString(date ? *date : TodayText());
}

// Ends the open paragraph and leaves one empty line before what follows.
void EndWithEmptyLine() {
  CmdEndParagraph(0);
  fprintRTF("\\par\n");
  CmdIndent(INDENT_NONE);
}

}  // namespace

void CmdLetter(int code) {
  if (code & ON) {
    // Each letter of a document begins on a page of its own, as in LaTeX.
    if (g_lettersFinished > 0) {
      CmdEndParagraph(0);
      fprintRTF("\\page ");
    }
    PushEnvironment(LETTER_MODE);
    g_letterDepth++;
    g_letterOpened = false;
    g_letterToAddress = getBraceParam();
    diagnostics(4, "Entering letter to <%s>", g_letterToAddress->c_str());
  } else {
    CmdEndParagraph(0);
    if (!g_letterOpened) diagnostics(1, "Letter without \\opening: its addresses and date are not written");
    PopEnvironment();
    if (g_letterDepth > 0) g_letterDepth--;
    g_lettersFinished++;
    g_letterOpened = false;
  }
}

void CmdAddress(int) {
  std::string text = getBraceParam();
  if (KeepsLetterText("address", text)) g_letterReturnAddress = text;
}

void CmdSignature(int) { g_letterSignature = getBraceParam(); }

void CmdLetterDetail(int code) {
  static const char* const names[] = {"", "location", "telephone", "name"};
  std::optional<std::string>* slots[] = {nullptr, &g_letterLocation, &g_letterTelephone, &g_letterName};
  std::string text = getBraceParam();
  if (code < LETTER_LOCATION || code > LETTER_NAME) return;
  if (KeepsLetterText(names[code], text)) *slots[code] = text;
}

void CmdOpening(int) {
  g_letterOpened = true;
  char saved = alignment;
  alignment = 'r';
  fprintRTF("\n\\par\\pard\\q%c ", alignment);
  CmdIndent(INDENT_NONE);
  diagnostics(5, "Entering ConvertString() from CmdAddress");
  ConvertString(ReturnAddressText());
  diagnostics(5, "Exiting ConvertString() from CmdAddress");
  WriteLetterDate();

  alignment = 'l';
  fprintRTF("\n\\par\\pard\\q%c ", alignment);
  CmdIndent(INDENT_NONE);
  diagnostics(4, "Entering Convert() from CmdOpening");
  ConvertString(g_letterToAddress);
  diagnostics(4, "Exiting Convert() from CmdOpening");
  // The salutation is a paragraph of its own below the recipient, not the end of
  // the address's last line.
  EndWithEmptyLine();
  if (g_komaSubject) {
    SetTexMode(MODE_HORIZONTAL);
    fprintRTF("{\\b ");
    ConvertString(*g_komaSubject);
    fprintRTF("}");
    EndWithEmptyLine();
  }
  std::string salutation = getBraceParam();
  ConvertString(salutation);
  alignment = saved;
  fprintRTF("\n\\par\\pard\\q%c ", alignment);
}

void CmdClosing(int) {
  char saved = alignment;
  alignment = 'r';
  fprintRTF("\n\\par\\pard\\q%c ", alignment);
  CmdIndent(INDENT_NONE);
  std::string phrase = getBraceParam();
  diagnostics(5, "Entering ConvertString() from CmdClosing");
  ConvertString(phrase);
  diagnostics(5, "Exiting ConvertString() from CmdClosing");
  fprintRTF("\n\\par\\par\\par ");
  diagnostics(5, "Entering ConvertString() from CmdSignature");
  ConvertString(SignatureText());
  diagnostics(5, "Exiting ConvertString() from CmdSignature");
  alignment = saved;
  fprintRTF("\n\\par\\pard\\q%c ", alignment);
}

void CmdPs(int code) {
  std::string text = getBraceParam();
  // Each of them is a paragraph of its own, not the tail of the signature.
  CmdEndParagraph(0);
  CmdIndent(INDENT_NONE);
  if (code == LETTER_ENCL)
    ConvertBabelName("ENCLNAME");
  else if (code == LETTER_CC)
    ConvertBabelName("CCNAME");
  ConvertString(text);
}

void CmdKomaVar(int code) {
  if (code == KOMA_SET_FONT) {  // \setkomafont{element}{font}, \addtokomafont likewise
    getBraceParam();
    getBraceParam();
    return;
  }
  std::string name = getBraceParam();
  if (code == KOMA_USE_VAR) {
    std::optional<std::string>* slot = nullptr;
    if (name == "fromname")
      slot = &g_komaFromName;
    else if (name == "fromaddress")
      slot = &g_komaFromAddress;
    else if (name == "signature")
      slot = &g_komaSignature;
    else if (name == "subject")
      slot = &g_komaSubject;
    else if (name == "place")
      slot = &g_komaPlace;
    else if (name == "date")
      slot = &g_komaDate;
    if (slot && *slot) ConvertString(**slot);
    return;
  }
  if (code == KOMA_SET_VAR_STAR) {  // \setkomavar*{name}{label}: only the label, which we do not write
    getBraceParam();
    return;
  }
  getBracketParam();
  std::string value = getBraceParam();
  if (name == "fromname")
    g_komaFromName = value;
  else if (name == "fromaddress")
    g_komaFromAddress = value;
  else if (name == "signature")
    g_komaSignature = value;
  else if (name == "subject")
    g_komaSubject = value;
  else if (name == "place")
    g_komaPlace = value;
  else if (name == "date")
    g_komaDate = value;
  else
    diagnostics(1, "Letter variable <%s> ignored", name.c_str());
}

void ResetLetters() {
  for (std::optional<std::string>* s :
       {&g_letterToAddress, &g_letterReturnAddress, &g_letterSignature, &g_letterLocation, &g_letterTelephone,
        &g_letterName, &g_komaFromName, &g_komaFromAddress, &g_komaSignature, &g_komaSubject, &g_komaPlace,
        &g_komaDate})
    s->reset();
  g_letterDepth = 0;
  g_lettersFinished = 0;
  g_letterOpened = false;
}
