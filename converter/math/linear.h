#pragma once
// A formula's linear form in Unicode: what a reader that shows only a field's stored
// result displays for an equation field (x², ½, √x, ∑ with its limits as scripts).

#include <string>

// The linear form of a formula's LaTeX text, in UTF-8. A top-level '&' becomes a tab
// and a top-level row break "\\" a line feed, so that the caller can lay rows and
// cells out; labels, tags and \nonumber leave nothing.
std::string LinearForm(const std::string& latex);

// The same for a text-mode argument such as a \tag: blanks count, $...$ is a formula.
std::string LinearTextForm(const std::string& latex);

// Writes the linear form of a formula's LaTeX text: the RTF of LinearRtf(LinearForm(latex)).
void WriteLinearForm(const std::string& latex, bool field_text = false);
// The RTF of a UTF-8 text: ASCII as it is (with RTF's special characters escaped),
// everything else as \uN with a '?' for readers without Unicode, a tab as "\tab "
// and a line feed as "\line ". Inside a field instruction (field_text) parentheses
// and the field separator are escaped as well.
std::string LinearRtf(const std::string& utf8, bool field_text = false);

// Forgets what was learnt from the configuration files (for a new run).
void ResetLinearForm();
