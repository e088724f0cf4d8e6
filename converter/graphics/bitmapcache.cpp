// Rendered bitmaps kept on disk under a digest of everything that shapes them.

#include "graphics/bitmapcache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/signals.h"
#include "graphics/outside.h"
#include "graphics/pictures.h"

namespace {

// One constant for each of the 64 rounds in Block, as the SHA-256 standard fixes them. Changing
// one would change the digests, and the files recorded in existing entries would no longer match.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, because a shift by 32 is undefined; the calls here pass constants
// from 2 to 25.
uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Folds the 64 bytes at p into the state h, which carries over from call to call, so the blocks of
// a message must come in order.
void Block(uint32_t h[8], const unsigned char* p) {
  uint32_t w[64];
  // Shifts build each word high byte first, whatever the byte order of the machine: 61 62 63 80
  // becomes 0x61626380.
  for (int i = 0; i < 16; i++)
    w[i] = (static_cast<uint32_t>(p[4 * i]) << 24) | (static_cast<uint32_t>(p[4 * i + 1]) << 16) |
           (static_cast<uint32_t>(p[4 * i + 2]) << 8) | p[4 * i + 3];
  for (int i = 16; i < 64; i++) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; i++) {
    uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Each variable takes its neighbour's old value, so the moves run from k back to a; e needs d
    // before d is overwritten.
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

// Empty until a folder is chosen, and also when the cache is off or unusable. EntryPath
// dereferences it, so callers test BitmapCacheDir first.
std::optional<std::string> cache_dir;
// Set even when no folder results, so the environment is read and a bad folder reported only once
// until ResetBitmapCache.
bool cache_chosen = false;
bool write_warned = false;

// The entry's file.
std::string EntryPath(const std::string& key) { return *cache_dir + "/" + key + ".bmp.pyr"; }

// Makes each missing level in turn: /a/b tries /a, then /a/b. Starting at 1 keeps a leading slash
// from yielding an empty name.
bool MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); at++) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what a plain file of that name gives, so the last level must prove to be a
  // folder.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The PNG check of embedding, without its warnings: a damaged entry is simply made again.
bool QuietPngCheck(const std::string& bytes) {
  int saved = g_verbosity_level;
  g_verbosity_level = 0;
  PictureInfo info;
  bool ok = ReadPngInfo(bytes, "cache", &info);
  g_verbosity_level = saved;
  return ok;
}

// The size limit in bytes: 20M gives 20 << 20 = 20971520. An unset, negative or unreadable value,
// or an unknown suffix such as MB, gives 512 MiB; 0 is accepted and makes the trimming remove
// every entry it can.
long long SizeSetting() {
  const char* v = getenv("PAPYRINE_CACHE_MAX");
  long long fallback = 512LL << 20;
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long long n = strtoll(v, &end, 10);
  if (end == v || n < 0) return fallback;
  std::string unit = end;
  if (unit == "K" || unit == "k") return n << 10;
  if (unit == "M" || unit == "m") return n << 20;
  if (unit == "G" || unit == "g") return n << 30;
  return unit.empty() ? n : fallback;
}

}  // namespace

std::string Sha256Hex(const std::string& bytes) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  size_t whole = bytes.size() / 64 * 64;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < whole; i += 64) Block(h, p + i);
  unsigned char tail[128] = {};
  size_t rest = bytes.size() - whole;
  memcpy(tail, p + whole, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8-byte length must fit after the rest: 55 left-over bytes fill exactly
  // 64, while 56 need a second block.
  size_t len = rest + 1 + 8 <= 64 ? 64 : 128;
  uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  // The message length in bits, high byte first at the very end; 3 bytes of input leave 24 in the
  // last byte.
  for (int i = 0; i < 8; i++) tail[len - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  for (size_t i = 0; i < len; i += 64) Block(h, tail + i);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint32_t v : h)
    for (int s = 28; s >= 0; s -= 4) out.push_back(digits[(v >> s) & 15]);
  return out;
}

