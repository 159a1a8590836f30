// The demo disc writer: parses the source text, writes the configuration file in
// the engine's block layout and draws the warning pages with a small built-in font.
#include "tools/lib/DemoDisc.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tools/lib/DataFileWriter.h"
#include "tools/lib/DemoFont.h"
#include "tools/lib/DemoPlay.h"
#include "tools/lib/FontWriter.h"
#include "tools/lib/MaterialWriter.h"
#include "tools/lib/RenderWriter.h"
#include "tools/lib/TextureEncoder.h"
#include "tools/lib/TextureWriter.h"
#include "tools/lib/TplWriter.h"

namespace demo {

// A language's place in this list is its number everywhere: in the offers, in the configuration's
// flag rows and as the key of the warning pages. Reordering the names would change what the
// written files mean. "ger", for instance, is language 3 and names the page warning_ger.tpl.
const char* const kLanguageShortNames[15] = {"eng", "spa", "fre", "ger", "dut", "ita", "dan", "swe",
                                             "jap", "chi", "kor", "rus", "nor", "fin", "por"};
// The place in this list is the region number, used to index the source's offers and written as
// the disc's own region: "eu" is 2.
const char* const kRegionShortNames[4] = {"ww", "na", "eu", "jp"};

namespace {

using fixture::DataFileWriter;

// Type ids and block versions of the configuration objects as the engine reads them.
constexpr uint32_t kConfigurationTypeId = 440;
constexpr uint32_t kCoreConfigTypeId = 650;
constexpr uint32_t kCoreRegionTypeId = 3603813742u;
constexpr uint32_t kEngineConfigWiiTypeId = 6;
constexpr uint32_t kNetworkConfigTypeId = 652;
constexpr uint32_t kGameConfigTypeId = 653;

// Gives the name's index, or -1 when it is not in the list. The match is exact and case-sensitive.
// An empty name matches nothing here, so a word left out of a source line is reported by the
// callers as an unknown name.
int FindName(const char* const* names, int count, const std::string& name) {
    for (int i = 0; i < count; ++i)
        if (name == names[i]) return i;
    return -1;
}

// Accepts the text only if the whole of it is one number, and leaves *out untouched otherwise.
// Empty text is refused first, because strtod would convert nothing, stop at the terminator and so
// look like a valid 0.
bool ParseNumber(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // The conversions set errno on overflow but do not clear it on success, so a stale error from
    // an earlier call would make a good number fail.
    errno = 0;
    // Hexadecimal is read as an integer after its prefix: "0x300000" gives 3145728, which a double
    // holds exactly. A bare "0x" is too short for this branch and is refused below, where strtod
    // stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        unsigned long long v = strtoull(text.c_str() + 2, &end, 16);
        if (*end || errno) return false;
        *out = static_cast<double>(v);
        return true;
    }
    double v = strtod(text.c_str(), &end);
    if (*end || errno) return false;
    *out = v;
    return true;
}

// The keys a source may set, with the engine's defaults.
const std::map<std::string, double>& Defaults() {
    // The table does two jobs: the parser accepts just the keys listed here, and the writers fall
    // back on these values. A new setting needs its entry here and a line in a writer that reads
    // it.
    static const std::map<std::string, double> defaults = {
        {"engine.update_rate", 0},          // 0 30 Hz, 1 60 Hz, 2 20 Hz
        {"engine.max_controllers", 1},
        {"engine.classic_controller", 0},
        {"engine.crop_movies", 0},
        {"engine.sideways_remote", 0},
        {"engine.safety_screen_extra", 0},
        {"engine.audio_streamers", 4},
        {"engine.default_fov", 75},
        {"network.port", 9876},
        {"network.scoreboard_rows", 10},
        {"game.pool_size", 0x300000},
        {"game.video_size", 0x200000},
        {"game.map_size", 0x400000},
        {"game.map_video_size", 0xC00000},
        {"game.region_pool_size", 0x60000},
        {"game.dynamic_instance_size", 0x60000},
        {"game.game_capture_size", 0x4000},
        {"game.map_capture_size", 0x18000},
        {"game.profile_size", 0x1000},
        {"game.threaded_rendering", 1},
        {"game.fixed_save_id", 0},
    };
    return defaults;
}

// The source's value wins over the default. A key missing from both makes at() throw
// std::out_of_range, so a key a writer asks for must stand in the defaults table, spelled the
// same.
double Value(const DemoSource& s, const char* key) {
    auto it = s.values.find(key);
    return it != s.values.end() ? it->second : Defaults().at(key);
}
// Drops any fraction, so 2.9 becomes 2. A setting that should keep its fraction, as the field of
// view does, is read with Value instead.
int32_t Int(const DemoSource& s, const char* key) { return static_cast<int32_t>(Value(s, key)); }
// Compares before any conversion to integer, so 0.5 and 2 both count as on and the byte written is
// 0 or 1.
uint8_t Flag(const DemoSource& s, const char* key) { return Value(s, key) != 0 ? 1 : 0; }

void WriteCoreConfig(DataFileWriter& w, const DemoSource& s) {
    w.Object(kCoreConfigTypeId).Begin(4);
    // The 4 announces the region objects that follow, so it must agree with the number of entries
    // the loop below goes through and with kRegionShortNames.
    w.S32(s.region).S32(4);
    for (const RegionOffer& r : s.regions) {
        w.Object(kCoreRegionTypeId).Begin(1);
        // The 15 announces one flag for each language. The offered list is turned into flags by
        // index, so the order and repeats of an "offer" line leave no trace: a list of 3, 0, 3
        // sets flags 0 and 3. A region without an "offer" line is still written, with no language
        // flagged by an offer, to keep the count right.
        w.S32(r.defaultLanguage).S32(15);
        for (int language = 0; language < 15; ++language) {
            bool offered = false;
            for (int o : r.offered) offered = offered || o == language;
            w.U8(offered ? 1 : 0);
        }
        // Each language is voiced in itself.
        for (int language = 0; language < 15; ++language) w.S32(language);
        w.End();
    }
    w.End();
}

// The engine's base block at version 57, every field at the engine's default unless
// the source names it.
void WriteEngineBase(DataFileWriter& w, const DemoSource& s) {
    // One source setting fills three neighbouring fields below, so the three rates cannot be set
    // apart from a source.
    const int32_t rate = Int(s, "engine.update_rate");
    // The values carry no names, so position and width are all that tell one from another. Adding,
    // dropping or resizing one shifts every later field of the block, and a change of layout
    // belongs with a change of the version number given here.
    w.Begin(57);
    w.S32(0x100000).S32(0x100000).S32(0).S32(0x200000);
    w.S32(rate).S32(rate).S32(rate);
    w.S32(0x400000).S32(0x80000).S32(0x4800).S32(0x1400000).S32(0x1400000);
    w.U8(0).U8(0);
    w.S32(0).F32(85.0f).F32(85.0f).S32(1).U8(0);
    w.U8(0).U8(1).U8(0).S32(0).S32(0);  // wide virtual resolution: off
    w.U8(0).U8(1).U8(0).S32(0).S32(0);  // virtual resolution: off
    // The field of view goes through Value rather than Int, so a source may give a fractional
    // angle such as 67.5.
    w.F32(7.0f).F32(static_cast<float>(Value(s, "engine.default_fov"))).F32(0.05f).F32(600.0f).F32(1024.0f);
    w.S32(5000).S32(2).S32(0x1000).S32(0x3000);
    w.F32(0.1f).F32(0.08f).F32(0.04f);
    w.F32(0.12f).F32(300.0f);
    w.S32(Int(s, "engine.audio_streamers")).S32(8).S32(0x10000).U32(0).S32(0);
    w.S32(0x80000).S32(5000).S32(2000).S32(1000).S32(1024).S32(64).S32(32).S32(256).S32(1).S32(10).S32(10);
    w.F32(0.5f).F32(5.0f);
    w.S32(0x40000).S32(0x8000).S32(0x100000).S32(0x200);
    w.S32(100).S32(4000).S32(100).S32(18000).S32(350);
    w.F32(15.0f).F32(8.0f).F32(15.0f);
    w.S32(0);  // unused array: empty
    w.F32(1.0f).F32(1.0f).F32(1.0f).F32(1.0f);
    w.S32(0);  // LOD transition distances: none
    w.F32(0.1f).F32(0.001f).F32(0.01f).U8(1);
    w.S32(0);  // unused array: empty
    w.S32(0x40000).U32(0).U32(0).F32(2.0f).F32(0.1f);
    w.S32(2).S32(1).U8(0);
    w.End();
}

void WriteEngineConfig(DataFileWriter& w, const DemoSource& s) {
    // The base block, with its own version, is nested inside this one and comes first; the
    // console's own fields follow it. Writing them before the base would put them where the base's
    // version is expected.
    w.Object(kEngineConfigWiiTypeId).Begin(3);
    WriteEngineBase(w, s);
    w.U8(Flag(s, "engine.classic_controller"))
        .S32(Int(s, "engine.max_controllers"))
        .U8(Flag(s, "engine.crop_movies"))
        .U8(Flag(s, "engine.sideways_remote"))
        .U8(Flag(s, "engine.safety_screen_extra"));
    w.End();
}

void WriteNetworkConfig(DataFileWriter& w, const DemoSource& s) {
    w.Object(kNetworkConfigTypeId).Begin(4);
    // The port is narrowed to 16 bits, so a source's value has to lie within 0 to 65535 to reach
    // the file unchanged.
    w.S32(101).U16(static_cast<uint16_t>(Int(s, "network.port"))).S32(16384).U8(0).U8(0);
    w.S32(Int(s, "network.scoreboard_rows"));
    w.End();
}

void WriteGameConfig(DataFileWriter& w, const DemoSource& s) {
    w.Object(kGameConfigTypeId).Begin(8);
    // The pool sizes go from double straight to unsigned, so one above 0x7FFFFFFF is not forced
    // through the signed range of Int. The capture and profile sizes further down are signed
    // fields and do use Int.
    w.U32(static_cast<uint32_t>(Value(s, "game.pool_size"))).U32(0);
    w.U32(static_cast<uint32_t>(Value(s, "game.video_size"))).U32(100);
    w.U32(0x60000).U32(0).U32(0x60000).U32(30);
    w.U32(static_cast<uint32_t>(Value(s, "game.map_size"))).U32(0);
    w.U32(static_cast<uint32_t>(Value(s, "game.map_video_size"))).U32(100).F32(1.0f);
    w.U32(static_cast<uint32_t>(Value(s, "game.region_pool_size")));
    w.U32(static_cast<uint32_t>(Value(s, "game.dynamic_instance_size"))).U32(0x10000);
    w.S32(Int(s, "game.game_capture_size")).S32(Int(s, "game.map_capture_size")).S32(Int(s, "game.profile_size"));
    w.U8(Flag(s, "game.threaded_rendering")).U8(Flag(s, "game.fixed_save_id"));
    w.End();
}

// --- Pictures -------------------------------------------------------------------------------

constexpr int kPageWidth = 320;
// The height must hold the band, the margin and kPageLines lines of text: the eleventh line starts
// at 24 + 12 + 10 * 18 = 216 and its letters end at 230, inside the 240 rows.
constexpr int kPageHeight = 240;
// Each dot of the font becomes a square of this many pixels a side, so a letter covers 10 by 14
// pixels.
constexpr int kScale = 2;
// Five columns of the letter and one blank, scaled: 12 pixels from one letter's left edge to the
// next.
constexpr int kAdvance = 6 * kScale;
// Seven rows of the letter and two blank, scaled: 18 pixels from one line to the next.
constexpr int kLineHeight = 9 * kScale;
constexpr int kBand = 24;
constexpr int kMargin = 12;
// (320 - 24) / 12 rounds down to 24 characters. The parser refuses longer lines and the page
// writer cuts them, both by this constant.
constexpr int kPageColumns = (kPageWidth - 2 * kMargin) / kAdvance;
// (240 - 24 - 12) / 18 rounds down to 11 lines, which the parser enforces for each page of each
// language.
constexpr int kPageLines = (kPageHeight - kBand - kMargin) / kLineHeight;

// One letter of the built-in font, a byte for each row from the top down. The drawing loop tests
// bits 4 to 0 only, so higher bits would have no effect.
struct Glyph {
    char c;
    uint8_t rows[7];  // five columns each, the leftmost in bit 4
};

// Searched by character, so the order of entries is free and a new character needs only its own
// entry. Only capitals are held, as FindGlyph folds small letters onto them; the space has no
// entry and is drawn by leaving the paper bare.
const Glyph kFont[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {'-', {0, 0, 0, 31, 0, 0, 0}},       {'.', {0, 0, 0, 0, 0, 12, 12}},      {',', {0, 0, 0, 0, 12, 4, 8}},
    {':', {0, 12, 12, 0, 12, 12, 0}},    {'!', {4, 4, 4, 4, 4, 0, 4}},        {'?', {14, 17, 1, 2, 4, 0, 4}},
    {'/', {1, 2, 2, 4, 8, 8, 16}},       {'\'', {4, 4, 8, 0, 0, 0, 0}},       {'(', {2, 4, 8, 8, 8, 4, 2}},
    {')', {8, 4, 2, 2, 2, 4, 8}},
};

// Folds the plain letters a to z by arithmetic, independent of the locale. The search is by single
// bytes, so a character that UTF-8 writes in two bytes finds no entry for either and takes up two
// blank columns.
const Glyph* FindGlyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    return nullptr;  // drawn as a blank
}

}  // namespace

