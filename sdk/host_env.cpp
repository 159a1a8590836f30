// Parsing of the stand-in's environment settings.
#include "sdk/host_env.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace host {

const char* EnvText(const char* name) {
    const char* text = getenv(name);
    return text && *text ? text : nullptr;
}

bool EnvFlag(const char* name) {
    const char* text = getenv(name);
    return text && strcmp(text, "1") == 0;
}

bool EnvNumber(const char* name, long max, long* value) {
    const char* text = EnvText(name);
    // strtol would also take leading blanks and a sign.
    if (!text || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    // A setting that is not a plain number is ignored rather than guessed at.
    if (*end != 0 || errno != 0 || v < 0 || v > max) return false;
    *value = v;
    return true;
}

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

}  // namespace host
