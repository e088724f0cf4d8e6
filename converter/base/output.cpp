// The RTF output stream and its writers.

#include "base/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <vector>

#include "base/globals.h"
#include "base/signals.h"
#include "base/util.h"

namespace {

void Nothing() {}
void NoControlWord(std::string_view) {}
void NoEightBit(char) {}

OutputHooks hooks = {Nothing, Nothing, NoControlWord, NoEightBit, Nothing, Nothing, Nothing};
RtfFinisher finisher = {nullptr, nullptr};

// While the preamble is converted fRtf is standard error; the real output waits here
// so that a fatal error can still close it with its braces.
FILE* hidden_rtf = nullptr;
// Whether the document group has been opened in the output yet.
bool rtf_document_opened = false;
// Real RTF groups open in the output (escaped braces are text, not groups), so that
// closing can end every group a broken document left open.
long rtf_group_depth = 0;
bool rtf_escape = false;
// Whether the encoder may still hold part of a character: only the bytes passed to it
// here fill it, so until one is, asking it to flush would do nothing.
bool eight_bit_fed = true;
bool closing_for_exit = false;
bool stopped_by_error = false;  // the close is that of a run a fatal error ended
// Inside a table cell every \pard must be followed by \intbl, or the paragraph leaves
// the table. Destinations opened in the cell (a footnote's text) are not cell text.
bool pard_in_cell = false;
long destination_depth = -1;  // group depth of the first destination open in the cell

const char* OrNull(const std::optional<std::string>& s) { return s ? s->c_str() : "(null)"; }

// The RTF goes through one buffer in front of the stream: most writes are a few
// bytes, and a stdio call for each would cost more than the conversion itself.
constexpr size_t kOutSize = 1 << 16;
char obuf[kOutSize];
size_t olen = 0;
FILE* obuf_file = nullptr;

// The first failed write of the RTF stream, kept until the file is closed.
bool write_failed = false;
int write_errno = 0;
FILE* rtf_stream = nullptr;  // the real output, whose writes are checked
// A regular file is written under a temporary name beside it and renamed into place
// when closed, so an interrupted run or a failed write never leaves a truncated RTF.
// A run that a fatal error ends keeps an earlier file of that name; with none there,
// its cut-off but balanced RTF is kept (the exit status says it is incomplete).
std::string rtf_final_path;
std::string rtf_temp_path;
std::string rtf_shown_path;  // the output's name in messages
// A file of the output's name was there before the run: a run that a fatal error cuts
// short leaves it as it was instead of replacing it with a cut-off document.
bool rtf_existed = false;
// The mode the finished file gets.
mode_t rtf_mode = 0644;
// The RTF first goes to a file that is read again when the output is closed (the
// temporary file beside a regular output, or an unnamed one in the temporary
// directory in front of standard output or a device), so that the header's tables,
// which the body fills, can be written in their places then.
bool rtf_spooled = false;
FILE* rtf_final_stream = nullptr;  // standard output or a device the spool is copied to
struct HeaderTable {
  off_t offset;  // where in the spool the table goes
  HeaderTableWriter write;
};
std::vector<HeaderTable> header_tables;
// Set when the run could not write its RTF completely; the run then ends with status 1.
bool output_failed = false;
// Room for the escaped form of a text on its way out.
std::string escaped_text;

void NoteWriteFailure(FILE* f) {
  if (f != rtf_stream || write_failed) return;
  write_failed = true;
  write_errno = errno;
}

void FlushOut() {
  if (obuf_file && olen && fwrite(obuf, 1, olen, obuf_file) != olen) NoteWriteFailure(obuf_file);
  olen = 0;
}

inline void Out(FILE* f, const char* p, size_t n) {
  if (f != obuf_file) {
    FlushOut();
    obuf_file = f;
  }
  if (olen + n > kOutSize) {
    FlushOut();
    if (n > kOutSize) {
      if (fwrite(p, 1, n, f) != n) NoteWriteFailure(f);
      return;
    }
  }
  memcpy(obuf + olen, p, n);
  olen += n;
}

inline void OutC(FILE* f, char c) {
  if (f != obuf_file) {
    FlushOut();
    obuf_file = f;
  }
  if (olen == kOutSize) FlushOut();
  obuf[olen++] = c;
}

// The bytes the RTF writer must look at: group braces, control words, 8-bit bytes.
struct SpecialTable {
  bool special[256] = {};
  SpecialTable() {
    special[static_cast<unsigned char>('{')] = special[static_cast<unsigned char>('}')] = true;
    special[static_cast<unsigned char>('\\')] = true;
    // A NUL byte (from a side file, which is read as it is) is never RTF.
    special[0] = true;
    for (int c = 128; c < 256; c++) special[c] = true;
  }
};
const SpecialTable kRtfSpecial;

// Writes formatted RTF bytes: plain runs go out in one piece, braces and control
// words are reported to the font tracker, 8-bit bytes go to the encoder.
void EmitRtf(const char* text, size_t n) {
  FILE* out = fRtf;
  if (!out) return;
  size_t run = 0;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!kRtfSpecial.special[c]) continue;
    // A UTF-8 character cut short must be reported before the text that cut it.
    if ((i > run || c < 128) && eight_bit_fed) {
      eight_bit_fed = false;
      hooks.flush_eight_bit();
      out = fRtf;
      if (!out) return;
    }
    if (i > run) {
      Out(out, text + run, i - run);
      rtf_escape = false;
    }
    run = i + 1;
    if (c == 0) continue;
    if (c >= 128) {
      rtf_escape = false;
      eight_bit_fed = true;
      hooks.eight_bit_char(static_cast<char>(c));
      out = fRtf;
      if (!out) return;
      continue;
    }
    // A '}' that would close the document group (or come before it) is a stray of a
    // broken document: written, it would end the RTF and the reader would drop the rest.
    if (c == '}' && !rtf_escape && out == rtf_stream && rtf_group_depth <= 1) {
      diagnostics(1, "Unmatched '}' ignored: it would close the RTF document");
      out = fRtf;
      if (!out) return;
      continue;
    }
    OutC(out, static_cast<char>(c));
    // An escaped brace is text, not a group, and the second backslash of "\\\\" starts
    // no control word; neither touches the font state.
    bool escaped = rtf_escape;
    rtf_escape = c == '\\' && !escaped;
    if (escaped) continue;
    if (c == '{') {
      if (out != stderr) rtf_group_depth++;
      hooks.group_opened();
    } else if (c == '}') {
      if (out != stderr) rtf_group_depth--;
      if (rtf_group_depth < destination_depth) destination_depth = -1;
      hooks.group_closed();
    } else {
      hooks.control_word(std::string_view(text + i, n - i));
      if (pard_in_cell) {
        // A destination is a \* group, or a footnote, which is standard and has no \*.
        bool footnote = n - i >= 9 && memcmp(text + i + 1, "footnote", 8) == 0 &&
                        (n - i == 9 || !isalpha(static_cast<unsigned char>(text[i + 9])));
        if (((i + 1 < n && text[i + 1] == '*') || footnote) && destination_depth < 0)
          destination_depth = rtf_group_depth;
        bool pard = n - i >= 5 && memcmp(text + i + 1, "pard", 4) == 0 &&
                    (n - i == 5 || !isalpha(static_cast<unsigned char>(text[i + 5])));
        if (pard && destination_depth < 0) {
          Out(out, text + i + 1, 4);
          Out(out, "\\intbl", 6);
          i += 4;
          run = i + 1;
          rtf_escape = false;
        }
      }
    }
  }
  if (n > run) {
    if (eight_bit_fed) {
      eight_bit_fed = false;
      hooks.flush_eight_bit();
      out = fRtf;
      if (!out) return;
    }
    Out(out, text + run, n - run);
    rtf_escape = false;
  }
}

