// Colours are kept as RGB triples; each one the document uses gets one entry of the
// colour table, after the three fixed ones.

#include "text/colors.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "base/diagnostics.h"
#include "base/output.h"
#include "engine/convert.h"
#include "input/parser.h"

namespace {

// Every way of building one here stays within 0 to 1: model values are clamped or divided by 255,
// and mixes and complements of such colours cannot leave the range.
struct Rgb {
  double r, g, b;  // 0 to 1
};

// xcolor's base colours.
const struct {
  const char* name;
  Rgb rgb;
} kBaseColors[] = {
    {"red", {1, 0, 0}},
    {"green", {0, 1, 0}},
    {"blue", {0, 0, 1}},
    {"cyan", {0, 1, 1}},
    {"magenta", {1, 0, 1}},
    {"yellow", {1, 1, 0}},
    {"black", {0, 0, 0}},
    {"white", {1, 1, 1}},
    {"gray", {.5, .5, .5}},
    {"darkgray", {.25, .25, .25}},
    {"lightgray", {.75, .75, .75}},
    {"brown", {.75, .5, .25}},
    {"lime", {.75, 1, 0}},
    {"olive", {.5, .5, 0}},
    {"orange", {1, .5, 0}},
    {"pink", {1, .75, .75}},
    {"purple", {.75, 0, .25}},
    {"teal", {0, .5, .5}},
    {"violet", {.5, 0, .5}},
};

// Colours the document defined.
std::map<std::string, Rgb> defined;
// The entries of the colour table after the automatic colour, as bytes; the first
// three are fixed.
struct Entry {
  int r, g, b;
  // Orders by red, then green, then blue, so two entries count as the same map key exactly when
  // all three bytes agree.
  bool operator<(const Entry& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};
// Position matters: the entry at offset i has colour number i + 1, so entries are only appended
// until a reset, and entry_index must change together with this vector.
std::vector<Entry> entries;
std::map<Entry, int> entry_index;

// Each entry is pushed before its number is taken from the size, which gives red 1, green 2 and
// blue 3.
void AddFixedEntries() {
  entries.clear();
  entry_index.clear();
  for (Entry e : {Entry{255, 0, 0}, Entry{0, 255, 0}, Entry{0, 0, 255}}) {
    entries.push_back(e);
    entry_index.emplace(e, static_cast<int>(entries.size()));
  }
}

// The negated test sends NaN to 0 along with zero and negative values. Between the ends the value
// is rounded: 0.5 gives 127.5, hence 128.
int Byte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<int>(std::lround(v * 255));
}

// Returns the number to write after \cf. Colours are compared as bytes, so two that round alike
// share an entry. With only the fixed entries present, orange becomes 255,128,0 and gets 4; asking
// again returns 4, and pure red returns 1.
int EntryOf(const Rgb& c) {
  if (entries.empty()) AddFixedEntries();
  Entry e{Byte(c.r), Byte(c.g), Byte(c.b)};
  // The number offered is the one the entry will have once pushed; if the colour is already known,
  // emplace keeps the old number and nothing is appended.
  auto [it, fresh] = entry_index.emplace(e, static_cast<int>(entries.size()) + 1);
  if (fresh) entries.push_back(e);
  return it->second;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\n") - b + 1);
}

// Numbers separated by commas (or blanks); false when one is not a number.
bool Numbers(const std::string& text, std::vector<double>* out) {
  std::string t = text;
  // With commas turned into blanks, empty fields vanish: "1,,0" yields two numbers, so callers
  // must check the count.
  for (char& c : t)
    if (c == ',') c = ' ';
  const char* p = t.c_str();
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == '\n') p++;
    if (!*p) break;
    char* end = nullptr;
    double v = strtod(p, &end);
    // No progress by strtod means the text here is not a number; "0.5x" fails on the second round,
    // at the x. Infinity and NaN are refused as well.
    if (end == p || !std::isfinite(v)) return false;
    out->push_back(v);
    p = end;
  }
  return true;
}

