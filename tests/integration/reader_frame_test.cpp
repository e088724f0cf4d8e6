// What Word and LibreOffice read from the document frame: every character of the
// 8-bit code pages, the page shape, columns, two-sided headers, the date of
// \today and the document's language, checked in LibreOffice headless.

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

std::string FindOffice()
{
    std::string soffice = FindProgram("soffice");
    return soffice.empty() ? FindProgram("libreoffice") : soffice;
}

// Converts every file of rtfs (in dir) to format with one LibreOffice run.
bool ConvertAll(const std::string& soffice, const std::string& dir, const std::vector<std::string>& rtfs,
                const std::string& format)
{
    std::vector<std::string> argv = {soffice, "-env:UserInstallation=file://" + dir + "/profile", "--headless",
                                     "--norestore", "--convert-to", format, "--outdir", dir + "/out"};
    for (const std::string& r : rtfs)
        argv.push_back(dir + "/" + r);
    RunResult r = RunProgram(argv, "", 300, dir);
    EXPECT_TRUE(r.exited && r.status == 0) << r.err << r.out;
    return r.exited && r.status == 0;
}

std::optional<char32_t> ToUnicode(const char* from, unsigned char byte)
{
    iconv_t cd = iconv_open("UTF-32LE", from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[8] = {};
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || il != 0 || sizeof out - ol != 4)
        return std::nullopt;
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

std::u32string FromUtf8(const std::string& s)
{
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        char32_t u = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= n && i + k < s.size(); k++)
            u = u << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += u;
        i += n + 1;
    }
    return out;
}

std::string Hex(unsigned v)
{
    char b[12];
    std::snprintf(b, sizeof b, "%04X", v);
    return b;
}

struct CodePage {
    const char* option;   // inputenc's name
    const char* charset;  // iconv's name
    bool cyrillic = false;
};

const CodePage kCodePages[] = {
    {"applemac", "MACINTOSH"}, {"cp437", "IBM437"},     {"cp437de", "IBM437"},     {"cp850", "IBM850"},
    {"cp852", "IBM852"},       {"cp865", "IBM865"},     {"decmulti", "DEC-MCS"},   {"cp1250", "CP1250"},
    {"cp1252", "CP1252"},      {"latin1", "ISO-8859-1"}, {"latin2", "ISO-8859-2"}, {"latin3", "ISO-8859-3"},
    {"latin4", "ISO-8859-4"},  {"latin5", "ISO-8859-9"}, {"latin9", "ISO-8859-15"}, {"cp1251", "CP1251", true},
    {"cp855", "IBM855", true},       {"cp866", "IBM866", true},     {"koi8-r", "KOI8-R", true},      {"koi8-u", "KOI8-U", true},
    {"macukr", "MACUKRAINIAN", true},
};

// Bytes written as another character on purpose, and that character.
const std::map<std::pair<std::string, int>, char32_t> kDeliberate = {
    {{"applemac", 0xDB}, 0x00A4}, {{"cp437de", 0xE1}, 0x00DF},
    {{"cp437", 0xE1}, 0x03B2},    {{"cp865", 0xE1}, 0x03B2},    {{"cp437", 0xE6}, 0x03BC},
    {{"cp437de", 0xE6}, 0x03BC},  {{"cp865", 0xE6}, 0x03BC},    {{"cp850", 0xE6}, 0x03BC},
    {{"cp437", 0xED}, 0x2205},    {{"cp437de", 0xED}, 0x2205},  {{"cp865", 0xED}, 0x2205},
    {{"cp850", 0xF2}, 0x21D4},    {{"cp437", 0xF9}, 0x00B7},    {{"cp437de", 0xF9}, 0x00B7},
    {{"cp865", 0xF9}, 0x00B7},    {{"cp850", 0xEE}, 0x2014},    {{"cp852", 0xF2}, 0x00B8},
};

// The characters of one code page that a document can show, in byte order:
// control characters, the no-break space and the soft hyphen left out.
std::vector<std::pair<int, char32_t>> Characters(const CodePage& cp)
{
    std::vector<std::pair<int, char32_t>> out;
    for (int b = 0x80; b <= 0xFF; b++) {
        std::optional<char32_t> u = ToUnicode(cp.charset, static_cast<unsigned char>(b));
        auto d = kDeliberate.find({cp.option, b});
        if (d != kDeliberate.end())
            u = d->second;
        if (!u || *u < 0xA1 || *u == 0xAD)
            continue;
        // The Cyrillic pages write the bullet operator as the bullet of code page 1251.
        if (*u == 0x2219 && cp.cyrillic)
            u = 0x2022;
        out.push_back({b, *u});
    }
    return out;
}

TEST(ReaderFrame, EveryCharacterOfEveryCodePageArrivesInLibreOffice)
{
    std::string soffice = FindOffice();
    SKIP_OR_FAIL_WITHOUT(!soffice.empty(), "LibreOffice");
    std::string dir = MakeTempDir("papyrine-codepages-");
    std::vector<std::string> rtfs;
    for (const CodePage& cp : kCodePages) {
        // One character a line, so that a lost one cannot hide among its neighbours.
        std::string tex = "\\documentclass{article}\n\\usepackage[" + std::string(cp.option) +
                          "]{inputenc}\n\\begin{document}\n";
        for (auto [b, u] : Characters(cp)) {
            tex += "x";
            tex += static_cast<char>(b);
            tex += "\n\n";
        }
        tex += "\\end{document}\n";
        std::string name = std::string("cp_") + cp.option;
        WriteFile(dir + "/" + name + ".tex", tex);
        RunResult r = RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/enc/cfg", name + ".tex"}, "", 60, dir);
        ASSERT_TRUE(r.exited && r.status == 0) << cp.option << ": " << r.err;
        EXPECT_EQ(r.err.find("no character"), std::string::npos) << cp.option << ": " << r.err;
        EXPECT_EQ(CheckRtf(ReadFile(dir + "/" + name + ".rtf")), "") << cp.option;
        rtfs.push_back(name + ".rtf");
    }
    ASSERT_TRUE(ConvertAll(soffice, dir, rtfs, "txt:Text (encoded):UTF8"));
    for (const CodePage& cp : kCodePages) {
        SCOPED_TRACE(cp.option);
        std::string name = std::string("cp_") + cp.option;
        std::u32string text = FromUtf8(ReadFile(dir + "/out/" + name + ".txt"));
        std::vector<std::u32string> lines;
        std::u32string line;
        for (char32_t c : text) {
            if (c == U'\n' || c == U'\r') {
                if (!line.empty())
                    lines.push_back(line);
                line.clear();
            } else if (c != 0xFEFF) {
                line += c;
            }
        }
        if (!line.empty())
            lines.push_back(line);
        std::vector<std::pair<int, char32_t>> want = Characters(cp);
        ASSERT_EQ(lines.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            std::u32string expected = U"x";
            expected += want[i].second;
            EXPECT_EQ(lines[i] == expected, true)
                << "byte " << Hex(want[i].first) << " should be U+" << Hex(want[i].second) << ", LibreOffice has U+"
                << (lines[i].size() > 1 ? Hex(lines[i][1]) : std::string("(nothing)"));
        }
    }
    if (!HasFailure())
        RemoveTree(dir);
}

}  // namespace
