// Clip configurations: reading and the scaled and total lengths.
#include "scene/eAnimationClipConfig.h"

#include <climits>
#include <cmath>

#include "core/cBlockReaders.h"
#include "core/cFloatBits.h"
#include "core/cMemPool.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "scene/eAnimationClip.h"

cDEFINE_TYPE(eAnimationClipConfig, cBase, 760, "Animation Clip Config", nullptr, nullptr, 4, 0);

namespace {

// trunc(speed x length + offset) in single precision, as the console computes it.
// Its conversion saturates outside the int range where the host's would be
// undefined, and the speed comes from data, so the far ends are taken first.
int ScaledTicks(float speed, int length, int offset) {
    if (cIsNaN(speed)) return 0;
    float product = 0.0f;
    if (length != 0 && speed != 0.0f) {
        const double exact = static_cast<double>(speed) * length;
        if (exact >= 4e9) return INT_MAX;
        if (exact <= -4e9) return INT_MIN;
        product = speed * static_cast<float>(length);
    }
    const float total = product + static_cast<float>(offset);
    // 2^31 is the first float past the int range; -2^31 is still inside it.
    if (total >= 2147483648.0f) return INT_MAX;
    if (total < -2147483648.0f) return INT_MIN;
    return static_cast<int>(total);
}

}  // namespace

eAnimationClipConfig::~eAnimationClipConfig() {}

void* eAnimationClipConfig::operator new(unsigned long size, cMemPool* pool, const char* file, int line) {
    return cMemPool::AllocFrom(pool, static_cast<unsigned int>(size), kObjectAlignment, file, line);
}

bool eAnimationClipConfig::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    m_clip.Read(block);
    block.Read(m_nStartOffset);
    block.Read(m_fadeInTime);
    block.Read(m_fadeOutTime);
    block.Read(m_fSpeed);
    return !block.IsDamaged();
}

void eAnimationClipConfig::AssignCopy(const cBase* source) {
    const eAnimationClipConfig* other = dcast<const eAnimationClipConfig*>(source);
    if (!other || other == this) return;
    m_clip = other->m_clip;
    m_nStartOffset = other->m_nStartOffset;
    m_fadeInTime = other->m_fadeInTime;
    m_fadeOutTime = other->m_fadeOutTime;
    m_fSpeed = other->m_fSpeed;
}

void eAnimationClipConfig::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                           void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_clip, mask, this, callback, user, options);
}

eAnimationClip* eAnimationClipConfig::GetClip() const { return m_clip.Get(); }

void eAnimationClipConfig::ReadClip(cReadBlock& block) { m_clip.Read(block); }

int eAnimationClipConfig::GetScaledLength() const {
    const eAnimationClip* clip = m_clip.Get();
    return clip ? ScaledTicks(m_fSpeed, clip->GetLength(), 0) : 0;
}

int eAnimationClipConfig::GetTotalLength() const {
    const eAnimationClip* clip = m_clip.Get();
    return clip ? ScaledTicks(m_fSpeed, clip->GetLength(), m_nStartOffset) : 0;
}