// Reads the source line by line into a local object and copies it to *out only after the closing
// checks, so a failed parse leaves the caller's object as it was. The first error ends the parse;
// error may be null when the reason is not wanted.
bool ParseDemoSource(const std::string& text, DemoSource* out, std::string* error) {
    DemoSource s;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    int gameLine = 0;  // the line that opened the game section
    // Takes the line number by reference, so the message carries whatever number holds at the time
    // of the call. The checks after the loop rely on this and set it before they fail.
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // Comments go before the line is split, so the mark cannot be part of a warning's text or
        // of any other value. A line holding only a comment becomes empty and is skipped below,
        // though it still counts in the line numbers.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        // Once the game section is open, every later line that is not blank belongs to it, and
        // nothing closes it: the disc's own settings have to come before "game". The test stands
        // ahead of the key comparisons so that a game line starting with a word such as "region"
        // reaches the game's parser.
        if (gameLine) {
            std::vector<std::string> split{key};
            for (std::string word; words >> word;) split.push_back(word);
            std::string why;
            if (!ParseGameLine(split, &s.game, &why)) return fail(why);
            continue;
        }
        if (key == "game") {
            std::string extra;
            if (words >> extra) return fail("\"game\" takes no argument");
            // Doubles as the mark that the section is open. Lines count from 1, so 0 can mean that
            // there is no game section.
            gameLine = number;
            s.game.present = true;
            continue;
        }
        if (key == "region") {
            std::string name;
            words >> name;
            const int region = FindName(kRegionShortNames, 4, name);
            if (region < 0) return fail("unknown region \"" + name + "\"");
            s.region = region;
        } else if (key == "offer") {
            // offer <region> <default language> <offered languages...>
            std::string regionName, defaultName, name;
            // If words are missing, the names stay empty and the lookups below refuse them, so a
            // short line needs no check of its own.
            words >> regionName >> defaultName;
            const int region = FindName(kRegionShortNames, 4, regionName);
            if (region < 0) return fail("unknown region \"" + regionName + "\"");
            const int def = FindName(kLanguageShortNames, 15, defaultName);
            if (def < 0) return fail("unknown language \"" + defaultName + "\"");
            RegionOffer offer;
            offer.defaultLanguage = def;
            while (words >> name) {
                const int language = FindName(kLanguageShortNames, 15, name);
                if (language < 0) return fail("unknown language \"" + name + "\"");
                offer.offered.push_back(language);
            }
            if (offer.offered.empty()) return fail("a region offers at least one language");
            // A second "offer" for the same region replaces the first rather than adding to it.
            s.regions[region] = offer;
        } else if (key == "warning") {
            // warning <language> <main|extra> <text of one line>
            std::string languageName, page;
            words >> languageName >> page;
            const int language = FindName(kLanguageShortNames, 15, languageName);
            if (language < 0) return fail("unknown language \"" + languageName + "\"");
            if (page != "main" && page != "extra") return fail("a page is \"main\" or \"extra\"");
            std::string rest;
            // Takes the rest of the line whole, so spaces within the text survive, where reading
            // word by word would lose them. Only the blanks before the first character are
            // removed. With no text at all the line is kept as an empty one, which leaves a gap on
            // the page.
            std::getline(words, rest);
            const size_t first = rest.find_first_not_of(" \t");
            rest = first == std::string::npos ? "" : rest.substr(first);
            // The length is counted in bytes, as the drawing is: 24 pass and 25 are refused.
            if (static_cast<int>(rest.size()) > kPageColumns)
                return fail("a page line holds at most " + std::to_string(kPageColumns) + " characters");
            // The entry for the language comes into being at its first line, and later lines are
            // added below it in source order. An entry here is what makes DemoDiscFiles write that
            // language's page.
            std::vector<std::string>& lines = s.pages[page == "main" ? 0 : 1][language];
            if (static_cast<int>(lines.size()) >= kPageLines)
                return fail("a page holds at most " + std::to_string(kPageLines) + " lines");
            lines.push_back(rest);
        } else if (Defaults().count(key)) {
            std::string value;
            words >> value;
            double v = 0;
            // A key without a value leaves the text empty, which ParseNumber refuses, so it is
            // reported instead of being taken as 0.
            if (!ParseNumber(value, &v)) return fail("\"" + value + "\" is not a number");
            s.values[key] = v;
        } else {
            return fail("unknown key \"" + key + "\"");
        }
    }
    // The game is checked as a whole only after its last line has been read. An error found then
    // belongs to no single line, so it is reported at the line that opened the section.
    if (gameLine) {
        std::string why;
        if (!CheckGameSpec(s.game, &why)) {
            number = gameLine;
            return fail(why);
        }
    }
    // Tested after the loop because "region" and "offer" lines may come in either order. Only the
    // disc's own region has to offer a language; the others may stay empty.
    if (s.regions[s.region].offered.empty()) {
        number = 0;
        return fail("the disc's region offers no language (add an \"offer\" line)");
    }
    *out = s;
    return true;
}