// The RTF writer's formats are nearly all plain %d, %c, %s and %u: those are formatted
// here, into a buffer on the stack, which costs far less than a trip through
// vsnprintf for every small write.
class FormatBuffer {
 public:
  void Append(const char* p, size_t n) {
    if (!spill_.empty() || len_ + n > sizeof small_) {
      if (spill_.empty()) spill_.assign(small_, len_);
      spill_.append(p, n);
      return;
    }
    memcpy(small_ + len_, p, n);
    len_ += n;
  }
  void Push(char c) { Append(&c, 1); }
  const char* data() const { return spill_.empty() ? small_ : spill_.data(); }
  size_t size() const { return spill_.empty() ? len_ : spill_.size(); }

 private:
  char small_[512];
  size_t len_ = 0;
  std::string spill_;
};

void AppendInt(FormatBuffer* out, long long v) {
  char buf[24];
  int n = 0;
  unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) buf[n++] = '-';
  std::reverse(buf, buf + n);
  out->Append(buf, static_cast<size_t>(n));
}

// False, with out unfinished, for a conversion other than those four.
bool FormatSimple(FormatBuffer* out, const char* format, va_list ap) {
  for (const char* p = format;;) {
    const char* next = strchrnul(p, '%');
    out->Append(p, static_cast<size_t>(next - p));
    if (!*next) return true;
    switch (next[1]) {
      case 'd': AppendInt(out, va_arg(ap, int)); break;
      case 'u': AppendInt(out, va_arg(ap, unsigned)); break;
      case 'c': out->Push(static_cast<char>(va_arg(ap, int))); break;
      case 's': {
        const char* str = va_arg(ap, const char*);
        if (!str) str = "(null)";
        out->Append(str, strlen(str));
        break;
      }
      case '%': out->Push('%'); break;
      default: return false;
    }
    p = next + 2;
  }
}

}  // namespace

