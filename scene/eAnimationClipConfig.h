// One clip placed inside an animation: the clip, where it starts, its fades and the
// speed it plays at. Animations own them and make them in their own pool.
#pragma once
#include "core/cBase.h"
#include "core/cHandle.h"
#include "core/cTimeValue.h"

class eAnimationClip;

class eAnimationClipConfig : public cBase {
    cDECLARE_TYPE(eAnimationClipConfig)

    explicit eAnimationClipConfig(cBase* owner) : cBase(owner) {}
    ~eAnimationClipConfig() override;

    // From the pool's allocator, aligned for the object (4 on the console).
    static void* operator new(unsigned long size, cMemPool* pool, const char* file, int line);
    using cBase::operator new;

    // Version 1 only: the clip's reference record, the start offset, the fade-in and
    // fade-out times and the speed.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    eAnimationClip* GetClip() const;
    // Old animation files store only the clip's reference record.
    void ReadClip(cReadBlock& block);
    int GetStartOffset() const { return m_nStartOffset; }
    cTimeValue GetFadeInTime() const { return m_fadeInTime; }
    cTimeValue GetFadeOutTime() const { return m_fadeOutTime; }
    float GetSpeed() const { return m_fSpeed; }

    // trunc(speed x the clip's length) in ticks; 0 without a clip.
    int GetScaledLength() const;
    // trunc(speed x the clip's length + start offset) in ticks; 0 without a clip.
    int GetTotalLength() const;

private:
    cHandleT<eAnimationClip> m_clip;
    int m_nStartOffset = 0;
    cTimeValue m_fadeInTime;
    cTimeValue m_fadeOutTime;
    float m_fSpeed = 1.0f;
};