// One outer block holds the object's name and the four configuration objects. Their order, core,
// engine, network and game, is part of the layout, and each inner writer closes its own block
// before the next begins.
std::vector<uint8_t> WriteConfiguration(const DemoSource& source) {
    return fixture::ObjectFileBytes(false, kConfigurationTypeId, 1, 1, "wii", 0, [&](DataFileWriter& w) {
        w.Begin(1);
        fixture::WriteObjectBlock(w, "wii");
        WriteCoreConfig(w, source);
        WriteEngineConfig(w, source);
        WriteNetworkConfig(w, source);
        WriteGameConfig(w, source);
        w.End();
    });
}

// Paints in layers on a bare page: the paper, the coloured band across the top, then the text dot
// by dot. The two variants differ only in the band, blue for eu and red otherwise.
std::vector<uint8_t> WriteWarningPage(const std::vector<std::string>& lines, bool eu) {
    const uint16_t paper = tpl::PackRGB5A3(240, 240, 232, 255);
    const uint16_t ink = tpl::PackRGB5A3(24, 24, 32, 255);
    const uint16_t band = eu ? tpl::PackRGB5A3(32, 64, 176, 255) : tpl::PackRGB5A3(200, 40, 32, 255);
    // Texels lie row by row from the top left, so the pixel at x, y is at y * 320 + x. The first
    // letter's corner, x 12 and y 36, is texel 11532.
    std::vector<uint16_t> texels(static_cast<size_t>(kPageWidth) * kPageHeight, paper);
    for (int y = 0; y < kBand; ++y)
        for (int x = 0; x < kPageWidth; ++x) texels[static_cast<size_t>(y) * kPageWidth + x] = band;
    const int maxChars = kPageColumns;
    int top = kBand + kMargin;
    for (const std::string& text : lines) {
        // Ends the page before a line whose letters would run past the bottom. A twelfth line
        // would start at 234 and need 248 rows. The parser already limits the lines, but other
        // callers may pass more, and the writes below have no bounds check of their own.
        if (top + 7 * kScale > kPageHeight) break;
        // Cuts a line at the columns that fit, for the same reason: the 24th letter ends at 12 +
        // 23 * 12 + 10 = 298, within the 320 pixels.
        const int count = static_cast<int>(text.size()) < maxChars ? static_cast<int>(text.size()) : maxChars;
        for (int i = 0; i < count; ++i) {
            const Glyph* g = FindGlyph(text[static_cast<size_t>(i)]);
            // The position comes from the index and not from a running offset, so a character
            // without a glyph still takes its column.
            if (!g) continue;
            const int left = kMargin + i * kAdvance;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    // Column 0 tests 0x10 and column 4 tests 0x01, which draws the letter from
                    // left to right.
                    if (!(g->rows[row] & (0x10 >> col))) continue;
                    for (int dy = 0; dy < kScale; ++dy)
                        for (int dx = 0; dx < kScale; ++dx) {
                            const int x = left + col * kScale + dx;
                            const int y = top + row * kScale + dy;
                            texels[static_cast<size_t>(y) * kPageWidth + x] = ink;
                        }
                }
        }
        top += kLineHeight;
    }
    return tpl::WriteTpl(kPageWidth, kPageHeight, texels);
}

