// Command-line lookup over bounded lower-case copies of the line and the key.
#include "core/cCommandLine.h"

#include <cstring>

#include "core/cStr.h"

const char* s_sCommandLine = nullptr;

void cSetCommandLine(const char* commandLine) { s_sCommandLine = commandLine; }

const char* cGetCommandLine() { return s_sCommandLine; }

namespace {

constexpr int kBufSize = 256;

// Copies at most kBufSize - 1 characters, lower-casing A to Z only; answers the
// length copied, or -1 when the text did not fit.
int CopyLower(char* out, const char* in) {
    int n = 0;
    for (; in[n] && n < kBufSize - 1; ++n) {
        char c = in[n];
        out[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[n] = 0;
    return in[n] ? -1 : n;
}

}  // namespace

bool cGetCommandLineValue(const char* key, cStr* value) {
    if (!s_sCommandLine) return false;

    char line[kBufSize];
    char k[kBufSize];
    CopyLower(line, s_sCommandLine);  // a longer line is searched over its first 255 characters
    int keyLen = key ? CopyLower(k, key) : -1;

    if (value) value->Set("%s", "");
    // An empty key would match everywhere (and walk past the line's end); a key
    // longer than the buffer cannot be in the line.
    if (keyLen <= 0) return false;

    for (const char* p = strstr(line, k); p; p = strstr(p + 1, k)) {
        if (p == line || (p[-1] != '/' && p[-1] != '+')) continue;

        const char* v = p + keyLen;
        if (*v == 0) return true;  // a switch at the end of the line
        if (*v != ' ' && *v != '=') continue;  // only the start of a longer word

        ++v;
        while (*v == ' ') ++v;
        char out[kBufSize];
        int n = 0;
        if (*v == '"') {
            ++v;
            while (*v && *v != '"' && n < kBufSize - 1) out[n++] = *v++;
        } else {
            while (*v && *v != ' ' && n < kBufSize - 1) out[n++] = *v++;
        }
        out[n] = 0;
        if (value) value->Set("%s", out);
        return true;
    }
    return false;
}
