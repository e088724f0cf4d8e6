#pragma once
// Input encodings: every byte of 0x80 or above that reaches the RTF writer is
// turned into RTF here, according to the input encoding in g_encoding.

#include <string>

// The decoded characters are written as RTF by the one escaper (UnicodeCharRtf).

// Writes the RTF form of one byte (0x80 to 0xFF) for the current encoding.
void WriteEightBitChar(char cThis);

// The converters, one per encoding name, each given index = byte - 128.
void applemac_enc(int index);
void cp437_enc(int index);
void cp437de_enc(int index);
void cp850_enc(int index);
void cp852_enc(int index);
void cp865_enc(int index);
void decmulti_enc(int index);
void cp1250_enc(int index);
void cp1252_enc(int index);
void latin1_enc(int index);
void latin2_enc(int index);
void latin3_enc(int index);
void latin4_enc(int index);
void latin5_enc(int index);
void latin9_enc(int index);
void next_enc(int index);
void cp1251_enc(int index);
void cp855_enc(int index);
void cp866_enc(int index);
void koi8r_enc(int index);
void koi8u_enc(int index);
void maccyr_enc(int index);
void macukr_enc(int index);
void utf8_enc(int index);

// ---------------------------------------------------------------------------
// UTF-8 input. Besides the 8-bit code pages the converter reads UTF-8, which is
// what LaTeX itself expects by default; g_encoding is then "utf8".

// Sets g_encoding to "utf8" for the inputenc options "utf8" and "utf8x" and
// returns true; returns false (and changes nothing) for any other option.
bool SelectUtf8Encoding(const std::string& option);

// True when every byte of 0x80 or above in text belongs to a well-formed UTF-8
// sequence and at least one such sequence occurs: such a document is UTF-8.
bool DetectUtf8(const std::string& text);

// Bytes of a UTF-8 character reach WriteEightBitChar one at a time, so an
// unfinished sequence waits here. The RTF writer calls this before it writes a
// byte below 0x80 (and before closing), so that a sequence cut short by ASCII
// text is reported where it stood, not after that text.
void FlushEightBitChar();

// Decodes UTF-8 one byte at a time. Every byte that cannot be part of a
// well-formed sequence yields U+FFFD, and the byte that ended a broken sequence
// is decoded afresh, so nothing after an error is lost.
class Utf8Decoder {
 public:
  // Adds the characters completed or rejected by byte b to out; returns the
  // number of bad bytes among them.
  int Feed(unsigned char b, std::u32string& out);
  // Rejects an unfinished sequence; returns the number of its bytes.
  int Flush(std::u32string& out);
  bool Pending() const { return have_ > 0; }
  unsigned char FirstPending() const { return first_; }

 private:
  char32_t code_ = 0;
  int have_ = 0;                         // bytes of the current sequence read so far
  int need_ = 0;                         // continuation bytes still expected
  unsigned char lo_ = 0x80, hi_ = 0xBF;  // range of the next continuation byte
  unsigned char first_ = 0;
};

// Forgets any unfinished UTF-8 sequence and the line of the last warning (for tests).
void ResetEncode();