void SetOutputHooks(const OutputHooks& h) {
  hooks.group_opened = h.group_opened ? h.group_opened : Nothing;
  hooks.group_closed = h.group_closed ? h.group_closed : Nothing;
  hooks.control_word = h.control_word ? h.control_word : NoControlWord;
  hooks.eight_bit_char = h.eight_bit_char ? h.eight_bit_char : NoEightBit;
  hooks.flush_eight_bit = h.flush_eight_bit ? h.flush_eight_bit : Nothing;
  hooks.end_paragraph = h.end_paragraph ? h.end_paragraph : Nothing;
  hooks.open_document = h.open_document ? h.open_document : Nothing;
}

void SetHiddenRtfStream(FILE* f) { hidden_rtf = f; }

void DiscardRtfOutput() {
  eight_bit_fed = true;
  olen = 0;
  obuf_file = nullptr;
  rtf_escape = false;
}

void ResetOutput() {
  finisher = {nullptr, nullptr};
  closing_for_exit = false;
  stopped_by_error = false;
  if (!rtf_temp_path.empty()) unlink(rtf_temp_path.c_str());
  rtf_temp_path.clear();
  rtf_final_path.clear();
  rtf_existed = false;
  SetRtfTempForSignal("");
  if (rtf_spooled && rtf_final_stream && rtf_stream && rtf_stream != stdout) fclose(rtf_stream);
  rtf_spooled = false;
  rtf_final_stream = nullptr;
  header_tables.clear();
  rtf_stream = nullptr;
  write_failed = false;
  output_failed = false;
  hidden_rtf = nullptr;
  rtf_document_opened = false;
  rtf_group_depth = 0;
  pard_in_cell = false;
  destination_depth = -1;
  DiscardRtfOutput();
}

void FlushRtfOutput() {
  FlushOut();
  if (obuf_file) fflush(obuf_file);
}

void FlushRtfBeforeMessage() {
  if (obuf_file == stderr) FlushOut();
}

void WriteRtfWarning(const std::string& message) {
  if (!fRtf || fRtf == stderr) return;
  // Colour 3 of the colour table, blue (entry 0 is the automatic colour).
  fprintRTF("{\\plain\\cf3 [papyrine:");
  WriteRtfEscaped(message, RtfMode::Text);
  fprintRTF("]}");
}

void (*g_fatal_exit_hook)(int status) = nullptr;

void CloseRtfAndExit(int status) {
  // An error raised while closing must not close again.
  if (closing_for_exit) {
    if (g_fatal_exit_hook) g_fatal_exit_hook(status);
    exit(status);
  }
  closing_for_exit = true;
  stopped_by_error = status != 0;
  fflush(stderr);
  if (hidden_rtf) {
    // A character the preamble left unfinished belongs to the preamble's stream, not
    // ahead of the header.
    hooks.flush_eight_bit();
    fRtf = hidden_rtf;
    hidden_rtf = nullptr;
  }
  if (fRtf) CloseRtf(&fRtf);
  if (output_failed && status == 0) status = 1;
  if (g_fatal_exit_hook) g_fatal_exit_hook(status);
  exit(status);
}

