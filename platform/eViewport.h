// An integer screen rectangle: the part of the frame buffer a view draws into.
#pragma once

struct eViewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    eViewport() = default;
    eViewport(int x_, int y_, int width_, int height_) : x(x_), y(y_), width(width_), height(height_) {}
    eViewport(const eViewport&) = default;
    eViewport& operator=(const eViewport&) = default;

    bool operator==(const eViewport& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    void Set(int x_, int y_, int width_, int height_) {
        x = x_;
        y = y_;
        width = width_;
        height = height_;
    }
};

static_assert(sizeof(eViewport) == 16, "a viewport is four 32-bit values");
