// The world-query benchmarks' seeded scene: triangles of about 2 units scattered
// through a 200-unit cube, and rays from random points on a sphere of radius 180
// toward the inner half of the cube. Draws come from one generator in call order, so
// programs that make the same calls get the same scene.
#pragma once
#include <random>
#include <utility>

#include "math/mVec.h"
#include "tools/lib/ShapeWriter.h"

struct ScatterScene {
    std::mt19937 rng{29};
    std::uniform_real_distribution<float> at{-100.0f, 100.0f}, off{-1.5f, 1.5f};
    std::normal_distribution<float> g;

    fixture::MeshSourceTriangle Triangle() {
        const float c[3] = {at(rng), at(rng), at(rng)};
        fixture::MeshSourceTriangle t;
        t.a = {c[0] + off(rng), c[1] + off(rng), c[2] + off(rng)};
        t.b = {c[0] + off(rng), c[1] + off(rng), c[2] + off(rng)};
        t.c = {c[0] + off(rng), c[1] + off(rng), c[2] + off(rng)};
        return t;
    }
    // A ray's start and the point it aims at.
    std::pair<mVec3, mVec3> Ray() {
        mVec3 d;
        do d.Set(g(rng), g(rng), g(rng));
        while (d.Normalize() == 0.0f);
        const mVec3 start = d * 180.0f;
        const mVec3 target(at(rng) * 0.5f, at(rng) * 0.5f, at(rng) * 0.5f);
        return {start, target};
    }
};
