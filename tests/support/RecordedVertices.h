// A debug shape's vertices caught as it emits them: position and colour each.
#pragma once
#include <vector>

#include "math/mVec.h"
#include "render/eGeomHelper.h"

namespace fixture {

struct RecordedShapeVertex {
    mVec3 p;
    unsigned int color;
};

struct VertexRecorder : eGeomHelper::eVertexSink {
    void Add(const mVec3& position, unsigned int color) override { v.push_back({position, color}); }
    std::vector<RecordedShapeVertex> v;
};

}  // namespace fixture
