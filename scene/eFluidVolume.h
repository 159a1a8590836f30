// Fluid volumes: a closed region of water or the like as a BSP volume, with the
// density scale and drag that buoyancy uses. Rooms own them, and so do dynamic
// fluids.
#pragma once
#include "core/cBase.h"

class cReadBlock;
class eBspTree;

class eFluidVolume : public cBase {
    cDECLARE_TYPE(eFluidVolume)

    explicit eFluidVolume(cBase* owner);
    // Deletes its volume.
    ~eFluidVolume() override;

    // Version 1 exactly: the volume as an owned record, density scale, drag.
    bool Read(cFile& file, cMemPool* pool) override;
    // The old block inside a room's: versions 1 to 3 (3 with an owned volume, 1 and 2
    // with a bare old tree; 1 ends with a dropped float).
    bool ReadOld(cReadBlock& block);
    // The three fields; the volume is copied, not shared, so each owner deletes its
    // own.
    void AssignCopy(const cBase* source) override;

    eBspTree* GetVolume() const { return m_pVolume; }
    // Takes ownership.
    void SetVolume(eBspTree* volume);
    float GetDensityScale() const { return m_fDensityScale; }
    void SetDensityScale(float scale) { m_fDensityScale = scale; }
    float GetDrag() const { return m_fDrag; }
    void SetDrag(float drag) { m_fDrag = drag; }

private:
    eBspTree* m_pVolume = nullptr;
    float m_fDensityScale = 1.0f;
    float m_fDrag = 0.0f;
};
