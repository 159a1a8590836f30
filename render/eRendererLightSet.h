// Renderer light sets: the lighting materials one renderer draws its lights with,
// for each kind of light and each of its variants, and the lights' mask materials.
// The draw context's light-material getters pick from the light set of the renderer
// of the view being drawn.
#pragma once
#include "core/cGroup.h"
#include "core/cHandle.h"
#include "core/cObject.h"

class eMaterial;

class eRendererLightSet : public cObject {
    cDECLARE_TYPE(eRendererLightSet)

    // The materials, in declaration order.
    enum eSlot : int {
        kOmni = 0,              // variants 0 to 2
        kOmniTextured = 3,      // variants 0 to 2
        kAmbientOccluder = 6,
        kReserved = 7,
        kSurface = 8,           // variants 0 to 2
        kSurfaceTextured = 11,  // variants 0 to 2
        kSpotOmniA = 14,        // (0, 0)
        kSpotOmniB = 15,        // (1, 0)
        kSpotOmniC = 16,        // (1, other)
        kSpotOmniD = 17,        // (0, other)
        kSpotOmniE = 18,        // (2, 0)
        kSpotOmniF = 19,        // (2, other)
        kSpot = 20,             // variants 0 to 2
        kDirectional = 23,      // variants 0 to 2
        kSun = 26,              // sun types 1 to 3
        kSunAlternative = 29,
        kSun4 = 30,             // parts 0 to 7 of a type-4 sun
        kLightMask = 38,
        kSunMask = 39,
        kReserved2 = 40,
        kNumSlots = 41,
    };
    static constexpr int kNumVariants = 3;
    static constexpr int kNumSun4Parts = 8;

    explicit eRendererLightSet(cBase* owner);
    ~eRendererLightSet() override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // Versions 1 to 5, the references in their file order with the gates of each.
    bool Read(cFile& file, cMemPool* pool) override;

    const cHandleT<eMaterial>& GetMaterial(int slot) const;
    void SetMaterial(int slot, cHandleT<eMaterial> material);

private:
    cHandleT<eMaterial> m_materials[kNumSlots];
};

class eRendererLightSetGroup : public cGroupT<eRendererLightSet> {
    cDECLARE_TYPE(eRendererLightSetGroup)

    explicit eRendererLightSetGroup(cBase* owner) : cGroupT<eRendererLightSet>(owner) {}
};
