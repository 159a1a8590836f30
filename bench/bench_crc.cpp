// CRC-32 and bit-stream throughput: cCRC::Calc beside a plain byte-table loop and, when
// the build links zlib (BENCH_HAVE_ZLIB), beside zlib's crc32; then a packet-sized
// write and read of a mixed field sequence.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "core/cCRC.h"
#include "core/cStream.h"

#ifdef BENCH_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// The fixed seed gives the same bytes for the same length, so the benchmarks compared at one size
// all work on identical data.
std::vector<uint8_t> RandomBytes(size_t n) {
    std::mt19937 rng(12345);
    std::vector<uint8_t> d(n);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
}

void BM_cCRC_Calc(benchmark::State& state) {
    const auto data = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // This start value corresponds to zlib's starting value of 0, so the engine and zlib
        // benchmarks compute the same checksum.
        uint32_t crc = cCRC::Calc(data.data(), static_cast<int>(data.size()), 0xFFFFFFFFu);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_cCRC_Calc)->Name("crc32/engine")->ArgName("bytes")->Arg(64)->Arg(1200)->Arg(32768);

// The loop the table alone gives, one byte per step.
void BM_ByteTableLoop(benchmark::State& state) {
    const auto data = RandomBytes(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uint32_t r = 0xFFFFFFFFu;
        // The register's low byte, combined with the data byte, picks the table entry, and the
        // rest shifts down by eight: with the register at 0xFFFFFFFF, a first byte of 0x01 selects
        // entry 0xFE. The result is not inverted at the end, so it is the complement of Calc's.
        for (uint8_t b : data) r = (r >> 8) ^ cCRC::s_nCRCTable[(r ^ b) & 0xFF];
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ByteTableLoop)->Name("crc32 byte-table loop")->ArgName("bytes")->Arg(64)->Arg(1200)->Arg(32768);

#ifdef BENCH_HAVE_ZLIB
// Calc(d, n, s) is zlib's crc32(~s, d, n); checked once before timing.
void BM_zlib_crc32(benchmark::State& state) {
    const auto data = RandomBytes(static_cast<size_t>(state.range(0)));
    const uint32_t seed = 0x5EED1234u;
    // The seed is neither zero nor all ones, so a mistake in how either side inverts it would show
    // up here.
    if (crc32(~seed, data.data(), static_cast<uInt>(data.size())) !=
        cCRC::Calc(data.data(), static_cast<int>(data.size()), seed)) {
        state.SkipWithError("cCRC::Calc and zlib's crc32 disagree");
        return;
    }
    for (auto _ : state) {
        uLong crc = crc32(0, data.data(), static_cast<uInt>(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_zlib_crc32)->Name("crc32/peer zlib")->ArgName("bytes")->Arg(64)->Arg(1200)->Arg(32768);
#endif

// A replication group's CRC: a bit range that starts inside a byte.
void BM_cCRC_BitRange(benchmark::State& state) {
    // One spare byte, because the range is shifted by three bits: for 64 bytes it covers bits 3 to
    // 514, which touches 65 bytes.
    const auto data = RandomBytes(static_cast<size_t>(state.range(0)) + 1);
    const int bits = static_cast<int>(state.range(0)) * 8;
    for (auto _ : state) {
        uint32_t crc = cCRC::Calc(data.data(), 3, 3 + bits, 0u);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_cCRC_BitRange)->Arg(64)->Arg(1200);

// A message-like mix of fields, as a network packet carries them.
constexpr int kPacketSize = 1200;
// Forty rounds in 1,200 bytes leave 240 bits a round; a larger mix or more rounds must still fit.
constexpr int kRounds = 40;
// Has to equal the number of Write calls in WriteMix, or the item rate comes out wrong.
constexpr int kFieldsPerRound = 9;

// ReadMix must take the same fields in the same order and widths. The stream holds no field marks
// to recover by, so a mismatch in one would garble those after it.
void WriteMix(cOutStream& out, int round) {
    out.Write(round & 1 ? true : false);
    out.Write(round, 7, true);
    // The unsigned product wraps at 32 bits, which spreads small round numbers over the full
    // width: round 2 gives 1013904226.
    out.Write(static_cast<unsigned int>(round * 2654435761u), 32, true);
    out.Write(0, 16, true);
    out.Write(static_cast<float>(round) * 0.37f, true);
    out.Write(static_cast<float>(round) * -0.125f, 6, 10, true);
    out.Write(static_cast<unsigned char>(round), 8, false);
    // Rounds 0, 8, 16, 24 and 32 write an empty string, so both the short and the longer case are
    // covered. The longer one fits ReadMix's 16-character buffer.
    out.Write(round % 8 ? "player" : "");
    out.Write(static_cast<short>(-round), 12, false);
}

void ReadMix(cInStream& in, uint32_t& sink) {
    bool b;
    int i;
    unsigned int u;
    float f, q;
    unsigned char c;
    char text[16];
    short s;
    in.Read(b);
    in.Read(i, 7, true);
    in.Read(u, 32, true);
    in.Read(i, 16, true);
    in.Read(f, true);
    in.Read(q, 6, 10, true);
    in.Read(c, 8, false);
    in.Read(text, 16);
    in.Read(s, 12, false);
    // Folding fields into the sink keeps the reads from being discarded; the caller passes the sum
    // on to DoNotOptimize.
    sink += u + static_cast<uint32_t>(s) + c + static_cast<uint32_t>(text[0]);
}

void BM_StreamWriteRead(benchmark::State& state) {
    uint8_t packet[kPacketSize] = {};
    uint32_t sink = 0;
    for (auto _ : state) {
        // The benchmark argument sets the third constructor parameter, so the two registered runs
        // time the stream with it off and on.
        cOutStream out(packet, kPacketSize, state.range(0) != 0);
        out.SetFullPrecision(false);
        for (int r = 0; r < kRounds; ++r) WriteMix(out, r);
        benchmark::DoNotOptimize(out.GetCRC());
        cInStream in(packet, out.NumBytesWritten());
        in.SetFullPrecision(false);
        for (int r = 0; r < kRounds; ++r) ReadMix(in, sink);
        benchmark::DoNotOptimize(sink);
    }
    // Each field counts twice, once written and once read: 40 * 9 * 2 = 720 items an iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRounds * kFieldsPerRound * 2);
}
BENCHMARK(BM_StreamWriteRead)->Arg(0)->Arg(1);

}  // namespace
