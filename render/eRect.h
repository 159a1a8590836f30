// A screen rectangle: corner and size, in whatever units the writer uses.
#pragma once

struct eRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
