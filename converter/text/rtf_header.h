#pragma once
// The RTF header.

void WriteRtfHeader();
// The opening of the document group, the first line of every RTF file.
void WriteRtfHeaderOpening();
