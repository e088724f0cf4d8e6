/*
 * Runs a headless LibreOffice on an RTF file and hands back the converted file as a string that
 * tests can search. Three thin wrappers differ in the export filter and extension they give to one
 * shared helper, which works in temporary directories and removes them before it returns. Without
 * LibreOffice the result is nullopt; a failed conversion marks the calling test as failed but
 * still returns a string.
 */
#include "lo_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "run.h"

namespace {

std::optional<std::string> ConvertWithLibreOffice(const std::string& rtf_path, const std::string& filter,
                                                  const std::string& ext) {
  std::string soffice = FindProgram("soffice");
  if (soffice.empty()) soffice = FindProgram("libreoffice");
  if (soffice.empty()) return std::nullopt;
  std::string out_dir = MakeTempDir("papyrine-lo-");
  // A private profile, so that parallel tests and earlier runs do not interfere.
  std::string profile = MakeTempDir("papyrine-lo-profile-");
  RunResult r = RunProgram({soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                            "--convert-to", filter, "--outdir", out_dir, rtf_path},
                           "", 240);
  // LibreOffice names its output after the input's stem: /x/omath.rtf with fodt becomes omath.fodt
  // in out_dir.
  std::string out = out_dir + "/" + std::filesystem::path(rtf_path).stem().string() + "." + ext;
  std::string text = ReadFile(out);
  EXPECT_TRUE(r.exited && r.status == 0 && FileExists(out))
      << "LibreOffice could not convert " << rtf_path << ": " << r.err << r.out;
  RemoveTree(out_dir);
  RemoveTree(profile);
  return text;
}

}  // namespace

std::optional<std::string> RtfToTextWithLibreOffice(const std::string& rtf_path) {
  return ConvertWithLibreOffice(rtf_path, "txt:Text (encoded):UTF8", "txt");
}

std::optional<std::string> RtfToHtmlWithLibreOffice(const std::string& rtf_path) {
  return ConvertWithLibreOffice(rtf_path, "html", "html");
}

std::optional<std::string> RtfToFlatOdtWithLibreOffice(const std::string& rtf_path) {
  return ConvertWithLibreOffice(rtf_path, "fodt", "fodt");
}

bool InOrder(const std::string& text, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const std::string& piece : pieces) {
    at = text.find(piece, at);
    if (at == std::string::npos) return false;
    // Moving past the match makes a repeated piece need a second occurrence.
    at += piece.size();
  }
  return true;
}
