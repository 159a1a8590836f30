// Reading a texture map: a 1024x1024 compressed texture file with its whole mip
// chain (about 700 KB of image bytes) read into video memory as texture objects,
// beside the same file's bytes read through the engine's file layer and read from
// the disc in one piece (what reading it costs at the least). Bytes a second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "platform/eVideo.h"
#include "render/eTexture.h"
#include "sdk/dvd.h"
#include "sdk/gx.h"
#include "sdk/hostcontrol_dvd.h"
#include "tools/lib/DataFileWriter.h"
#include "tools/lib/TextureWriter.h"

namespace {

constexpr int kSize = 1024;

struct Disc {
    Disc() {
        char pattern[] = "/tmp/benchtextureXXXXXX";
        if (!mkdtemp(pattern)) abort();
        dir = pattern;
        render::TextureMapDesc d;
        d.texture.name = "Ground";
        d.width = d.height = kSize;
        d.levels = 11;
        d.image.resize(GXGetTexBufferSize(kSize, kSize, GX_TF_CMPR, GX_TRUE, 11));
        for (size_t i = 0; i < d.image.size(); ++i) d.image[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
        fixture::DataFileWriter w;
        render::WriteTextureMap(w, d);
        bytes = w.Finish();
        FILE* f = fopen((dir + "/ground.txr").c_str(), "wb");
        if (!f) abort();
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        host::SetDiscDir(dir.c_str());
        cFile::SetDataDirectory("");
    }
    ~Disc() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
    std::vector<uint8_t> bytes;
};

Disc& TheDisc() {
    static Disc disc;
    return disc;
}

void BM_TextureMapRead(benchmark::State& state) {
    Disc& disc = TheDisc();
    cDynamicMemPool pool("BenchTexture", 1u << 16, 0, 1.0f);
    cDynamicMemPool video("BenchTextureVideo", 2u << 20, 0, 1.0f);
    pool.SetValue(eVideo::GetVideoPoolId(), &video);
    for (auto _ : state) {
        eTextureMap* map = static_cast<eTextureMap*>(eTextureMap::New(&pool, nullptr));
        cFile f;
        if (!f.Open("ground.txr") || !map->Read(f, &pool)) state.SkipWithError("the texture did not read");
        benchmark::DoNotOptimize(map->GetTexObj(0));
        delete map;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(disc.bytes.size()));
}
BENCHMARK(BM_TextureMapRead)->Unit(benchmark::kMicrosecond);

// The same file's bytes through the engine's file layer (double-buffered 32 KB reads)
// into one buffer, as any data file is read: the floor under the texture read.
void BM_FileLayerRead(benchmark::State& state) {
    Disc& disc = TheDisc();
    std::vector<uint8_t> buffer(disc.bytes.size());
    for (auto _ : state) {
        cFile f;
        if (!f.Open("ground.txr")) state.SkipWithError("the file did not open");
        cReadBlock block(f);
        const unsigned int n = block.GetBytesLeft();
        block.ReadRaw(static_cast<int>(n), buffer.data());
        benchmark::DoNotOptimize(buffer.data());
        block.Skip();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(disc.bytes.size()));
}
BENCHMARK(BM_FileLayerRead)->Unit(benchmark::kMicrosecond);

// The same bytes read from the disc in one piece into an aligned buffer.
void BM_PlainFileRead(benchmark::State& state) {
    Disc& disc = TheDisc();
    const s32 length = static_cast<s32>((disc.bytes.size() + 31) & ~size_t{31});
    void* buffer = aligned_alloc(32, static_cast<size_t>(length));
    for (auto _ : state) {
        DVDFileInfo info;
        if (!DVDOpen("ground.txr", &info)) state.SkipWithError("the file did not open");
        benchmark::DoNotOptimize(DVDReadPrio(&info, buffer, length, 0, 2));
        DVDClose(&info);
    }
    free(buffer);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(disc.bytes.size()));
}
BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMicrosecond);

}  // namespace