void fprintRTF(const char* format, ...) {
  if (!fRtf) return;
  // Most calls are fixed texts; they need no formatting pass.
  const char* percent = strchrnul(format, '%');
  if (!*percent) {
    EmitRtf(format, static_cast<size_t>(percent - format));
    return;
  }
  va_list ap;
  va_start(ap, format);
  va_list again;
  va_copy(again, ap);
  FormatBuffer simple;
  if (FormatSimple(&simple, format, ap)) {
    EmitRtf(simple.data(), simple.size());
  } else {
    std::string s = FormatStringV(format, again);
    EmitRtf(s.data(), s.size());
  }
  va_end(again);
  va_end(ap);
}

void MarkRtfDocumentOpened() { rtf_document_opened = true; }

bool SetPardInTableCell(bool on) {
  bool was = pard_in_cell;
  pard_in_cell = on;
  destination_depth = -1;
  return was;
}

void WriteRtfText(const char* text, size_t length) { EmitRtf(text, length); }

namespace {

// Where a header table's text goes: the output now, or the finished file at the end.
FILE* table_out = nullptr;
bool table_failed = false;
int table_errno = 0;

void EmitNow(std::string_view text) { Out(table_out, text.data(), text.size()); }

void EmitAtEnd(std::string_view text) {
  if (!table_failed && fwrite(text.data(), 1, text.size(), table_out) != text.size()) {
    table_failed = true;
    table_errno = errno;
  }
}

}  // namespace

void MarkHeaderTable(HeaderTableWriter write) {
  if (!fRtf) return;
  hooks.flush_eight_bit();
  if (!fRtf) return;
  off_t at = -1;
  if (rtf_spooled && fRtf == rtf_stream) {
    FlushOut();
    if (fflush(rtf_stream) == 0) at = ftello(rtf_stream);
  }
  if (at < 0) {
    // An output that cannot be read again (a test's stream) gets the table now, with
    // what is known so far.
    table_out = fRtf;
    write(EmitNow);
    rtf_escape = false;
    return;
  }
  header_tables.push_back({at, write});
}

void WritePlainRtf(const char* text, size_t length) {
  if (!fRtf) return;
  hooks.flush_eight_bit();
  if (!fRtf) return;
  Out(fRtf, text, length);
  rtf_escape = false;
}

void WriteFlatRtf(const char* text, size_t length) {
  // After a lone backslash the first byte would be escaped: the careful writer decides.
  if (rtf_escape) {
    EmitRtf(text, length);
    return;
  }
  WritePlainRtf(text, length);
}

void WriteRtfByte(char c) {
  if (c == 0) return;
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= 128 || c == '{' || c == '}' || c == '\\') {
    EmitRtf(&c, 1);
  } else if (fRtf) {
    // A UTF-8 character cut short must be reported before the text that cut it.
    hooks.flush_eight_bit();
    if (!fRtf) return;
    OutC(fRtf, c);
    rtf_escape = false;
  }
}

void WriteRtfEscaped(std::string_view text, RtfMode mode) {
  if (!fRtf) return;
  rtf_escape = false;
  // Escaped text opens no group and names no font: the font state need not see it.
  escaped_text.clear();
  AppendRtfText(&escaped_text, text, mode);
  Out(fRtf, escaped_text.data(), escaped_text.size());
}

void putRtfChar(char c) { WriteRtfEscaped(std::string_view(&c, 1), RtfMode::Text); }

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Opens a temporary file beside path with the mode the finished file should have.
FILE* OpenTempBeside(const std::string& path, mode_t mode) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  // Made and handed to the signal handler in one step, so no signal leaves it behind.
  SignalsHeld held;
  int fd = mkstemp(temp.data());
  if (fd < 0) return nullptr;
  fchmod(fd, mode);
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(temp.c_str());
    return nullptr;
  }
  rtf_temp_path = temp;
  SetRtfTempForSignal(temp);
  return f;
}

// An unnamed file in the temporary directory: removed by the system however the run ends.
FILE* OpenSpool() {
  std::string temp = getTmpPath() + "papyrine-rtf-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return nullptr;
  unlink(temp.c_str());
  FILE* f = fdopen(fd, "w+b");
  if (!f) close(fd);
  return f;
}