// A value in one of xcolor's models.
std::optional<Rgb> FromModel(const std::string& model_list, const std::string& value) {
  // "rgb/cmyk" gives a value for each model; the first is enough.
  std::string model = Trim(model_list.substr(0, model_list.find('/')));
  // Cut at the first slash like the model list, so that "rgb/cmyk" with "1,0,0/0,1,1,0" is read as
  // rgb 1,0,0.
  std::string v = Trim(value.substr(0, value.find('/')));
  std::vector<double> n;
  auto clamp = [](double x) { return x < 0 ? 0 : x > 1 ? 1 : x; };
  if (model == "HTML") {
    if (v.size() != 6) return std::nullopt;
    for (char c : v)
      if (!isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // The checks above leave exactly six hex digits, so this cannot fail or overflow. FF8000
    // splits into 255, 128 and 0.
    long x = strtol(v.c_str(), nullptr, 16);
    return Rgb{((x >> 16) & 255) / 255.0, ((x >> 8) & 255) / 255.0, (x & 255) / 255.0};
  }
  if (!Numbers(v, &n)) return std::nullopt;
  if (model == "rgb" && n.size() == 3) return Rgb{clamp(n[0]), clamp(n[1]), clamp(n[2])};
  if (model == "RGB" && n.size() == 3) return Rgb{clamp(n[0] / 255), clamp(n[1] / 255), clamp(n[2] / 255)};
  if (model == "gray" && n.size() == 1) return Rgb{clamp(n[0]), clamp(n[0]), clamp(n[0])};
  if (model == "Gray" && n.size() == 1) return Rgb{clamp(n[0] / 15), clamp(n[0] / 15), clamp(n[0] / 15)};
  if (model == "cmy" && n.size() == 3) return Rgb{1 - clamp(n[0]), 1 - clamp(n[1]), 1 - clamp(n[2])};
  if (model == "cmyk" && n.size() == 4) {
    // Black scales down what the other inks leave: 0,0.5,1,0.2 gives 0.8, 0.4, 0.
    double k = clamp(n[3]);
    return Rgb{(1 - clamp(n[0])) * (1 - k), (1 - clamp(n[1])) * (1 - k), (1 - clamp(n[2])) * (1 - k)};
  }
  return std::nullopt;
}

// The document's definitions are searched first, so redefining "red" hides the base colour. Case
// matters.
std::optional<Rgb> Named(const std::string& name) {
  auto d = defined.find(name);
  if (d != defined.end()) return d->second;
  for (const auto& c : kBaseColors)
    if (name == c.name) return c.rgb;
  return std::nullopt;
}

// A name or a mix of xcolor's form: red!30 (30 % red, the rest white),
// blue!50!black, a leading minus for the complement.
std::optional<Rgb> FromExpression(const std::string& expression) {
  std::string e = Trim(expression);
  bool complement = false;
  while (!e.empty() && e[0] == '-') {
    complement = !complement;
    e.erase(0, 1);
  }
  // The parts alternate between colour and percentage: "blue!50!black" becomes blue, 50, black.
  // The last push is unconditional, so parts[0] exists even for an empty expression.
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bang = e.find('!'); bang != std::string::npos; bang = e.find('!', start)) {
    parts.push_back(Trim(e.substr(start, bang - start)));
    start = bang + 1;
  }
  parts.push_back(Trim(e.substr(start)));
  std::optional<Rgb> c = Named(parts[0]);
  if (!c) return std::nullopt;
  // Mixes from left to right, each step using the result so far; a percentage with no colour after
  // it mixes with white. red!50!blue!50 gives 0.5,0,0.5 and then 0.75,0.5,0.75.
  for (size_t i = 1; i < parts.size(); i += 2) {
    char* end = nullptr;
    double p = strtod(parts[i].c_str(), &end);
    // The whole part must be a number from 0 to 100, so the empty part in "red!" makes the
    // expression fail.
    if (end == parts[i].c_str() || *end || !(p >= 0 && p <= 100)) return std::nullopt;
    Rgb other{1, 1, 1};
    if (i + 1 < parts.size()) {
      std::optional<Rgb> o = Named(parts[i + 1]);
      if (!o) return std::nullopt;
      other = *o;
    }
    double f = p / 100;
    c = Rgb{f * c->r + (1 - f) * other.r, f * c->g + (1 - f) * other.g, f * c->b + (1 - f) * other.b};
  }
  // Applied to the finished mix, not its first colour: -red!50 turns 1,0.5,0.5 into 0,0.5,0.5.
  if (complement) c = Rgb{1 - c->r, 1 - c->g, 1 - c->b};
  return c;
}

