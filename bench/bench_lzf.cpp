// LZF chunk codec beside liblzf on 32 KB chunks, and sequential reading of a 16 MB
// container through the disc handles beside unpacking its chunks in memory.
#include <benchmark/benchmark.h>
#include <liblzf/lzf.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/cEndian.h"
#include "core/cFileHandle.h"
#include "core/cLZF.h"
#include "sdk/hostcontrol_dvd.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Each codec run handles one buffer of this size, and the container below is cut into pieces of
// the same size, so both container benchmarks depend on it too.
constexpr unsigned int kChunk = 32768;
// LZF spends one control byte on up to 32 literals, so incompressible input grows by about 1/32:
// 32768 bytes need 1024 more. The extra 64 bytes are slack, 33856 in all, so random input still
// fits.
constexpr unsigned int kRoom = kChunk + kChunk / 32 + 64;

// Strings together words picked by the generator and cuts the last one wherever the size is
// reached. The same seed gives the same bytes on every run, which keeps results comparable.
Bytes Text(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"the ", "door ", "opens ", "onto ", "a ", "corridor ", "of ", "stone ",
                                         "where ", "light ", "falls ", "slowly ", "and ", "dust ", "settles\n"};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const char* w = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        for (; *w && out.size() < size; ++w) out.push_back(static_cast<uint8_t>(*w));
    }
    return out;
}

// Builds 24-byte records that only partly repeat: the first and last words are constant, the
// counter rises by one per record, and the fifth word is fully random. A 32768-byte chunk holds
// 1365 whole records and the first 8 bytes of another.
Bytes Binary(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out;
    uint32_t counter = 0;
    while (out.size() < size) {
        // Braced initialisers are evaluated left to right, so the three draws from the generator
        // come in a fixed order and the data does not vary between compilers.
        uint32_t words[6] = {0xBBBBBBBBu, counter++, static_cast<uint32_t>(rng() % 16),
                             0x3F800000u + (static_cast<uint32_t>(rng()) & 0xFFF), static_cast<uint32_t>(rng()),
                             0xBEBEBEBEu};
        for (uint32_t w : words)
            for (int s = 24; s >= 0 && out.size() < size; s -= 8) out.push_back(static_cast<uint8_t>(w >> s));
    }
    return out;
}

Bytes Random(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(rng() >> 24);
    return out;
}

// The kinds are the benchmark argument 0 to 2, and KindName has to name them in the same order.
// Any other value falls through to random data.
Bytes Chunk(int kind) {
    switch (kind) {
        case 0: return Text(kChunk, 1);
        case 1: return Binary(kChunk, 1);
        default: return Random(kChunk, 1);
    }
}

const char* KindName(int kind) { return kind == 0 ? "text" : kind == 1 ? "binary" : "random"; }

// Both decoders read the same stream, so only the decoders differ.
Bytes Packed(const Bytes& in) {
    Bytes out(kRoom);
    // Shrinks the buffer to the length Compress returns, because the decoders take the size of
    // this vector as their input length.
    out.resize(cLZF::Compress(in.data(), kChunk, out.data(), kRoom));
    return out;
}