// Writes the finished RTF: the spool with the header's tables in their places, into
// the stream the output goes to or a new temporary file beside it. Returns that
// stream, which the caller closes; the spool is closed here (or returned as it is when
// no table was marked in it). Failures are noted as write failures.
FILE* FinishSpool(FILE* spool) {
  if (fflush(spool) != 0 && !write_failed) {
    write_failed = true;
    write_errno = errno;
  }
  bool keep_old = stopped_by_error && rtf_existed;
  if (!rtf_final_stream && (header_tables.empty() || keep_old || write_failed)) return spool;
  FILE* dest = rtf_final_stream;
  if (!dest) {
    std::string spool_path = rtf_temp_path;
    {
      SignalsHeld held;
      dest = OpenTempBeside(rtf_final_path, rtf_mode);
      // The spool is still read through its descriptor; its name is no longer needed.
      if (dest) unlink(spool_path.c_str());
    }
    if (!dest) {
      if (!write_failed) write_errno = errno;
      write_failed = true;
      return spool;
    }
  }
  table_out = dest;
  table_failed = false;
  int fd = fileno(spool);
  std::vector<char> buf(1 << 16);
  off_t pos = 0;
  bool read_failed = false;
  auto copy_to = [&](off_t end) {
    while (!read_failed && (end < 0 || pos < end)) {
      size_t want = buf.size();
      if (end >= 0 && static_cast<off_t>(want) > end - pos) want = static_cast<size_t>(end - pos);
      ssize_t got = pread(fd, buf.data(), want, pos);
      if (got <= 0) {
        if (got < 0 || end >= 0) read_failed = true;
        if (read_failed) table_errno = errno ? errno : EIO;
        break;
      }
      EmitAtEnd(std::string_view(buf.data(), static_cast<size_t>(got)));
      pos += got;
    }
  };
  for (const HeaderTable& t : header_tables) {
    copy_to(t.offset);
    t.write(EmitAtEnd);
  }
  copy_to(-1);
  header_tables.clear();
  if ((table_failed || read_failed) && !write_failed) {
    write_failed = true;
    write_errno = table_errno;
  }
  fclose(spool);
  rtf_final_stream = nullptr;
  return dest;
}

}  // namespace

bool RtfOutputFailed() { return output_failed; }

void FlushPendingRtfChar() { hooks.flush_eight_bit(); }

void OpenRtfFile(const std::optional<std::string>& filename, FILE** f) {
  rtf_document_opened = false;
  rtf_group_depth = 0;
  rtf_escape = false;
  write_failed = false;
  output_failed = false;
  rtf_temp_path.clear();
  rtf_final_path.clear();
  rtf_existed = false;
  SetRtfTempForSignal("");
  rtf_spooled = false;
  rtf_final_stream = nullptr;
  header_tables.clear();
  if (!filename) {
    diagnostics(4, "Writing RTF to stdout");
    *f = OpenSpool();
    if (*f) {
      rtf_final_stream = stdout;
      rtf_spooled = true;
    } else {
      *f = stdout;
    }
    rtf_stream = *f;
    return;
  }
  // A relative name is beside the document; an absolute one stands as given.
  bool absolute = !filename->empty() && (*filename)[0] == '/';
  std::string path = g_home_dir && !absolute ? *g_home_dir + *filename : *filename;
  diagnostics(3, "Opening RTF file <%s>", path.c_str());
  if (g_tex_name) {
    std::string input = g_home_dir ? *g_home_dir + *g_tex_name : *g_tex_name;
    if (SameFile(input, path)) diagnostics(0, "The RTF file <%s> would overwrite the input document", path.c_str());
  }
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe is written as it is, once the run has ended.
    rtf_final_stream = fopen(path.c_str(), "wb");
    rtf_shown_path = path;
    *f = rtf_final_stream ? OpenSpool() : nullptr;
    if (*f) {
      rtf_spooled = true;
    } else {
      *f = rtf_final_stream;
      rtf_final_stream = nullptr;
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    rtf_mode = exists ? (st.st_mode & 07777) : (0666 & ~mask);
    *f = OpenTempBeside(path, rtf_mode);
    rtf_final_path = rtf_shown_path = path;
    rtf_existed = exists;
    rtf_spooled = *f != nullptr;
  }
  if (!*f) diagnostics(0, "Error opening RTF file <%s>: %s\n", path.c_str(), strerror(errno));
  rtf_stream = *f;
}

