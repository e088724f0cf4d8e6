#pragma once
// Pictures written into the RTF: the header readers of PNG, JPEG, EMF, WMF and
// PICT files, and the picture groups with their sizes and hexadecimal data.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// A size asked for by \includegraphics, in twips (0: not given).
struct PictureSize {
  long width = 0;
  long height = 0;
  double scale = 0;  // 0: not given
  bool keepaspectratio = false;
  // The resolution a converted picture was made at, when its file does not say.
  double natural_dpi = 0;
  // The natural size given by bb= or natwidth=/natheight=, in twips (0: the file's).
  long natural_width = 0;
  long natural_height = 0;
  // The page of a PDF file to show.
  int page = 1;
  // Turned counter-clockwise by 0, 90, 180 or 270 degrees; the sizes given before
  // the angle are those of the picture before it is turned, as in graphicx.
  int angle = 0;
  bool sized_before_angle = false;
};

// The natural size of a picture: its pixels, and the goal size in twips that
// LaTeX would give it.
struct PictureInfo {
  uint32_t width = 0, height = 0;
  long goal_width = 0, goal_height = 0;
};

// The goal size for a natural size (twips) under the size asked for, and then
// under the open \resizebox and \scalebox groups, innermost first.
void ApplyPictureSize(const PictureSize& size, long* goal_width, long* goal_height);

// A \resizebox or \scalebox around what follows opens or closes: the pictures in
// it are sized by it too.
void OpenPictureBox(const PictureSize& box);
void ClosePictureBox();
void ResetPictureBoxes();
// The open boxes, outermost first, and setting them back (for a picture put in place later).
std::vector<PictureSize> CurrentPictureBoxes();
void SetPictureBoxes(const std::vector<PictureSize>& boxes);

void PutPngFile(const std::string& name, double scale, bool full_path, const PictureSize* size = nullptr);
// The picture group PutPngFile writes for a PNG file (path as it is), as text; empty
// after a warning when the file cannot be used.
std::string PngPictureText(const std::string& path, double scale, const PictureSize* size = nullptr);
void GetPngSize(const std::string& name, uint32_t* width, uint32_t* height);
void GetPngOffset(const std::string& name, long* offset);
void PutJpegFile(const std::string& name, const PictureSize* size = nullptr);
void PutEmfFile(const std::string& name, bool full_path, const PictureSize* size = nullptr);
void PutWmfFile(const std::string& name, const PictureSize* size = nullptr);
void PutPictFile(const std::string& name, bool full_path, const PictureSize* size = nullptr);
// The rest of an open file as hexadecimal text, 127 bytes a line.
void PutHexFile(FILE* f);
// The same for a file already read, from the byte at `from` on (a PICT's first 512
// bytes are not part of the picture).
void PutHexFile(const std::string& bytes, size_t from = 0);

// The readers over the bytes of a file: true with the size filled in, or false
// after a warning that names the file and what is wrong with it.
bool ReadPngInfo(const std::string& bytes, const std::string& name, PictureInfo* info);
bool ReadJpegInfo(const std::string& bytes, const std::string& name, PictureInfo* info);

// A PICT (with embedded PostScript, perhaps) together with a PNG rendition of
// it, for readers that show no PICT; without a usable PNG the PICT alone.
void PutPictWithPng(const std::string& pict_path, const std::optional<std::string>& png_path, const PictureSize* size);
// The same as text, for a PICT already read (pict_name names it in the messages), with
// PutPictFile's traces when trace is set (else CheckPictFile gave them). Empty after a
// warning when the PICT cannot be used.
std::string PictWithPngText(const std::string& pict, const std::string& pict_name,
                            const std::optional<std::string>& png_path, const PictureSize* size, bool trace);
// The traces PutPictFile gives for a PICT already read, and its checks: false after a
// warning when it cannot be used.
bool CheckPictFile(const std::string& pict, const std::string& name);

// The whole of a file, or none when it cannot be read (no message).
std::optional<std::string> ReadPictureFile(const std::string& path);
