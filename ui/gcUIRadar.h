// The radar widget: the entities around a centre entity as icon sprites inside a
// rectangle, a circle or an ellipse, with optional elevation stalks, sorted by a
// per-icon key so that higher keys draw over lower ones.
#pragma once
#include "core/cArray.h"
#include "core/cHandle.h"
#include "math/mOCS.h"
#include "math/mPlane.h"
#include "ui/gcUIWidgetInstance.h"

class eSprite;
class gcConstant;
class gcEntity;
class gcUITemplateInstance;

using gcUIEntryPair = cHandlePairT<cEnumeration, cSubHandleT<cEnumerationEntry>>;

class gcUIRadar : public gcUIWidget {
    cDECLARE_TYPE(gcUIRadar)

    enum gcRadarFlags : unsigned int {
        kShowCentre = 0x1,
        kSkipAttached = 0x2,
        kRectangular = 0x4,
        kTurnWithCamera = 0x8,
        kPlayersOnly = 0x10,
        kUnclamped = 0x20,
    };

    explicit gcUIRadar(cBase* owner) : gcUIWidget(owner) {}
    // Versions 2 to 5 after the widget block.
    bool Read(cFile& file, cMemPool* pool) override;
    // Sort keys follow the icon set's enumeration in size.
    void Reset(cMemPool* pool, bool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    bool IsClamped() const { return (m_nRadarFlags & kUnclamped) == 0; }
    bool IsRectangularShape() const { return (m_nRadarFlags & kRectangular) != 0; }
    // A negative maximum in the data counts as none; no walk can find more blips
    // than the active-entity table holds.
    int GetMaxBlips() const;

    unsigned int m_nRadarFlags = 0;
    int m_nMaxBlips = 50;
    mVec2 m_size{128.0f, 128.0f};
    cHandleT<gcConstant> m_scale;
    cHandleT<gcConstant> m_iconScale;
    gcUIEntryPair m_centre;
    gcUIEntryPair m_category;
    gcUIEntryPair m_iconVariable;
    gcUIEntryPair m_iconSet;
    gcUIEntryPair m_stalkSet;
    cHandleT<eSprite> m_hiddenSprite;
    cArray<char> m_sortKeys;
};

class gcUIRadarInstance : public gcUIWidgetInstance {
    cDECLARE_TYPE(gcUIRadarInstance)

    struct gcRadarBlip {
        eSprite* icon = nullptr;
        eSprite* stalk = nullptr;
        float x = 0.0f;
        float y = 0.0f;
        float height = 0.0f;
        int sortKey = 0;
        bool operator<(const gcRadarBlip& o) const { return sortKey < o.sortKey; }
    };

    // What one rebuild hands each entity.
    struct gcUpdateEntityInfo {
        const gcUIRadar* data = nullptr;
        const gcUITemplateInstance* instance = nullptr;
        float scale = 1.0f;
        mVec2 halfSize{0.0f, 0.0f};
        mOCS frame = mOCS::Identity();
        const gcEntity* centre = nullptr;
        bool circle = false;
        bool showCentre = false;
        bool skipAttached = false;
        int stalkSet = -1;
        int iconSet = -1;
        const cEnumeration* iconEnum = nullptr;
        const cEnumeration* stalkEnum = nullptr;
        const eSprite* hidden = nullptr;
        mPlane planes[4];
    };

    explicit gcUIRadarInstance(cBase* owner) : gcUIWidgetInstance(owner) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;

    mVec2 GetLocalSize() const override { return m_localSize; }
    bool SetLocalSize(const mVec2& size) override { return UpdateLocalSize(m_localSize, size); }
    void OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) override;
    void OnUpdateSize() override;
    void OnUpdateState() override;
    void OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) override;
    void OnWrite(cOutStream& out) const override;
    void OnRead(cInStream& in) override;

    // Filters one entity and appends its blip; true when one was added.
    bool UpdateEntity(const gcEntity* entity, gcUpdateEntityInfo& info);

    int GetBlipCount() const { return m_nBlipCount; }
    const gcRadarBlip& GetBlip(int i) const { return m_blips[i]; }
    bool HasStalks() const { return m_bHasStalks; }
    int GetBlipCapacity() const { return m_blips.GetSize(); }

    // Ascending by sort key, in place: a median-of-three quicksort over an explicit
    // stack, short ranges finished by selection. Equal keys keep no order.
    static void SortBlips(gcRadarBlip* blips, int count);

private:
    void Rebuild();

    mVec2 m_localSize{0.0f, 0.0f};
    int m_nBlipCount = 0;
    bool m_bHasStalks = false;
    cArray<gcRadarBlip> m_blips;
    // Copied for drawing.
    mVec2 m_drawLocalSize{0.0f, 0.0f};
    int m_nDrawBlipCount = 0;
    bool m_bDrawHasStalks = false;
    cArray<gcRadarBlip> m_drawBlips;
};
