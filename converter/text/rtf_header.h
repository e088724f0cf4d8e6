#pragma once
// The RTF header.

// The stylesheet's styles of a footnote: its paragraphs and its mark.
constexpr int kFootnoteTextStyle = 246;
constexpr int kFootnoteReferenceStyle = 247;

void WriteRtfHeader();
// The opening of the document group, the first line of every RTF file.
void WriteRtfHeaderOpening();