// A non-empty PAPYRINE_CACHE wins, then XDG_CACHE_HOME, then HOME; the last two count only as
// absolute paths.
std::optional<std::string> BitmapCacheDir() {
  if (cache_chosen) return cache_dir;
  cache_chosen = true;
  const char* setting = getenv("PAPYRINE_CACHE");
  std::string dir;
  if (setting && *setting) {
    if (strcmp(setting, "off") == 0) return std::nullopt;
    dir = setting;
  } else if (const char* xdg = getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    dir = std::string(xdg) + "/papyrine";
  } else if (const char* home = getenv("HOME"); home && home[0] == '/') {
    dir = std::string(home) + "/.cache/papyrine";
  } else {
    return std::nullopt;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // A relative setting is fixed to the present working directory, so a later change of directory
  // cannot move the cache.
  if (dir[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return std::nullopt;
    dir = std::string(cwd) + "/" + dir;
  }
  if (!MakeFolders(dir)) {
    diagnostics(1, "The bitmap cache <%s> is not a folder that can be made (PAPYRINE_CACHE); bitmaps are not kept",
                dir.c_str());
    return std::nullopt;
  }
  cache_dir = dir;
  return cache_dir;
}

std::optional<CachedBitmap> LookupBitmap(const std::string& key) {
  if (!BitmapCacheDir()) return std::nullopt;
  std::string path = EntryPath(key);
  std::optional<std::string> bytes = ReadPictureFile(path);
  if (!bytes) return std::nullopt;
  // "papyrine bitmap 1", "offset N", "dpi N", "file DIGEST PATH"..., an empty line, the PNG.
  size_t end = bytes->find("\n\n");
  bool ok = end != std::string::npos && bytes->starts_with("papyrine bitmap 1\n");
  CachedBitmap bitmap;
  if (ok) {
    // Keeps the newline of the last header line, so that the search in the loop finds an end for
    // every line.
    std::string head = bytes->substr(0, end + 1);
    size_t at = 0;
    while (ok && at < head.size()) {
      size_t nl = head.find('\n', at);
      std::string line = head.substr(at, nl - at);
      at = nl + 1;
      if (line.starts_with("offset ")) {
        bitmap.offset = strtol(line.c_str() + 7, nullptr, 10);
      } else if (line.starts_with("dpi ")) {
        bitmap.dpi = static_cast<int>(strtol(line.c_str() + 4, nullptr, 10));
      } else if (line.starts_with("file ") && line.size() > 5 + 64 + 1) {
        // The path starts at offset 70, after "file ", 64 hex digits and a blank. A stale entry
        // stays on disk until StoreBitmap replaces it under the same key or trimming removes it.
        std::optional<std::string> now = ReadPictureFile(line.substr(5 + 64 + 1));
        // A file the bitmap was made from has changed or gone: the entry is stale, not damaged.
        if (!now || Sha256Hex(*now) != line.substr(5, 64)) return std::nullopt;
      }
    }
    bitmap.png = bytes->substr(end + 2);
    ok = bitmap.dpi > 0 && QuietPngCheck(bitmap.png);
  }
  if (!ok) {
    diagnostics(4, "Removing the damaged bitmap cache entry <%s>", path.c_str());
    unlink(path.c_str());
    return std::nullopt;
  }
  // Its time of use, for the trimming that removes the least recently used first.
  utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
  return bitmap;
}

void StoreBitmap(const std::string& key, const CachedBitmap& bitmap, const std::vector<std::string>& files) {
  if (!BitmapCacheDir()) return;
  std::string text = FormatString("papyrine bitmap 1\noffset %ld\ndpi %d\n", bitmap.offset, bitmap.dpi);
  for (const std::string& f : files) {
    std::optional<std::string> content = ReadPictureFile(f);
    // A newline in a path would split its header line in two, so such a file is not recorded.
    if (!content || f.find('\n') != std::string::npos) continue;
    text += "file " + Sha256Hex(*content) + " " + f + "\n";
  }
  text += "\n";
  text += bitmap.png;
  std::string path = EntryPath(key);
  // The temporary file lies beside the entry, so that the rename stays on one file system and
  // readers meet a whole entry or none. Its ending also keeps TrimBitmapCache from counting it.
  std::string temp = path + ".XXXXXX";
  // mkstemp writes the chosen name into its argument, which therefore has to be a writable,
  // terminated buffer.
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  bool ok = fd >= 0;
  int err = errno;
  if (ok) {
    {
      SignalsHeld held;
      RemoveOnSignal(name.data());
    }
    size_t done = 0;
    while (ok && done < text.size()) {
      // write may take only part of the data, so the loop goes on from what is done.
      ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n <= 0) {
        ok = false;
        err = errno;
      } else {
        done += static_cast<size_t>(n);
      }
    }
    // close can report a write error that came late; an earlier error keeps its own errno.
    if (close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (ok && rename(name.data(), path.c_str()) != 0) {
      ok = false;
      err = errno;
    }
    if (!ok) unlink(name.data());
    // Comes after the rename or unlink, so the name stays registered for as long as the temporary
    // file may exist.
    ForgetOnSignal(name.data());
  }
  if (!ok && !write_warned) {
    write_warned = true;
    diagnostics(1, "Cannot write to the bitmap cache <%s>: %s; bitmaps are not kept", cache_dir->c_str(),
                strerror(err));
  }
}

void TrimBitmapCache() {
  // Tests the variable instead of calling BitmapCacheDir, so a run that never used the cache does
  // not create its folder here.
  if (!cache_dir) return;
  long long most = SizeSetting();
  DIR* d = opendir(cache_dir->c_str());
  if (!d) return;
  struct Entry {
    std::string path;
    long long size;
    struct timespec used;
  };
  std::vector<Entry> entries;
  long long total = 0;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!name.ends_with(".bmp.pyr")) continue;
    std::string path = *cache_dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The modification time serves as time of use, because LookupBitmap renews it on every hit.
    entries.push_back({path, static_cast<long long>(st.st_size), st.st_mtim});
    total += st.st_size;
  }
  closedir(d);
  if (total <= most) return;
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec : a.used.tv_nsec < b.used.tv_nsec;
  });
  // Oldest first, until the rest fits: with a limit of 100 and sizes 60, 50 and 30, dropping the
  // 60 leaves 80 and ends the loop. A failed unlink frees nothing, so its size still counts.
  for (const Entry& e : entries) {
    if (total <= most) break;
    if (unlink(e.path.c_str()) == 0) total -= e.size;
  }
}

// Forgets the choice only; the entries on disk stay, and the next BitmapCacheDir reads the
// environment afresh.
void ResetBitmapCache() {
  cache_dir.reset();
  cache_chosen = false;
  write_warned = false;
}
