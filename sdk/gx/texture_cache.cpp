// Decoded-texture cache: a texture is decoded once for its image, size, format and
// levels, and dropped when its bytes may have changed (GXInvalidateTexAll, a texture
// copy or a data-cache write-back over them), so a sample never sees old texels.
// Drawing threads keep their last few textures in a thread-local memo that a
// generation number empties whenever anything is dropped.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "sdk/gx/texture.h"
#include "sdk/gx/texture_format.h"
#include "sdk/hostcontrol_gxtexture.h"
#include "sdk/os.h"

namespace gxsw {

// A hold on a texture whose count already includes it.
Texture Adopt(const DecodedTexture* t);

namespace {

// Decoded texels take 8 times a compressed texture's bytes: keep the cache bounded.
constexpr size_t kCacheBytes = size_t{128} << 20;
constexpr u16 kMaxSize = 1024;

// A decoded texture with its count of holds and its texels.
struct Owned : DecodedTexture {
    mutable std::atomic<u32> holds{1};
    std::vector<Texel> texels;
};

struct Slot {
    Texture tex;
    size_t bytes;
    u64 used;
};

struct Cache {
    std::mutex lock;
    // By image address, so a write-back finds the textures over its bytes without
    // looking at the others.
    std::map<uintptr_t, std::vector<Slot>> byImage;
    u32 largest = 0;  // bytes of the largest texture since the cache was last empty
    size_t total = 0;
    size_t limit = kCacheBytes;
    u64 clock = 0;
    std::atomic<u64> generation{0};
    std::atomic<u32> decodes{0};
    std::atomic<u32> refusals{0};
};

// Never destroyed: threads still running at exit write caches back.
Cache& C() {
    static Cache* c = new Cache;
    return *c;
}

u32 LevelsOf(const GXTexObj& obj) {
    if (!obj.mipmap) return 1;
    // Level ceil(maxLOD) is the last one a sample can blend in.
    u32 last = obj.maxLOD > 0 ? (static_cast<u32>(obj.maxLOD) + 15) / 16 : 0;
    u32 full = FullMipLevels(obj.width, obj.height);
    return last + 1 < full ? last + 1 : full;
}

bool Matches(const DecodedTexture& t, const GXTexObj& obj, u32 levels) {
    return t.image == obj.image && t.width == obj.width && t.height == obj.height && t.format == obj.format &&
           t.levels == levels;
}

// Spreads a level decoded as w x h texels in a row to rows of w + 1 and adds the
// repeated column and row (see DecodedTexture), last row first so that no row is
// overwritten before it moves.
void Repeat(u32 w, u32 h, Texel* texels) {
    const size_t stride = size_t{w} + 1;
    for (size_t y = h; y-- > 0;) {
        Texel* row = texels + y * stride;
        std::memmove(row, texels + y * w, w * sizeof(Texel));
        row[w] = row[0];
    }
    std::memcpy(texels + h * stride, texels, stride * sizeof(Texel));
}

Texture Decode(const GXTexObj& obj, u32 levels) {
    TileShape shape;
    TileShapeOf(obj.format, &shape);
    Owned* owned = new Owned();
    DecodedTexture& d = *owned;
    d.image = static_cast<const u8*>(obj.image);
    d.width = obj.width;
    d.height = obj.height;
    d.format = obj.format;
    d.levels = static_cast<u8>(levels);
    d.bytes = TexBufferSize(obj.width, obj.height, shape, levels);
    size_t count = 0;
    for (u32 l = 0, w = obj.width, h = obj.height; l < levels; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
        count += size_t{w + 1} * (h + 1);
    owned->texels.resize(count);
    Texel* out = owned->texels.data();
    u32 offset = 0;
    for (u32 l = 0, w = obj.width, h = obj.height; l < levels; ++l, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        DecodeLevel(obj.format, d.image + offset, w, h, out);
        Repeat(w, h, out);
        d.level[l] = {w, h, w + 1, out};
        out += size_t{w + 1} * (h + 1);
        offset += LevelSize(w, h, shape);
    }
    C().decodes.fetch_add(1, std::memory_order_relaxed);
    return Adopt(owned);
}

// Drops the least recently found textures until the cache fits (a holder keeps its own).
void Evict(Cache& c) {
    while (c.total > c.limit && !c.byImage.empty()) {
        auto oldest = c.byImage.begin();
        size_t index = 0;
        for (auto it = c.byImage.begin(); it != c.byImage.end(); ++it)
            for (size_t i = 0; i < it->second.size(); ++i)
                if (it->second[i].used < oldest->second[index].used) oldest = it, index = i;
        std::vector<Slot>& slots = oldest->second;
        c.total -= slots[index].bytes;
        slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(index));
        if (slots.empty()) c.byImage.erase(oldest);
    }
}

struct Memo {
    u64 generation = ~u64{0};
    Texture tex[4];
    u32 next = 0;
};
thread_local Memo t_memo;

}  // namespace

Texture Adopt(const DecodedTexture* t) {
    Texture held;
    held.t_ = t;
    return held;
}

void Texture::Hold(const DecodedTexture* t) {
    if (t) static_cast<const Owned*>(t)->holds.fetch_add(1, std::memory_order_relaxed);
}

void Texture::Drop(const DecodedTexture* t) {
    if (t && static_cast<const Owned*>(t)->holds.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete static_cast<const Owned*>(t);
}

Texture Acquire(const GXTexObj& obj) {
    Cache& c = C();
    if (!obj.image || obj.width == 0 || obj.height == 0 || obj.width > kMaxSize || obj.height > kMaxSize) {
        c.refusals.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    if (!IsDecodable(obj.format))
        OSPanic(__FILE__, __LINE__, "GX: texture format %s (%#x) is not drawn by this stand-in\n",
                TexFormatName(obj.format), obj.format);
    u32 levels = LevelsOf(obj);
    std::lock_guard<std::mutex> guard(c.lock);
    std::vector<Slot>& slots = c.byImage[reinterpret_cast<uintptr_t>(obj.image)];
    for (Slot& s : slots) {
        if (Matches(*s.tex, obj, levels)) {
            s.used = ++c.clock;
            return s.tex;
        }
    }
    Texture tex = Decode(obj, levels);
    size_t bytes = 0;
    for (u32 l = 0; l < levels; ++l) bytes += size_t{tex->level[l].width} * tex->level[l].height * sizeof(Texel);
    slots.push_back({tex, bytes, ++c.clock});
    c.total += bytes;
    if (tex->bytes > c.largest) c.largest = tex->bytes;
    Evict(c);
    return tex;
}

Texel Sample(const GXTexObj& obj, float s, float t, float lod) {
    Memo& m = t_memo;
    u64 generation = C().generation.load(std::memory_order_acquire);
    if (m.generation != generation) {
        for (Texture& x : m.tex) x.reset();
        m.generation = generation;
    }
    u32 levels = LevelsOf(obj);
    for (const Texture& x : m.tex)
        if (x && Matches(*x, obj, levels)) return Sample(*x, obj, s, t, lod);
    Texture tex = Acquire(obj);
    if (!tex) return {0, 0, 0, 0};
    Texture& slot = m.tex[m.next++ % 4];
    slot = std::move(tex);
    return Sample(*slot, obj, s, t, lod);
}

void InvalidateAll() {
    Cache& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    c.byImage.clear();
    c.total = 0;
    c.largest = 0;
    c.generation.fetch_add(1, std::memory_order_release);
}

void InvalidateRange(const void* start, u32 size) {
    if (size == 0) return;
    Cache& c = C();
    uintptr_t lo = reinterpret_cast<uintptr_t>(start), hi = lo + size;
    std::lock_guard<std::mutex> guard(c.lock);
    bool dropped = false;
    // Only a texture starting less than the largest texture's size before the range can reach into it.
    auto it = c.byImage.lower_bound(lo > c.largest ? lo - c.largest : 0);
    while (it != c.byImage.end() && it->first < hi) {
        std::vector<Slot>& slots = it->second;
        for (size_t i = 0; i < slots.size();) {
            uintptr_t a = it->first;
            if (lo < a + slots[i].tex->bytes) {
                c.total -= slots[i].bytes;
                slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
                dropped = true;
            } else {
                ++i;
            }
        }
        it = slots.empty() ? c.byImage.erase(it) : std::next(it);
    }
    if (dropped) c.generation.fetch_add(1, std::memory_order_release);
}

}  // namespace gxsw

namespace host {

u32 GXTextureDecodes() { return gxsw::C().decodes.load(); }
u32 GXTextureRefusals() { return gxsw::C().refusals.load(); }

void SetGXTextureCacheLimit(size_t bytes) {
    gxsw::Cache& c = gxsw::C();
    std::lock_guard<std::mutex> guard(c.lock);
    c.limit = bytes ? bytes : gxsw::kCacheBytes;
    gxsw::Evict(c);
}

}  // namespace host
