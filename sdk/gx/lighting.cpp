// Per-vertex lighting channels and texture-coordinate generation.
#include "sdk/gx/lighting.h"

#include <cmath>

namespace gxsw {

namespace {

float Component(const GXColor& c, int i) { return static_cast<float>((&c.r)[i]); }

// One channel part (colour: components 0-2, alpha: component 3) of one channel;
// the components are fixed when compiled, so their loops unroll.
template <int first, int last>
void LightPart(const host::GXPixelState& p, const host::GXChannelState& ch, const GXColor& vertex, const float pos[3],
               const float nrm[3], float out[4]) {
    const GXColor& mat = ch.matSrc == GX_SRC_VTX ? vertex : ch.matColor;
    if (!ch.enable) {
        for (int i = first; i <= last; ++i) out[i] = Component(mat, i);
        return;
    }
    const GXColor& amb = ch.ambSrc == GX_SRC_VTX ? vertex : ch.ambColor;
    float sum[4];
    for (int i = first; i <= last; ++i) sum[i] = Component(amb, i);
    // The lights the channel uses, lowest first, without a look at the others.
    for (u32 lights = ch.lightMask & 0xFFu; lights; lights &= lights - 1) {
        const int l = __builtin_ctz(lights);
        const GXLightObj& light = p.light[l].obj;
        float d = 1.0f;
        if (ch.diffuseFn != GX_DF_NONE) {
            const float v[3] = {light.pos[0] - pos[0], light.pos[1] - pos[1], light.pos[2] - pos[2]};
            const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            // A light at the vertex itself has no direction to light it from.
            d = 0.0f;
            if (len2 > 0.0f && std::isfinite(len2)) {
                d = (v[0] * nrm[0] + v[1] * nrm[1] + v[2] * nrm[2]) / std::sqrt(len2);
                if (!(d > 0.0f)) d = 0.0f;
            }
        }
        for (int i = first; i <= last; ++i) sum[i] += Component(light.color, i) * d;
    }
    for (int i = first; i <= last; ++i) {
        float lit = sum[i] / 255.0f;
        lit = lit < 0.0f ? 0.0f : lit > 1.0f ? 1.0f : lit;
        out[i] = Component(mat, i) * lit;
    }
}

}  // namespace

void LightVertex(const host::GXPixelState& p, int numChans, const float pos[3], const float nrm[3],
                 const GXColor vertex[2], float out[2][4]) {
    for (int c = 0; c < 2; ++c) {
        if (c >= numChans) {
            for (int i = 0; i < 4; ++i) out[c][i] = 0.0f;
            continue;
        }
        LightPart<0, 2>(p, p.chan[c], vertex[c], pos, nrm, out[c]);
        LightPart<3, 3>(p, p.chan[2 + c], vertex[c], pos, nrm, out[c]);
    }
}

const host::GXMatrixSlot* TexGenMatrix(const host::GXPixelState& p, u32 id) {
    if (id >= GX_TEXMTX0 && id <= GX_TEXMTX9 && (id - GX_TEXMTX0) % 3 == 0) return &p.texMtx[(id - GX_TEXMTX0) / 3];
    if (id < GX_TEXMTX0 && id % 3 == 0) return &p.posMtx[id / 3];
    return nullptr;
}

void GenerateTexCoord(const host::GXPixelState& p, int n, const host::GXDecodedVertex& v, bool perVertexMatrix,
                      float out[2]) {
    const host::GXTexGenState& t = p.texGen[n];
    float in[4];
    if (t.src == GX_TG_NRM) {
        in[0] = v.normal[0], in[1] = v.normal[1], in[2] = v.normal[2], in[3] = 1.0f;
    } else {
        const int k = t.src - GX_TG_TEX0;
        in[0] = v.texCoord[k][0], in[1] = v.texCoord[k][1], in[2] = 1.0f, in[3] = 1.0f;
    }
    const host::GXMatrixSlot* slot = TexGenMatrix(p, perVertexMatrix ? v.texMatrixIndex[n] : t.mtx);
    if (!slot) {
        // The identity, or an index that names no matrix: the input passes.
        out[0] = in[0];
        out[1] = in[1];
        return;
    }
    for (int r = 0; r < 2; ++r)
        out[r] = slot->m[r][0] * in[0] + slot->m[r][1] * in[1] + slot->m[r][2] * in[2] + slot->m[r][3] * in[3];
}

}  // namespace gxsw