// Reads [model]{value} or {expression}. Both arguments are consumed before the colour is judged,
// so after a failure reading goes on behind them.
std::optional<Rgb> ReadColor() {
  std::optional<std::string> model = getBracketParam();
  if (model) UpdateLineNumber(*model);
  std::string value = getBraceParam();
  UpdateLineNumber(value);
  std::optional<Rgb> c = model ? FromModel(*model, value) : FromExpression(value);
  if (!c)
    diagnostics(1, "Colour <%s%s%s> not understood; the text keeps its colour", model ? model->c_str() : "",
                model ? ":" : "", value.c_str());
  return c;
}

}  // namespace

// Colour numbers handed out earlier no longer hold after this, except those of the three fixed
// entries.
void ResetColors() {
  defined.clear();
  AddFixedEntries();
}

std::optional<int> ReadColorArgument() {
  std::optional<Rgb> c = ReadColor();
  if (!c) return std::nullopt;
  return EntryOf(*c);
}

// Unlike ReadColorArgument, this takes the expression from the caller and gives no warning when it
// fails.
std::optional<int> ColorEntryOf(const std::string& expression) {
  std::optional<Rgb> c = FromExpression(expression);
  if (!c) return std::nullopt;
  return EntryOf(*c);
}

void CmdColor(int code) {
  switch (code) {
    case COLOR_TEXT: {
      std::optional<int> entry = ReadColorArgument();
      std::string text = getBraceParam();
      UpdateLineNumber(text);
      if (GetTexMode() == MODE_VERTICAL) SetTexMode(MODE_HORIZONTAL);
      // Without an entry neither brace of the RTF group is written, so the group stays balanced
      // and the text is still converted.
      if (entry) fprintRTF("{\\cf%d ", *entry);
      ConvertString("{" + text + "}");
      if (entry) fprintRTF("}");
      break;
    }
    case COLOR_SET:
      // The colour lasts to the end of the group, as the RTF group around it does.
      if (std::optional<int> entry = ReadColorArgument()) fprintRTF("\\cf%d ", *entry);
      break;
    case COLOR_DEFINE:
    case COLOR_LET: {
      std::optional<std::string> type = getBracketParam();
      if (type) UpdateLineNumber(*type);
      std::string name = Trim(getBraceParam());
      UpdateLineNumber(name);
      std::optional<Rgb> c;
      if (code == COLOR_DEFINE) {
        std::string model = getBraceParam();
        std::string value = getBraceParam();
        UpdateLineNumber(model);
        UpdateLineNumber(value);
        c = FromModel(model, value);
        if (!c)
          diagnostics(1, "Colour <%s> defined as <%s:%s> not understood; it is not defined", name.c_str(),
                      model.c_str(), value.c_str());
      } else {
        std::string value = getBraceParam();
        UpdateLineNumber(value);
        c = FromExpression(value);
        if (!c) diagnostics(1, "Colour <%s> not understood; <%s> is not defined", value.c_str(), name.c_str());
      }
      // The computed triple is stored, so redefining the source colour later does not change this
      // one. A failed definition leaves an earlier one of that name in place. No table entry is
      // made until the colour is used.
      if (c && !name.empty()) defined[name] = *c;
      break;
    }
    default: break;
  }
}

// Writes the entries in number order as they stand at the call; a colour first used afterwards is
// not in the emitted text.
void WriteColorTable(void (*emit)(std::string_view text)) {
  if (entries.empty()) AddFixedEntries();
  // The empty first entry is the reader's automatic colour, so red is 1, green 2, blue 3.
  std::string text = "{\\colortbl;";
  for (const Entry& e : entries) text += FormatString("\\red%d\\green%d\\blue%d;", e.r, e.g, e.b);
  text += "}\n";
  emit(text);
}
