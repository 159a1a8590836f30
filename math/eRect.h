// A float screen rectangle of the interface: position and size.
#pragma once
#include "math/mVec.h"

struct eRect {
    mVec2 position;  // x, y
    mVec2 size;      // width, height

    eRect() : position(0.0f, 0.0f), size(0.0f, 0.0f) {}
    eRect(float x, float y, float width, float height) : position(x, y), size(width, height) {}
    eRect(const eRect&) = default;
    eRect& operator=(const eRect&) = default;

    void Set(float x, float y, float width, float height) {
        position.Set(x, y);
        size.Set(width, height);
    }
    float GetX2() const { return position.x + size.x; }
    float GetY2() const { return position.y + size.y; }
    float GetCenterX() const { return position.x + 0.5f * size.x; }
    float GetCenterY() const { return position.y + 0.5f * size.y; }

    // Both corners are clamped into the bounds; the size follows from them.
    void Clamp(const eRect& bounds) {
        const float x2 = mClamp(GetX2(), bounds.position.x, bounds.GetX2());
        const float y2 = mClamp(GetY2(), bounds.position.y, bounds.GetY2());
        position.x = mClamp(position.x, bounds.position.x, bounds.GetX2());
        position.y = mClamp(position.y, bounds.position.y, bounds.GetY2());
        size.Set(x2 - position.x, y2 - position.y);
    }
};
