// Marks the loops over many pixels of the graphics-processor stand-in.
#pragma once

// The per-pixel steps run as loops over arrays of pixels; they are also compiled
// for AVX2 and that copy is picked at start-up where the host has it. Both give
// the same bits: no fused multiply-add, no approximations. Sanitizer builds keep
// one copy: the start-up choice runs before their runtime is ready.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GXSW_PIXEL_LOOP
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GXSW_PIXEL_LOOP
#endif
#endif
#ifndef GXSW_PIXEL_LOOP
#define GXSW_PIXEL_LOOP __attribute__((target_clones("avx2", "default")))
#endif

namespace gxsw {

// The widest vector instructions the hand-written fast paths use: what the host
// has, capped by ENGINE_GX_VECTORS (0 none, 1 AVX2) so that one host can run and
// test every path. Every level gives the same pixels.
// kAvx512: the foundation, byte/word and 128/256-bit (VL) forms together.
enum class Vectors { kNone, kAvx2, kAvx512 };
Vectors HostVectors();

}  // namespace gxsw
