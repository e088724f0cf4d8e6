#include "lo_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "run.h"

std::optional<std::string> RtfToTextWithLibreOffice(const std::string& rtf_path) {
  std::string soffice = FindProgram("soffice");
  if (soffice.empty()) soffice = FindProgram("libreoffice");
  if (soffice.empty()) return std::nullopt;
  std::string out_dir = MakeTempDir("papyrine-lo-");
  // A private profile, so that parallel tests and earlier runs do not interfere.
  std::string profile = MakeTempDir("papyrine-lo-profile-");
  RunResult r = RunProgram({soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                            "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out_dir, rtf_path},
                           "", 240);
  std::string txt = out_dir + "/" + std::filesystem::path(rtf_path).stem().string() + ".txt";
  std::string text = ReadFile(txt);
  EXPECT_TRUE(r.exited && r.status == 0 && FileExists(txt))
      << "LibreOffice could not convert " << rtf_path << ": " << r.err << r.out;
  RemoveTree(out_dir);
  RemoveTree(profile);
  return text;
}

std::optional<std::string> RtfToFlatOdtWithLibreOffice(const std::string& rtf_path) {
  std::string soffice = FindProgram("soffice");
  if (soffice.empty()) soffice = FindProgram("libreoffice");
  if (soffice.empty()) return std::nullopt;
  std::string out_dir = MakeTempDir("papyrine-lo-");
  std::string profile = MakeTempDir("papyrine-lo-profile-");
  RunResult r = RunProgram({soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                            "--convert-to", "fodt", "--outdir", out_dir, rtf_path},
                           "", 240);
  std::string fodt = out_dir + "/" + std::filesystem::path(rtf_path).stem().string() + ".fodt";
  std::string xml = ReadFile(fodt);
  EXPECT_TRUE(r.exited && r.status == 0 && FileExists(fodt))
      << "LibreOffice could not convert " << rtf_path << ": " << r.err << r.out;
  RemoveTree(out_dir);
  RemoveTree(profile);
  return xml;
}
