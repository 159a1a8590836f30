// The light environment's work that reads the world's probes. Kept with the world,
// the higher of the layers it reaches.
#include "math/mMath.h"
#include "render/eIBLProbeTree.h"
#include "render/eLightEnvironment.h"
#include "scene/eWorld.h"

void eLightEnvironment::GetAmbientColor(const eWorld* world, const mVec3& p, mVec4* out) {
    eIBLProbeSample samples[eIBLProbeTree::kMaxSamples];
    const int n = world ? world->GetIBLSamples(p, samples) : 0;
    mVec4 c(0.5f, 0.5f, 0.5f, 1.0f);
    if (n > 0) {
        c = mVec4(0.0f);
        for (int i = 0; i < n; ++i) {
            const float w = samples[i].distance;
            c.x += samples[i].colour.x * w;
            c.y += samples[i].colour.y * w;
            c.z += samples[i].colour.z * w;
            c.w += samples[i].colour.w * w;
        }
    }
    out->x = mClamp(c.x * 2.0f, 0.0f, 1.0f);
    out->y = mClamp(c.y * 2.0f, 0.0f, 1.0f);
    out->z = mClamp(c.z * 2.0f, 0.0f, 1.0f);
    out->w = mClamp(c.w, 0.0f, 1.0f);
}