// Builds the descriptions of the renderer's objects, which refer to one another by GUID, and turns
// each into a file. An object's second GUID word appears in its Ref, its file name and its file
// header, and the three must agree or the references lead nowhere.
std::vector<std::pair<std::string, std::vector<uint8_t>>> RendererFiles() {
    using render::Ref;
    // The demo's renderer assets share a first GUID word.
    constexpr uint32_t kDemo = 0xDE300000u;
    const Ref renderer{render::kRendererTypeId, kDemo, 1, true};
    const Ref pass{render::kRenderPassTypeId, kDemo, 2, true};
    const Ref opaque{render::kMaterialTypeTypeId, kDemo, 3, true};
    // Ties the frame buffer to the bins that draw into it: both name this key as their output, so
    // the lights land on the picture of the opaque bin.
    constexpr uint32_t kBufferKey = 1;
    auto name = [](const char* dir, uint32_t b, const char* ext) {
        char text[64];
        // The two GUID words make sixteen hexadecimal digits, so the render pass, object 2,
        // becomes RenderPasses/DE30000000000002.rps.
        snprintf(text, sizeof text, "%s/%08X%08X.%s", dir, kDemo, b, ext);
        return std::string(text);
    };

    // The debug font of the frame-rate overlay: one page of the host font, white with
    // its coverage as alpha, on a material of its own.
    const Ref font{render::kFontTypeId, kDemo, 4, true};
    const Ref pageTexture{render::kTextureMapTypeId, kDemo, 5, true};
    const Ref pageMaterial{render::kMaterialTypeId, kDemo, 6, true};
    const Ref pageTemplate{render::kMaterialTemplateTypeId, kDemo, 7, true};
    FontPage page;
    // The font is optional. Without a usable host font the configuration names no debug font and
    // objects 4 to 7 are not written. Both tests of this flag must stay in step, or the
    // configuration would name a font that has no file.
    const bool haveFont = RenderFontPage(HostFontPath(), 16, &page, nullptr);

    render::RendererConfigDesc config;
    if (haveFont) config.debugFont = font;
    config.passes = {pass};
    config.renderers = {renderer};
    config.renderer[0] = renderer;
    config.defaultPass = pass;
    config.defaultMaterialType = opaque;
    render::RendererDesc r;
    r.name = "Default";
    render::BufferDesc buffer;
    buffer.name = "Frame";
    buffer.key = kBufferKey;
    r.buffers = {render::BufferRecord(buffer)};
    render::BinDesc bin;
    bin.entry.name = "Opaque";
    bin.entry.output = kBufferKey;
    bin.entry.clearFlags = 7;
    bin.entry.useContextColor = true;
    bin.materialType = opaque;
    bin.pass = pass;
    r.entries = {render::BinRecord(bin)};
    // The renderer's lights: a point light, with or without an attenuation texture,
    // adds its colour to what the pixels of its screen rectangle show, by the
    // distance of the point each shows over its radius, through an untextured
    // additive material whose colour the light's pass gives (the light-colour bit
    // 0x100 over the unlit mode 3 in the lighting-mode word); the same material marks
    // the lights to draw, in a bin of their own after the opaque surfaces.
    const Ref lightSet{render::kRendererLightSetTypeId, kDemo, 8, true};
    // The light set names the material, the material names this template, and the template names
    // the light's own material type, which is also the one the lights' bin draws.
    const Ref lightTemplate{render::kMaterialTemplateTypeId, kDemo, 10, true};
    const Ref lightMaterial{render::kMaterialTypeId, kDemo, 11, true};
    const Ref lightType{render::kMaterialTypeTypeId, kDemo, 12, true};
    constexpr int kOmniSlot = 0, kTexturedOmniSlot = 3, kMaskSlot = 38;
    constexpr int32_t kLightColourMode = 0x100 | 3;
    r.lightSet = lightSet;
    render::BinDesc lights;
    lights.entry.name = "Lights";
    lights.entry.output = kBufferKey;
    lights.materialType = lightType;
    lights.pass = pass;
    // The order of the entries matters: the lights add their colour to what the buffer already
    // shows, so their bin has to follow the opaque one.
    r.entries.push_back(render::BinRecord(lights));
    render::PassDesc p;
    p.name = "Main";
    render::MaterialTypeDesc type;
    type.name = "Opaque";

    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    // The configuration has the fixed GUID 1, 1 rather than the demo's first word, so its path is
    // spelled out instead of built by name(). The writers take their descriptions by reference
    // while the bytes are made, so each description must be complete before its file is added.
    files.emplace_back("RenderConfig/0000000100000001.rcfg",
                       fixture::ObjectFileBytes(false, render::kRendererConfigTypeId, 1, 1, "RendererConfig", 0,
                                                [&](DataFileWriter& w) { WriteRendererConfig(w, config); }));
    files.emplace_back(name("Renderers", 1, "ren"),
                       fixture::ObjectFileBytes(false, render::kRendererTypeId, kDemo, 1, r.name, 0,
                                                [&](DataFileWriter& w) { WriteRenderer(w, r); }));
    files.emplace_back(name("RenderPasses", 2, "rps"),
                       fixture::ObjectFileBytes(false, render::kRenderPassTypeId, kDemo, 2, p.name, 0,
                                                [&](DataFileWriter& w) { WriteRenderPass(w, p); }));
    files.emplace_back(name("MaterialTypes", 3, "mtp"),
                       fixture::ObjectFileBytes(false, render::kMaterialTypeTypeId, kDemo, 3, type.name, 0,
                                                [&](DataFileWriter& w) { WriteMaterialType(w, type); }));
    {
        render::LightSetDesc set;
        set.name = "Lights";
        // The same material fills all three slots, so a light with an attenuation texture is drawn
        // just like one without.
        set.materials[kOmniSlot] = lightMaterial;
        set.materials[kTexturedOmniSlot] = lightMaterial;
        set.materials[kMaskSlot] = lightMaterial;
        files.emplace_back(name("RendererLightSet", 8, "rls"),
                           fixture::ObjectFileBytes(false, render::kRendererLightSetTypeId, kDemo, 8, set.name, 0,
                                                    [&](DataFileWriter& w) { WriteLightSet(w, set); }));
        render::RenderStateDesc state;
        state.blend = 2;  // additive
        state.cull = 2;
        state.depth = 0;
        render::TemplateDesc tmpl;
        tmpl.name = "Light";
        tmpl.state = render::RenderStateRecord(state);
        tmpl.materialType = lightType;
        render::MaterialTypeDesc kind;
        kind.name = "Light";
        files.emplace_back(name("MaterialTypes", 12, "mtp"),
                           fixture::ObjectFileBytes(false, render::kMaterialTypeTypeId, kDemo, 12, kind.name, 0,
                                                    [&](DataFileWriter& w) { WriteMaterialType(w, kind); }));
        render::MaterialDesc material;
        material.name = "PointLight";
        material.materialTemplate = lightTemplate;
        material.lightingMode = kLightColourMode;
        files.emplace_back(name("MaterialTemplates", 10, "mtt"),
                           fixture::ObjectFileBytes(false, render::kMaterialTemplateTypeId, kDemo, 10, tmpl.name, 0,
                                                    [&](DataFileWriter& w) { WriteMaterialTemplate(w, tmpl); }));
        files.emplace_back(name("Materials", 11, "mtl"),
                           fixture::ObjectFileBytes(false, render::kMaterialTypeId, kDemo, 11, material.name, 0,
                                                    [&](DataFileWriter& w) { WriteMaterial(w, material); }));
    }
    // The font names its page material, the material names its template and, on stage 0, the page
    // texture. All four files are written together here or not at all.
    if (haveFont) {
        render::FontDesc f;
        f.name = "Debug";
        f.pages = {pageMaterial};
        f.lineHeight = page.lineHeight;
        f.baselineShift = page.baselineShift;
        f.glyphs = page.glyphs;
        f.fallback = '?';
        files.emplace_back(name("Fonts", 4, "fnt"),
                           fixture::ObjectFileBytes(false, render::kFontTypeId, kDemo, 4, f.name, 0,
                                                    [&](DataFileWriter& w) { WriteFont(w, f); }));
        std::vector<texenc::Rgba> texels;
        // Each coverage value becomes the alpha of a white texel: 0 leaves the background showing
        // and 255 covers it fully, with the soft edges in between.
        for (uint8_t c : page.coverage) texels.push_back({255, 255, 255, c});
        render::TextureMapDesc t;
        t.texture.name = "DebugFontPage";
        t.texture.width = static_cast<int16_t>(page.width);
        t.texture.height = static_cast<int16_t>(page.height);
        t.format = 3;  // 32-bit colour with its own alpha
        t.mipMapped = false;
        // The size is stored twice, here and in the 16-bit fields of the embedded texture record,
        // and both come from the same page so that they agree with the encoded image.
        t.width = static_cast<uint32_t>(page.width);
        t.height = static_cast<uint32_t>(page.height);
        t.image = texenc::EncodeRGBA8(page.width, page.height, texels);
        files.emplace_back(name("Textures", 5, "txr"),
                           fixture::ObjectFileBytes(false, render::kTextureMapTypeId, kDemo, 5, t.texture.name, 0,
                                                    [&](DataFileWriter& w) { WriteTextureMap(w, t); }));
        // The page on stage 0, alpha blended over everything, and the template's
        // texture property so the font finds its page size.
        render::PropertyDesc texture;
        texture.type = render::kPropertyTextureTypeId;
        texture.ref = pageTexture;
        render::RenderStateDesc state;
        state.blend = 1;
        state.cull = 2;
        state.depth = 0;
        render::TemplateDesc tmpl;
        tmpl.name = "DebugFontPage";
        tmpl.state = render::RenderStateRecord(state);
        tmpl.materialType = opaque;
        tmpl.properties = {render::PropertyRecord(texture)};
        render::MaterialDesc material;
        material.name = "DebugFontPage";
        material.materialTemplate = pageTemplate;
        material.stages[0].texture = pageTexture;
        files.emplace_back(name("MaterialTemplates", 7, "mtt"),
                           fixture::ObjectFileBytes(false, render::kMaterialTemplateTypeId, kDemo, 7, tmpl.name, 0,
                                                    [&](DataFileWriter& w) { WriteMaterialTemplate(w, tmpl); }));
        files.emplace_back(name("Materials", 6, "mtl"),
                           fixture::ObjectFileBytes(false, render::kMaterialTypeId, kDemo, 6, material.name, 0,
                                                    [&](DataFileWriter& w) { WriteMaterial(w, material); }));
    }
    return files;
}