void SetRtfFinisher(const RtfFinisher& f) { finisher = f; }

bool RtfOutputRewritable() { return fRtf && fRtf == rtf_stream && !rtf_temp_path.empty(); }

void WriteRtfMark(const std::string& bytes) {
  if (!fRtf) return;
  hooks.flush_eight_bit();
  if (!fRtf) return;
  Out(fRtf, bytes.data(), bytes.size());
  rtf_escape = false;
}

void CloseRtf(FILE** f) {
  if (!*f) return;
  if (finisher.finish && *f == rtf_stream) {
    // Once only: a fatal error while finishing closes without it.
    void (*finish)() = finisher.finish;
    finisher.finish = nullptr;
    finish();
  }
  // A run that stops before the header leaves an empty but complete document.
  if (!rtf_document_opened && *f != stderr) {
    fRtf = *f;
    hooks.open_document();
  }
  hooks.end_paragraph();
  // Groups the document left open in the RTF itself; the closer below ends them.
  long open = rtf_group_depth - 1;
  if (open > 0) diagnostics(1, "Mismatched '{' in RTF file, Conversion may cause problems.");
  // Advice only where -Z can follow it; the closer below ends every group in any case.
  if (g_safety_braces < open && open <= 9)
    diagnostics(1, "Try translating with 'papyrine -Z%ld %s'", open, OrNull(g_tex_name));
  // Groups a broken document left open are closed here, so the file is always a
  // complete RTF document; the safety braces asked for with -Z still count.
  for (long i = open - g_safety_braces; i > 0; i--) OutC(*f, '}');
  rtf_group_depth = 0;
  Out(*f, "}\n", 2);
  for (int i = 0; i < g_safety_braces; i++) OutC(*f, '}');
  FlushOut();
  FILE* closing = *f;
  *f = nullptr;
  if (fRtf == closing) fRtf = nullptr;
  bool checked = closing == rtf_stream;
  rtf_stream = nullptr;
  if (checked && rtf_spooled) {
    rtf_spooled = false;
    closing = FinishSpool(closing);
  }
  if (closing != stdout && closing != stderr) {
    if (fclose(closing) != 0 && checked) {
      // The first failure is the one worth naming.
      if (!write_failed) write_errno = errno;
      write_failed = true;
    }
  } else if (fflush(closing) != 0 && checked && !write_failed) {
    write_failed = true;
    write_errno = errno;
  }
  if (!checked) return;
  std::string shown = closing == stdout ? "standard output" : rtf_shown_path;
  if (finisher.rewrite) {
    bool (*rewrite)(const std::string&) = finisher.rewrite;
    finisher.rewrite = nullptr;
    // A file that is not kept is not rewritten, but the finisher still cleans up.
    bool kept = !write_failed && !rtf_temp_path.empty() && !(stopped_by_error && rtf_existed);
    if (!rewrite(kept ? rtf_temp_path : std::string()) && kept) {
      write_failed = true;
      write_errno = errno;
    }
  }
  if (write_failed) {
    fprintf(stderr, "\n%s: Error writing RTF file <%s>: %s\n", progname.c_str(), shown.c_str(), strerror(write_errno));
    output_failed = true;
  } else if (!rtf_temp_path.empty() && stopped_by_error && rtf_existed) {
    fprintf(stderr, "\n%s: The run stopped early; <%s> is left as it was\n", progname.c_str(), shown.c_str());
  } else if (!rtf_temp_path.empty() && rename(rtf_temp_path.c_str(), rtf_final_path.c_str()) != 0) {
    fprintf(stderr, "\n%s: Error writing RTF file <%s>: %s\n", progname.c_str(), shown.c_str(), strerror(errno));
    output_failed = true;
  } else {
    rtf_temp_path.clear();
  }
  if (!rtf_temp_path.empty()) unlink(rtf_temp_path.c_str());
  rtf_temp_path.clear();
  SetRtfTempForSignal("");
  diagnostics(4, "Closed RTF file");
}
