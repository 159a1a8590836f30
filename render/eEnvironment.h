// Environments: the surroundings a camera takes on (its sky, four environment
// textures, three environment colours, the sun and distance fog). The camera blends
// from one to the next; this is the asset it blends from.
#pragma once
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"
#include "math/eColor.h"

class eSky;
class eTexture;

class eEnvironment : public cObject {
    cDECLARE_TYPE(eEnvironment)

    static constexpr unsigned int kVersion = 9;
    static constexpr int kNumTextures = 4;

    // The sun a camera asks for: 0 none, 1 to 4 the configuration's sun lights.
    enum eSunType : int {
        kSunNone = 0,
        // What older data's "has a sun" byte stands for.
        kSunDefault = 2,
    };

    explicit eEnvironment(cBase* owner);
    ~eEnvironment() override;
    // Versions 1 to 9.
    bool Read(cFile& file, cMemPool* pool) override;
    void Reset(cMemPool*, bool) override {}
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    cHandleT<eSky> m_sky;
    cHandleT<eTexture> m_textures[kNumTextures];
    eColor m_envColor1;
    eColor m_envColor2;
    eColor m_envColor3;
    eSunType m_sunType = kSunNone;
    float m_fSunHeading = 45.0f;
    float m_fSunPitch = -70.0f;
    float m_fSunIntensity = 1.0f;
    eColor m_sunColor;
    bool m_bFogEnabled = false;
    float m_fFogNear = 20.0f;
    float m_fFogFar = 200.0f;
    eColor m_fogColor;
};

class eEnvironmentGroup : public cGroupT<eEnvironment> {
    cDECLARE_TYPE(eEnvironmentGroup)

    explicit eEnvironmentGroup(cBase* owner) : cGroupT<eEnvironment>(owner) {}
};