// Gathers the whole disc in memory as pairs of relative path and bytes, and touches no file
// itself. With hooks the game's files are built through them; with a null pointer the playable
// game's files are used.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoDiscFiles(const DemoSource& source,
                                                                        const GameHooks* hooks) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = RendererFiles();
    files.emplace_back("Configurations/0000000100000001.cfg", WriteConfiguration(source));
    for (int page = 0; page < 2; ++page)
        for (const auto& [language, lines] : source.pages[page]) {
            // Page 0 is the main warning and page 1 the extra one. Each is written in both band
            // colours: a main page in German gives warning_ger.tpl and warning_gerEU.tpl.
            const std::string base = std::string("Warning/") + (page == 0 ? "warning_" : "warningExt_") +
                                     kLanguageShortNames[language];
            files.emplace_back(base + ".tpl", WriteWarningPage(lines, false));
            files.emplace_back(base + "EU.tpl", WriteWarningPage(lines, true));
        }
    // The game's files are added only if the source opened a game section. They are moved, which
    // spares a copy of their bytes.
    if (source.game.present)
        for (auto& file : hooks ? GameFiles(source.game, *hooks) : PlayableGameFiles(source.game))
            files.push_back(std::move(file));
    return files;
}

// Writes the files one after another and stops at the first failure, leaving those already written
// in place. The folder itself has to exist, since only the directories below it are made.
bool WriteDemoDisc(const DemoSource& source, const std::string& folder, std::string* error) {
    for (const auto& [name, bytes] : DemoDiscFiles(source)) {
        const std::string path = folder + "/" + name;
        // Make each directory on the way.
        for (size_t at = folder.size() + 1; (at = path.find('/', at)) != std::string::npos; ++at) {
            // The search starts past the folder and its slash. With "out" and
            // "Warning/warning_eng.tpl" the first slash found is at 11, so "out/Warning" is made;
            // the file's own name has no slash after it and is never made a directory.
            const std::string dir = path.substr(0, at);
            // Many files share a directory, so finding it already there is the normal case and not
            // an error.
            if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
                if (error) *error = "cannot make " + dir + ": " + strerror(errno);
                return false;
            }
        }
        FILE* f = fopen(path.c_str(), "wb");
        // A file that did not open and a short write both count as failure. An empty file passes,
        // as 0 bytes written equals its size.
        const bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // The close comes before the test of ok, so an opened file is closed even after a failed
        // write. Its result matters because buffered bytes may reach the disk only now, and a full
        // disk can first show here.
        if (f && fclose(f) != 0 && ok) {
            if (error) *error = "cannot close " + path;
            return false;
        }
        if (!ok) {
            if (error) *error = "cannot write " + path + ": " + strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace demo