void BM_DecompressEngine(benchmark::State& state) {
    Bytes packed = Packed(Chunk(static_cast<int>(state.range(0))));
    Bytes out(kChunk);
    for (auto _ : state) {
        unsigned int n = cLZF::Decompress(packed.data(), static_cast<unsigned int>(packed.size()), out.data(), kChunk);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    // Throughput counts unpacked bytes, so the figures for the three inputs compare directly
    // however well each one packs.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
}

void BM_DecompressLiblzf(benchmark::State& state) {
    Bytes packed = Packed(Chunk(static_cast<int>(state.range(0))));
    Bytes out(kChunk);
    for (auto _ : state) {
        unsigned int n = lzf_decompress(packed.data(), static_cast<unsigned int>(packed.size()), out.data(), kChunk);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
}

void BM_CompressEngine(benchmark::State& state) {
    Bytes in = Chunk(static_cast<int>(state.range(0)));
    Bytes out(kRoom);
    for (auto _ : state) {
        unsigned int n = cLZF::Compress(in.data(), kChunk, out.data(), kRoom);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
}

void BM_CompressLiblzf(benchmark::State& state) {
    Bytes in = Chunk(static_cast<int>(state.range(0)));
    Bytes out(kRoom);
    for (auto _ : state) {
        // Gets the same input and the same output room as the engine's compressor, so neither side
        // gives up earlier for lack of space.
        unsigned int n = lzf_compress(in.data(), kChunk, out.data(), kRoom);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kChunk);
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_DecompressEngine)->Name("lzf decompress/engine")->ArgName("input")->DenseRange(0, 2);
BENCHMARK(BM_DecompressLiblzf)->Name("lzf decompress/peer liblzf")->ArgName("input")->DenseRange(0, 2);
BENCHMARK(BM_CompressEngine)->Name("lzf compress/engine")->ArgName("input")->DenseRange(0, 2);
BENCHMARK(BM_CompressLiblzf)->Name("lzf compress/peer liblzf")->ArgName("input")->DenseRange(0, 2);

// --- A 16 MB container on a temporary disc -------------------------------------------

struct Container {
    std::string dir;
    Bytes file;  // the packed container as on the disc
    // Unpacked length, which a full read through the handle must add up to; the packed file has
    // its own length in the vector above.
    size_t size = 0;
};

const Container& BenchContainer() {
    // Built once, on the first call, and then shared by both container benchmarks. They call it
    // ahead of their timed loops, so packing and writing are not measured.
    static Container c = [] {
        Container c;
        const size_t size = 16u << 20;
        Bytes data;
        // 64 pieces of 256 KB, each seeded with its own index so that no two are copies. Every
        // third one is binary, the rest text.
        for (uint32_t piece = 0; data.size() < size; ++piece) {
            Bytes p = piece % 3 == 2 ? Binary(256 * 1024, piece) : Text(256 * 1024, piece);
            data.insert(data.end(), p.begin(), p.end());
        }
        data.resize(size);
        c.size = size;

        // One table entry per chunk plus a closing one: 16 MB gives 512 + 1 = 513 entries, so the
        // header takes 16 + 4 * 513 = 2068 bytes and the first chunk starts there.
        const uint32_t count = static_cast<uint32_t>((size + kChunk - 1) / kChunk + 1);
        Bytes header(16 + 4 * count), body, packed(kChunk);
        cPutU32BE(&header[0], cFileHandle::kContainerMagic0);
        cPutU32BE(&header[4], cFileHandle::kContainerMagic1);
        cPutU32BE(&header[8], static_cast<uint32_t>(size));
        cPutU32BE(&header[12], count);
        uint32_t at = static_cast<uint32_t>(header.size());
        for (uint32_t i = 0; i + 1 < count; ++i) {
            // With one byte less room than the input, a chunk counts as packed only if it shrinks;
            // a result of 0 sends it to the raw branch. The size is a whole number of chunks, so
            // reading a full chunk here never passes the end of the data.
            unsigned int n = cLZF::Compress(&data[i * kChunk], kChunk, packed.data(), kChunk - 1);
            // Entries are offsets from the start of the file, with the top bit marking a chunk
            // stored raw. Offsets stay far below 2^31, so the bit is free.
            cPutU32BE(&header[16 + 4 * i], n ? at : at | 0x80000000u);
            if (n)
                body.insert(body.end(), packed.begin(), packed.begin() + n);
            else
                body.insert(body.end(), data.begin() + i * kChunk, data.begin() + (i + 1) * kChunk);
            at += n ? n : kChunk;
        }
        // The closing entry holds the end of the last chunk. Lengths are not stored; a reader gets
        // each one by subtracting neighbouring offsets.
        cPutU32BE(&header[16 + 4 * (count - 1)], at);
        c.file = header;
        c.file.insert(c.file.end(), body.begin(), body.end());

        std::string pattern = (std::filesystem::temp_directory_path() / "benchdiscXXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so the string holds the real directory
        // name afterwards.
        if (!mkdtemp(pattern.data())) abort();
        c.dir = pattern;
        FILE* f = fopen((c.dir + "/big.pak").c_str(), "wb");
        if (!f || fwrite(c.file.data(), 1, c.file.size(), f) != c.file.size()) abort();
        fclose(f);
        atexit([] { std::filesystem::remove_all(BenchContainer().dir); });
        return c;
    }();
    return c;
}

void BM_ContainerReadThroughHandle(benchmark::State& state) {
    const Container& c = BenchContainer();
    host::SetDiscDir(c.dir.c_str());
    Bytes out(65536);
    for (auto _ : state) {
        cFileHandle f;
        // The handle is opened anew in each iteration, as the reads below run it to its end; the
        // cost of opening is therefore part of the time.
        if (!f.Open("big.pak", cFileHandle::kDoubleBuffered)) {
            state.SkipWithError("open failed");
            break;
        }
        size_t total = 0;
        while (unsigned int n = f.Read(out.data(), static_cast<unsigned int>(out.size()))) total += n;
        // The read loop stops at the first zero, whatever the reason, so only the total shows
        // whether the whole container came through.
        if (total != c.size) state.SkipWithError("short read");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.size));
}

// The same chunks unpacked from memory: what reading through the handle costs at least.
void BM_ContainerDecompressAlone(benchmark::State& state) {
    const Container& c = BenchContainer();
    const uint32_t count = cGetU32BE(&c.file[12]);
    Bytes out(kChunk);
    for (auto _ : state) {
        for (uint32_t i = 0; i + 1 < count; ++i) {
            // Entry i and its successor bound the chunk. The successor may carry its own raw flag,
            // so both are masked before subtracting: 2068 followed by 0x80000000 + 12068 would
            // give 10000 bytes.
            uint32_t e0 = cGetU32BE(&c.file[16 + 4 * i]), e1 = cGetU32BE(&c.file[20 + 4 * i]);
            uint32_t from = e0 & 0x7FFFFFFF, to = e1 & 0x7FFFFFFF;
            // Only the chunk's own entry decides how it is stored; a raw one is a full 32768 bytes
            // and just fits the output buffer.
            if (e0 & 0x80000000u)
                memcpy(out.data(), &c.file[from], to - from);
            else
                cLZF::Decompress(&c.file[from], to - from, out.data(), kChunk);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(c.size));
}

BENCHMARK(BM_ContainerReadThroughHandle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerDecompressAlone)->Unit(benchmark::kMillisecond);

}  // namespace
