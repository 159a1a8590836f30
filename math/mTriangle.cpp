// Barycentric weights and the closest feature of a triangle to a point.
#include "math/mTriangle.h"

bool mTriangle::GetBarycentricCoordinate(const mVec3& p, float* w0, float* w1, float* w2) const {
    const mVec3 e1 = V1 - V0;
    const mVec3 e2 = V2 - V0;
    const mVec3 w = p - V0;
    const float d11 = e1.Dot(e1);
    const float d22 = e2.Dot(e2);
    const float d12 = e1.Dot(e2);
    const float d1w = e1.Dot(w);
    const float d2w = e2.Dot(w);
    const float den = d22 * d11 - d12 * d12;
    if (den == 0.0f) {
        *w0 = *w1 = *w2 = 0.0f;
        return false;
    }
    const float b2 = (d11 * d2w - d12 * d1w) / den;
    const float b1 = (d22 * d1w - d12 * d2w) / den;
    *w2 = b2;
    *w1 = b1;
    *w0 = 1.0f - b2 - b1;
    return true;
}

mTriangle::mTriColPos mTriangle::FindClosestPoint(const mVec3& p, const mVec3& pOnPlane, mVec3* out,
                                                  bool* degenerate) const {
    float w[3];
    if (!GetBarycentricCoordinate(pOnPlane, &w[0], &w[1], &w[2])) {
        *degenerate = true;
        return kDegenerate;
    }
    *degenerate = false;

    // Outside exactly one edge: the nearest point lies on that edge or one of its ends.
    // Each entry is the edge's start and end vertex with their codes.
    struct Edge {
        const mVec3* from;
        const mVec3* to;
        mTriColPos code, fromCode, toCode;
    };
    const Edge* edge = nullptr;
    const Edge edges[3] = {
        {&V1, &V2, kEdge12, kVertex1, kVertex2},  // opposite V0
        {&V2, &V0, kEdge20, kVertex2, kVertex0},  // opposite V1
        {&V0, &V1, kEdge01, kVertex0, kVertex1},  // opposite V2
    };
    for (int i = 0; i < 3; ++i) {
        if (w[i] < 0.0f && w[(i + 1) % 3] > 0.0f && w[(i + 2) % 3] > 0.0f) edge = &edges[i];
    }
    if (edge) {
        mVec3 d = *edge->to - *edge->from;
        const float len = d.Normalize();
        const float proj = (p - *edge->from).Dot(d);
        if (proj <= 0.0f) {
            *out = *edge->from;
            return edge->fromCode;
        }
        if (proj >= len) {
            *out = *edge->to;
            return edge->toCode;
        }
        out->AddScaled(*edge->from, d, proj);
        return edge->code;
    }

    // Otherwise clamp to the triangle; the weights always keep a positive sum.
    for (float& x : w) x = mMax(x, 0.0f);
    const float sum = w[0] + w[1] + w[2];
    for (float& x : w) x = x / sum;
    out->AddScaled(V0, w[0], V1, w[1], V2, w[2]);
    if (w[1] == 0.0f && w[2] == 0.0f) return kVertex0;
    if (w[0] == 0.0f && w[2] == 0.0f) return kVertex1;
    if (w[0] == 0.0f && w[1] == 0.0f) return kVertex2;
    return kFace;
}
