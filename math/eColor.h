// Colour of four byte channels held in the order alpha, red, green, blue, with float
// access in [0, 1] and the packed form the graphics processor takes.
#pragma once
#include <cstdint>
#include <type_traits>

class eColor {
public:
    unsigned char a = 0, r = 0, g = 0, b = 0;

    eColor() = default;
    eColor(unsigned char a_, unsigned char r_, unsigned char g_, unsigned char b_) : a(a_), r(r_), g(g_), b(b_) {}

    // Bytes (ints keep literal arguments from being ambiguous with the float form;
    // the low eight bits are stored).
    void Set(int a_, int r_, int g_, int b_) {
        a = static_cast<unsigned char>(a_);
        r = static_cast<unsigned char>(r_);
        g = static_cast<unsigned char>(g_);
        b = static_cast<unsigned char>(b_);
    }
    // Channels in [0, 1]; values outside are clamped, so an over-bright curve never
    // wraps round to a dark or transparent byte.
    void Set(float a_, float r_, float g_, float b_);

    void Get(float* a_, float* r_, float* g_, float* b_) const;
    void GetRGBA(float out[4]) const;
    void GetRGB(float out[3]) const;
    void GetAlpha(float* a_) const;
    void SetAlpha(float f);
    void ModulateAlpha(float f);

    // Channel by channel (c * other) / 255, truncated.
    void Modulate(const eColor& other);
    // Blended on the float channels; t is not clamped, the result is.
    void Lerp(const eColor& from, const eColor& to, float t);

    // Red in the top byte down to alpha in the bottom byte.
    uint32_t GetABGR() const {
        return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | uint32_t(a);
    }
    // The stored form: alpha in the top byte, then red, green and blue.
    uint32_t GetARGB() const {
        return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    }
    void SetARGB(uint32_t v) {
        a = static_cast<unsigned char>(v >> 24);
        r = static_cast<unsigned char>(v >> 16);
        g = static_cast<unsigned char>(v >> 8);
        b = static_cast<unsigned char>(v);
    }

    bool operator==(const eColor& o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
    bool operator!=(const eColor& o) const { return !(*this == o); }
};

static_assert(sizeof(eColor) == 4, "a colour is four bytes");
static_assert(std::is_trivially_copyable_v<eColor>);
