// Parsing of the stand-in's environment settings, and the table of every one of them.
#include "sdk/host_env.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace host {

const char* EnvText(const char* name) {
    const char* text = getenv(name);
    return text && *text ? text : nullptr;
}

bool EnvFlag(const char* name) {
    const char* text = getenv(name);
    return text && strcmp(text, "1") == 0;
}

namespace {

// A plain decimal from lo to hi: no blanks, no sign, nothing after it.
bool PlainNumber(const char* text, long lo, long hi, long* value) {
    // strtol would also take leading blanks and a sign.
    if (!text || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (*end != 0 || errno != 0 || v < lo || v > hi) return false;
    *value = v;
    return true;
}

}  // namespace

bool EnvNumber(const char* name, long max, long* value) { return PlainNumber(EnvText(name), 0, max, value); }

std::string EnvFolder(const char* name, const char* leaf) {
    if (const char* text = EnvText(name)) return text;
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return leaf;
    exe[n] = 0;
    std::string dir(exe);
    const size_t slash = dir.rfind('/');
    dir.resize(slash == std::string::npos ? 0 : slash);
    return dir + "/" + leaf;
}

namespace {

enum class Kind {
    kFlag,       // 0 or 1
    kNumber,     // a plain decimal from lo to hi
    kChoice,     // one of the words (any case)
    kHbmChoice,  // "button,frames"
    kFolder,     // a folder that exists
    kFile,       // a file that can be read
    kText,       // any text: a path whose file or folder is checked where it is used
};

struct Setting {
    const char* name;
    Kind kind;
    long lo, hi;          // kNumber
    const char* words;    // kChoice: the words, '|' between them
    const char* instead;  // what the run uses when the text cannot be read
};

// Every ENGINE_ variable the program reads. The README's settings table says the same.
const Setting kSettings[] = {
    {"ENGINE_DISC_DIR", Kind::kFolder, 0, 0, nullptr, "it all the same: nothing on the disc can be read"},
    {"ENGINE_NAND_DIR", Kind::kText, 0, 0, nullptr, nullptr},
    {"ENGINE_UNTHROTTLED", Kind::kFlag, 0, 1, nullptr, "0 (paced)"},
    {"ENGINE_TV_FORMAT", Kind::kChoice, 0, 0, "ntsc|pal|eurgb60|mpal", "ntsc"},
    {"ENGINE_COMPONENT_CABLE", Kind::kFlag, 0, 1, nullptr, "0 (no component cable)"},
    {"ENGINE_SC_LANGUAGE", Kind::kNumber, 0, 9, nullptr, "1 (English)"},
    {"ENGINE_SC_ASPECT", Kind::kChoice, 0, 0, "4:3|16:9|0|1", "4:3"},
    {"ENGINE_SC_PROGRESSIVE", Kind::kNumber, 0, 1, nullptr, "0"},
    {"ENGINE_SC_EURGB60", Kind::kNumber, 0, 1, nullptr, "0"},
    {"ENGINE_SC_SOUND", Kind::kNumber, 0, 2, nullptr, "1 (stereo)"},
    {"ENGINE_INPUT_SCRIPT", Kind::kText, 0, 0, nullptr, nullptr},
    {"ENGINE_POWER_AFTER_FRAMES", Kind::kNumber, 0, 4294967295l, nullptr, "no power press"},
    {"ENGINE_RANDOM_SEED", Kind::kNumber, 0, 4294967295l, nullptr, "the calendar time"},
    {"ENGINE_ROM_FONT", Kind::kFile, 0, 0, nullptr, "no ROM font"},
    {"ENGINE_ROM_FONT_ENCODE", Kind::kFlag, 0, 1, nullptr, "0 (Western)"},
    {"ENGINE_HBM_CHOICE", Kind::kHbmChoice, 0, 0, nullptr, "0,3"},
    {"ENGINE_AUDIO", Kind::kFlag, 0, 1, nullptr, "1 (sound on)"},
    {"ENGINE_AUDIO_WAV", Kind::kText, 0, 0, nullptr, nullptr},
    {"ENGINE_FRAME_DUMP", Kind::kText, 0, 0, nullptr, nullptr},
    {"ENGINE_WINDOW", Kind::kChoice, 0, 0, "0|1|auto", "auto (a window when there is a display)"},
    {"ENGINE_NET_PORT", Kind::kNumber, 1, 65535, nullptr, "the disc's game port"},
    {"ENGINE_NET_REMOTE", Kind::kFlag, 0, 1, nullptr, "0 (loopback only)"},
    {"ENGINE_GX_THREADS", Kind::kNumber, 1, 16, nullptr, "1"},
    {"ENGINE_GX_VECTORS", Kind::kNumber, 0, 2, nullptr, "what the host has"},
};

const Setting* Find(const char* name, size_t length) {
    for (const Setting& s : kSettings)
        if (strlen(s.name) == length && strncmp(s.name, name, length) == 0) return &s;
    return nullptr;
}

const Setting& Table(const char* name) {
    const Setting* s = Find(name, strlen(name));
    if (!s) {
        // A reader of a variable that is not in the table is a fault of the program.
        fprintf(stderr, "host settings: %s is not in the settings table\n", name);
        abort();
    }
    return *s;
}

// The word's position among `words` ('|' between them, case ignored), or -1.
int WordIndex(const char* words, const char* text) {
    const size_t length = strlen(text);
    int index = 0;
    for (const char* w = words; *w; ++index) {
        const char* bar = strchr(w, '|');
        const size_t n = bar ? static_cast<size_t>(bar - w) : strlen(w);
        if (n == length && strncasecmp(w, text, n) == 0) return index;
        if (!bar) break;
        w = bar + 1;
    }
    return -1;
}

bool HbmChoice(const char* text, int* button, int* frames) {
    if (!text) return false;
    const char* comma = strchr(text, ',');
    if (!comma) return false;
    const std::string first(text, comma);
    long b = 0, f = 0;
    if (!PlainNumber(first.c_str(), 0, 2, &b) || !PlainNumber(comma + 1, 1, 100000, &f)) return false;
    *button = static_cast<int>(b);
    *frames = static_cast<int>(f);
    return true;
}

// Why the text cannot be used (into `why`), or false when it can. Nothing here
// allocates: the report runs inside OSInit, before the heaps exist.
bool Fault(const Setting& s, const char* text, char* why, size_t size) {
    switch (s.kind) {
        case Kind::kFlag:
            if (strcmp(text, "0") == 0 || strcmp(text, "1") == 0) return false;
            snprintf(why, size, "is not 0 or 1");
            return true;
        case Kind::kNumber: {
            long v = 0;
            if (PlainNumber(text, s.lo, s.hi, &v)) return false;
            snprintf(why, size, "is not a number from %ld to %ld", s.lo, s.hi);
            return true;
        }
        case Kind::kChoice: {
            if (WordIndex(s.words, text) >= 0) return false;
            size_t n = static_cast<size_t>(snprintf(why, size, "is not one of "));
            for (const char* w = s.words; *w && n + 3 < size; ++w) {
                if (*w == '|') {
                    why[n++] = ',';
                    why[n++] = ' ';
                } else {
                    why[n++] = *w;
                }
            }
            why[n] = 0;
            return true;
        }
        case Kind::kHbmChoice: {
            int b = 0, f = 0;
            if (HbmChoice(text, &b, &f)) return false;
            snprintf(why, size, "is not \"button,frames\" with a button from 0 to 2 and frames from 1 to 100000");
            return true;
        }
        case Kind::kFolder: {
            struct stat st;
            if (stat(text, &st) == 0 && S_ISDIR(st.st_mode)) return false;
            snprintf(why, size, "is not a folder");
            return true;
        }
        case Kind::kFile: {
            struct stat st;
            if (stat(text, &st) == 0 && S_ISREG(st.st_mode) && access(text, R_OK) == 0) return false;
            snprintf(why, size, "is not a file that can be read");
            return true;
        }
        case Kind::kText: return false;
    }
    return false;
}

// Edits (insertions, deletions, changes) between two names; names past 63 bytes
// count as far from every setting.
size_t Distance(const char* a, size_t na, const char* b) {
    const size_t nb = strlen(b);
    if (na > 63 || nb > 63) return 64;
    size_t row[64];
    for (size_t j = 0; j <= nb; ++j) row[j] = j;
    for (size_t i = 1; i <= na; ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= nb; ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[nb];
}

// A known name a misspelt one is likely meant to be: at most two edits away.
const char* Likely(const char* name, size_t length) {
    const char* best = nullptr;
    size_t bestDistance = 3;
    for (const Setting& s : kSettings) {
        const size_t d = Distance(name, length, s.name);
        if (d < bestDistance) {
            bestDistance = d;
            best = s.name;
        }
    }
    return best;
}

// The length of the UTF-8 sequence at p (at most n bytes there), or 0 when it is not one.
size_t Utf8Length(const unsigned char* p, size_t n) {
    size_t length = 0;
    unsigned int code = 0;
    if (p[0] >= 0xC2 && p[0] <= 0xDF) length = 2, code = p[0] & 0x1F;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF) length = 3, code = p[0] & 0x0F;
    else if (p[0] >= 0xF0 && p[0] <= 0xF4) length = 4, code = p[0] & 0x07;
    else return 0;
    if (length > n) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    // Overlong forms, surrogates and values past the last code point are not text.
    const unsigned int least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

// Printable into a buffer of `size` bytes (at least max + 8).
void PrintableInto(const char* text, size_t n, size_t max, char* out, size_t size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t o = 0, i = 0;
    while (i < n && o + 8 < size) {
        if (o >= max) {
            memcpy(out + o, "...", 3);
            o += 3;
            break;
        }
        const unsigned char c = p[i];
        if (c == '"' || c == '\\') {
            out[o++] = '\\';
            out[o++] = static_cast<char>(c);
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            out[o++] = static_cast<char>(c);
            ++i;
        } else if (const size_t length = c >= 0x80 ? Utf8Length(p + i, n - i) : 0) {
            memcpy(out + o, p + i, length);
            o += length;
            i += length;
        } else {
            o += static_cast<size_t>(snprintf(out + o, size - o, "\\x%02X", c));
            ++i;
        }
    }
    out[o] = 0;
}

constexpr size_t kShownBytes = 80;

// Calls `line` with each problem of the environment, formatted in a buffer of its own.
template <typename F>
void ForEachProblem(const char* const* env, F line) {
    char text[512];
    char shown[kShownBytes + 16];
    char why[160];
    for (const char* const* e = env; e && *e; ++e) {
        if (strncmp(*e, "ENGINE_", 7) != 0) continue;
        const char* equals = strchr(*e, '=');
        if (!equals) continue;
        const size_t length = static_cast<size_t>(equals - *e);
        const char* value = equals + 1;
        const Setting* s = Find(*e, length);
        if (!s) {
            PrintableInto(*e, length, kShownBytes, shown, sizeof shown);
            const char* likely = Likely(*e, length);
            if (likely)
                snprintf(text, sizeof text, "%s: not a setting of this program; ignored (did you mean %s?)", shown,
                         likely);
            else
                snprintf(text, sizeof text, "%s: not a setting of this program; ignored", shown);
            line(text);
            continue;
        }
        // An empty value counts as unset.
        if (!*value || !Fault(*s, value, why, sizeof why)) continue;
        PrintableInto(value, strlen(value), kShownBytes, shown, sizeof shown);
        snprintf(text, sizeof text, "%s: \"%s\" %s; using %s", s->name, shown, why, s->instead);
        line(text);
    }
}

}  // namespace

bool SettingFlag(const char* name, bool byDefault) {
    Table(name);
    const char* text = EnvText(name);
    if (text && strcmp(text, "1") == 0) return true;
    if (text && strcmp(text, "0") == 0) return false;
    return byDefault;
}

const char* SettingText(const char* name) {
    Table(name);
    return EnvText(name);
}

bool SettingNumber(const char* name, long* value) {
    const Setting& s = Table(name);
    return PlainNumber(EnvText(name), s.lo, s.hi, value);
}

int SettingChoice(const char* name) {
    const Setting& s = Table(name);
    const char* text = EnvText(name);
    return text ? WordIndex(s.words, text) : -1;
}

bool SettingHbmChoice(int* button, int* frames) {
    Table("ENGINE_HBM_CHOICE");
    return HbmChoice(EnvText("ENGINE_HBM_CHOICE"), button, frames);
}

std::string Printable(const std::string& text, size_t max) {
    std::string out(max + 16, '\0');
    PrintableInto(text.data(), text.size(), max, &out[0], out.size());
    out.resize(strlen(out.c_str()));
    return out;
}

std::vector<std::string> SettingProblems(const char* const* env) {
    std::vector<std::string> lines;
    ForEachProblem(env, [&](const char* line) { lines.emplace_back(line); });
    return lines;
}

void ReportSettings() {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
    ForEachProblem(environ, [](const char* line) { fprintf(stderr, "%s\n", line); });
}

}  // namespace host
