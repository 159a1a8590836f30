// libFuzzer target for the compressed container: random bytes put on a disc
// folder are opened and read through the disc handles in both modes, with seeks;
// no read may deliver more than the file's size.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cFileHandle.h"
#include "sdk/hostcontrol_dvd.h"

namespace {

const std::string& Disc() {
    static std::string dir = [] {
        char pattern[] = "/tmp/fuzzdiscXXXXXX";
        if (!mkdtemp(pattern)) abort();
        host::SetDiscDir(pattern);
        return std::string(pattern);
    }();
    return dir;
}

void Put(const uint8_t* data, size_t size) {
    FILE* f = fopen((Disc() + "/f.pak").c_str(), "wb");
    if (!f || (size && fwrite(data, 1, size, f) != size)) abort();
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: the mode and the read piece size; the file is the rest.
    const unsigned int flags = (data[0] & 1) ? cFileHandle::kDoubleBuffered : 0;
    const unsigned int piece = 1 + (data[0] >> 1) * 700;
    Put(data + 1, size - 1);

    cFileHandle f;
    if (!f.Open("f.pak", flags)) return 0;
    const unsigned int total = f.GetSize();
    std::vector<uint8_t> out(piece);
    unsigned long long got = 0;
    while (unsigned int n = f.Read(out.data(), piece)) {
        if (n > piece) abort();
        got += n;
        if (got > total) abort();
    }
    // Seeks taken from the file's own bytes, then a read at each.
    for (size_t i = 1; i + 4 <= size && i < 64; i += 4) {
        unsigned int at = static_cast<unsigned int>(data[i]) << 24 | data[i + 1] << 16 | data[i + 2] << 8 | data[i + 3];
        if (i & 4) at %= total + 1;
        f.SetCurrentPos(at);
        unsigned int n = f.Read(out.data(), piece);
        if (n > piece || (at >= total && n != 0) || (at < total && n > total - at)) abort();
    }
    f.Close();
    if (cFileHandlePlatform::s_pOpenFileList) abort();
    return 0;
}
