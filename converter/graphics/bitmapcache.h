#pragma once
// The folder of rendered bitmaps kept between runs, and the digest that names them.

#include <optional>
#include <string>
#include <vector>

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const std::string& bytes);

struct CachedBitmap {
  std::string png;  // the PNG file's bytes
  long offset = 0;  // the baseline offset in pixels
  int dpi = 0;      // the resolution it was rendered at
};

// The cache folder: PAPYRINE_CACHE (off: none), else $XDG_CACHE_HOME/papyrine, else
// ~/.cache/papyrine, created 0700. None, after one warning, when it cannot be used.
std::optional<std::string> BitmapCacheDir();

// The entry kept under key, when it is there, its PNG passes the check, and every
// file it was rendered from still has the content it had; a damaged entry is removed.
std::optional<CachedBitmap> LookupBitmap(const std::string& key);

// Keeps a rendered bitmap under key, with the files it was read from (absolute
// paths); written under a temporary name and renamed, so that a conversion running
// at the same time reads the old entry or the new one, never half of one.
void StoreBitmap(const std::string& key, const CachedBitmap& bitmap, const std::vector<std::string>& files);

// Removes the least recently used entries until the folder holds at most
// PAPYRINE_CACHE_MAX bytes (default 512 MB; K, M and G suffixes allowed).
void TrimBitmapCache();

// Forgets the folder chosen and the warnings given.
void ResetBitmapCache();
