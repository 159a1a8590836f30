// Radar widgets: the data block, the rebuild of the blips from the active entities
// (or the players' entities), placement inside the shape, the sort and drawing.
#include "ui/gcUIRadar.h"

#include <cmath>

#include "core/cAlgorithm.h"
#include "core/cBlockReaders.h"
#include "core/cFloatBits.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "core/cStream.h"
#include "entity/gcEntity.h"
#include "game/gcCamera.h"
#include "game/gcPlayer.h"
#include "math/mBlockForms.h"
#include "math/mMath.h"
#include "render/eSprite.h"
#include "script/gcFunction.h"
#include "ui/gcUITemplateInstance.h"

// Keeps a radar's settings in gcUIRadar and its running state in gcUIRadarInstance, which holds
// two blip buffers of the same capacity. Reset must size those buffers before a blip can appear.
// An appearance update runs Rebuild, which gathers the settings into one gcUpdateEntityInfo,
// passes it with each candidate to UpdateEntity and sorts the blips that were kept. OnUpdateState
// then copies the live blips to the second buffer, and OnDraw takes its blips from that copy
// alone, so a rebuild does not disturb what is being drawn.
cDEFINE_TYPE(gcUIRadar, gcUIWidget, 3776202269u, "UI Radar", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcUIRadarInstance, gcUIWidgetInstance, 2627049872u, "UI Radar Instance", nullptr, nullptr, 4, 0);

namespace {

// A constant that is not set or does not resolve counts as 1, so leaving out a scale leaves sizes
// and distances unchanged.
float RadarConstant(const cHandleT<gcConstant>& c) {
    const gcConstant* k = c.Get();
    return k ? k->m_fValue : 1.0f;
}

// The index an icon variable's value names; -1 for a value no index can be.
int RadarIconIndex(float value) {
    // The test is written so that NaN fails it too, and the cast below is then always defined.
    // Fractions are cut toward zero: 2.9 gives 2.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return -1;
    return static_cast<int>(value);
}

}  // namespace

// --- Data ------------------------------------------------------------------------------------

bool gcUIRadar::Read(cFile& file, cMemPool* pool) {
    // Fields are read in the order the block stores them, and the version tests must stay at these
    // positions. A version 2 block has no icon scale, hidden sprite or sort keys, so those members
    // keep the values they had.
    cReadBlock block(file, 5);
    const unsigned int version = block.GetVersion();
    if (version < 2 || version > 5 || !gcUIWidget::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nRadarFlags);
    block.Read(m_nMaxBlips);
    block.Read(m_size);
    m_scale.Read(block);
    if (version >= 5) m_iconScale.Read(block);
    m_centre.Read(block);
    m_category.Read(block);
    m_iconVariable.Read(block);
    m_iconSet.Read(block);
    m_stalkSet.Read(block);
    if (version >= 4) m_hiddenSprite.Read(block);
    if (version >= 3) block.Read(m_sortKeys);
    return !block.IsDamaged();
}

// Sort keys are looked up by icon index, so the array is matched to the icon enumeration. Until
// that enumeration is loaded its size means nothing, and the keys stay as read.
void gcUIRadar::Reset(cMemPool* pool, bool full) {
    gcUIWidget::Reset(pool, full);
    const cEnumeration* icons = m_iconSet.Get();
    if (icons && icons->IsLoaded()) m_sortKeys.SetSize(icons->GetSize(), 0);
}

// A source of another type, or the object itself, leaves everything unchanged.
void gcUIRadar::AssignCopy(const cBase* source) {
    const gcUIRadar* o = dcast<const gcUIRadar*>(source);
    if (!o || o == this) return;
    AssignWidget(*o);
    m_nRadarFlags = o->m_nRadarFlags;
    m_nMaxBlips = o->m_nMaxBlips;
    m_size = o->m_size;
    m_scale = o->m_scale;
    m_iconScale = o->m_iconScale;
    m_centre = o->m_centre;
    m_category = o->m_category;
    m_iconVariable = o->m_iconVariable;
    m_iconSet = o->m_iconSet;
    m_stalkSet = o->m_stalkSet;
    m_hiddenSprite = o->m_hiddenSprite;
    m_sortKeys = o->m_sortKeys;
}

void gcUIRadar::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                unsigned int options) {
    gcUIWidget::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_scale, mask, this, callback, user, options);
    cVisitReference(m_iconScale, mask, this, callback, user, options);
    // The entry pairs are visited through their handles, unlike the plain handles around them. A
    // new reference member has to be added here as well as in Read and AssignCopy.
    for (const gcUIEntryPair* e : {&m_centre, &m_category, &m_iconVariable, &m_iconSet, &m_stalkSet})
        cVisitReference(e->GetHandle(), mask, this, callback, user, options);
    cVisitReference(m_hiddenSprite, mask, this, callback, user, options);
}

const cType* gcUIRadar::GetInstanceType() const { return gcUIRadarInstance::Type(); }

// The result is the capacity of both blip buffers, so it must never be negative: -3 gives 0, which
// makes Rebuild skip its walk.
int gcUIRadar::GetMaxBlips() const {
    if (m_nMaxBlips <= 0) return 0;
    return m_nMaxBlips < gcEntity::kMaxActiveEntities ? m_nMaxBlips : gcEntity::kMaxActiveEntities;
}

// --- Live widget -----------------------------------------------------------------------------

void gcUIRadarInstance::AssignCopy(const cBase* source) {
    const gcUIRadarInstance* o = dcast<const gcUIRadarInstance*>(source);
    if (!o || o == this) return;
    AssignWidgetInstance(*o);
    m_localSize = o->m_localSize;
    m_nBlipCount = o->m_nBlipCount;
    m_bHasStalks = o->m_bHasStalks;
    m_blips = o->m_blips;
    m_drawLocalSize = o->m_drawLocalSize;
    m_nDrawBlipCount = o->m_nDrawBlipCount;
    m_bDrawHasStalks = o->m_bDrawHasStalks;
    m_drawBlips = o->m_drawBlips;
}

// The base part is reset only on a full reset, while the size and both buffers are set up again
// each time there is radar data.
void gcUIRadarInstance::Reset(cMemPool* pool, bool full) {
    if (full) gcUIWidgetInstance::Reset(pool, full);
    const gcUIRadar* d = dcast<const gcUIRadar*>(GetData());
    if (!d) return;
    m_localSize = d->m_size;
    const int max = d->GetMaxBlips();
    m_blips.RemoveAll();
    m_drawBlips.RemoveAll();
    // Both buffers get their full capacity here, so a rebuild never has to grow them. If either
    // request fails both are emptied, and the capacity of 0 then turns the radar off without
    // further checks.
    if (!m_blips.SetSize(max, gcRadarBlip()) || !m_drawBlips.SetSize(max, gcRadarBlip())) {
        m_blips.RemoveAll();
        m_drawBlips.RemoveAll();
    }
    m_nBlipCount = m_nDrawBlipCount = 0;
    m_bHasStalks = m_bDrawHasStalks = false;
}

void gcUIRadarInstance::OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) {
    gcUIWidgetInstance::OnUpdateAppearance(dt, stack);
    Rebuild();
}

// Every early return comes before the blip count is cleared, so when the centre entity, the
// template or the icon set cannot be found, the blips of the previous rebuild stay.
void gcUIRadarInstance::Rebuild() {
    const gcUIRadar* d = dcast<const gcUIRadar*>(GetData());
    const gcUITemplateInstance* instance = GetTemplateInstance();
    if (!d || !instance) return;
    const gcEntity* centre = dcast<gcEntity*>(instance->GetRelationship(d->m_centre, false));
    if (!centre) return;

    gcUpdateEntityInfo info;
    info.data = d;
    info.instance = instance;
    info.scale = RadarConstant(d->m_scale);
    info.halfSize.Set(0.5f * m_localSize.x, 0.5f * m_localSize.y);
    info.centre = centre;
    info.showCentre = (d->m_nRadarFlags & gcUIRadar::kShowCentre) != 0;
    info.skipAttached = (d->m_nRadarFlags & gcUIRadar::kSkipAttached) != 0;
    if (d->IsClamped()) {
        if (d->IsRectangularShape()) {
            // Inside means n . p >= d: x <= w/2, x >= -w/2, y <= h/2, y >= -h/2.
            info.planes[0].Set(-1.0f, 0.0f, 0.0f, -info.halfSize.x);
            info.planes[1].Set(1.0f, 0.0f, 0.0f, -info.halfSize.x);
            info.planes[2].Set(0.0f, -1.0f, 0.0f, -info.halfSize.y);
            info.planes[3].Set(0.0f, 1.0f, 0.0f, -info.halfSize.y);
        } else {
            // Equal sides make a circle, whose limit is one radius; unequal sides leave this false
            // and UpdateEntity uses the ellipse.
            info.circle = m_localSize.x == m_localSize.y;
        }
    }
    const gcUITemplate* t = instance->GetTemplate();
    if (!t) return;
    info.iconSet = t->FindRelationshipSetIndex(d->m_iconSet.GetHandle());
    if (info.iconSet < 0) return;
    // Stalks are optional, so a missing set is only marked with -1, whereas a missing icon set
    // ended the rebuild above.
    info.stalkSet = d->m_stalkSet.GetHandle().IsNull() ? -1 : t->FindRelationshipSetIndex(d->m_stalkSet.GetHandle());
    info.iconEnum = d->m_iconSet.Get();
    info.stalkEnum = d->m_stalkSet.Get();
    info.hidden = d->m_hiddenSprite.Get();

    // The frame starts with no rotation, and that is what remains when the flag is off or the
    // centre has no player or camera.
    info.frame = mOCS::Identity();
    if (d->m_nRadarFlags & gcUIRadar::kTurnWithCamera) {
        const gcPlayer* player = centre->GetPlayer();
        const gcCamera* camera = player ? player->GetCamera() : nullptr;
        if (camera) {
            const mVec3& forward = camera->GetUpdateCamera().GetCameraToWorld().basis.Y;
            // Only the horizontal part of the camera's forward axis is used, so looking up or down
            // does not tilt the radar. Forward (0, 1) gives 0 degrees and (-1, 0) gives 90.
            info.frame.basis.SetH(mRadToDeg(std::atan2(-forward.x, forward.y)));
        }
    }
    // With the centre's position as origin, UpdateEntity's inverse transform yields offsets from
    // the centre entity.
    info.frame.position = centre->GetLocalToWorld().position;

    m_nBlipCount = 0;
    m_bHasStalks = false;
    const int max = m_blips.GetSize();
    if (max > 0) {
        if (d->m_nRadarFlags & gcUIRadar::kPlayersOnly) {
            // An empty player slot is passed over and the loop goes on, whereas the walk of active
            // entities below ends at the first null.
            for (int i = 0; i < gcPlayer::kMaxPlayers && m_nBlipCount < max; ++i) {
                const gcPlayer* p = gcPlayer::Get(i);
                const gcEntity* e = p ? p->GetEntity().Get() : nullptr;
                if (e && e->IsActive()) UpdateEntity(e, info);
            }
        } else {
            for (int i = 0; m_nBlipCount < max; ++i) {
                const gcEntity* e = gcEntity::GetActiveEntity(i);
                if (!e) break;
                // One switched off this frame keeps its slot until the frame's sweep.
                if (e->IsActive()) UpdateEntity(e, info);
            }
        }
    }
    if (m_nBlipCount > 1) SortBlips(&m_blips[0], m_nBlipCount);
    SetDirtyState();
}

// Every rejection happens before the blip slot is written and the count raised, so a false return
// leaves the blips as they were. The capacity test comes first because the slot at the current
// count must exist.
bool gcUIRadarInstance::UpdateEntity(const gcEntity* entity, gcUpdateEntityInfo& info) {
    const gcUIRadar* d = info.data;
    if (!entity || !d || m_nBlipCount >= m_blips.GetSize()) return false;
    if (!d->m_category.IsEmpty() && !entity->HasCategory(d->m_category)) return false;
    if (!info.showCentre && entity == info.centre) return false;
    if (info.skipAttached && entity->IsAttached()) return false;

    // An entity that lacks the icon variable, or has no value stored for it, is shown with icon 0
    // and is not dropped.
    int icon = 0;
    int set = -1, slot = -1;
    if (entity->FindVariable(d->m_iconVariable, false, &set, &slot)) {
        const cArray<cArray<float>>& values = entity->GetVariables();
        if (set < values.GetSize() && slot < values[set].GetSize()) icon = RadarIconIndex(values[set][slot]);
    }
    const int icons = info.iconEnum ? info.iconEnum->GetSize() : 0;
    // This also drops the -1 that RadarIconIndex gives for values outside the range of an int.
    if (icon < 0 || icon >= icons) return false;
    eSprite* sprite = dcast<eSprite*>(info.instance->GetRelationship(info.iconSet, icon));
    // An icon slot filled with the hidden sprite means no blip at all; the same sprite in a stalk
    // slot further down only removes the stalk.
    if (!sprite || sprite == info.hidden) return false;

    mVec3 local;
    // After this x and y are the offset in the radar's plane and z is the elevation, which plays
    // no part in the distance and is used for the stalk alone.
    local.XformInv(entity->GetLocalToWorld().position, info.frame);
    const float vx = local.x, vy = local.y;
    const float iw = 0.5f * sprite->GetSize().x, ih = 0.5f * sprite->GetSize().y;
    const float s = info.scale;
    float x = 0.0f, y = 0.0f;
    const float dist = std::sqrt(vx * vx + vy * vy);
    if (!d->IsClamped()) {
        x = vx;
        y = vy;
    } else if (d->IsRectangularShape()) {
        // An entity exactly at the centre has no direction; it skips the division and stays at 0,
        // 0.
        if (dist > 0.0f) {
            const mVec3 dir(vx / dist, vy / dist, 0.0f);
            float len = dist * s;
            // The ray is cut where it leaves each plane moved in by the icon's half size.
            const float inset[4] = {iw, iw, ih, ih};
            for (int i = 0; i < 4; ++i) {
                const mPlane& p = info.planes[i];
                const float along = p.Dot(dir);
                // A ray running parallel to this edge or away from it can never cross it, and
                // dividing by a zero or positive value would give a false cut.
                if (!(along < 0.0f)) continue;
                // For a width of 128 and an icon 16 wide, the right edge has d = -64 and inset 8;
                // straight right gives along = -1, so the cut is (-64 + 8) / -1 = 56 and the
                // icon's own edge ends at 64.
                float cut = (p.d + inset[i]) / along;
                // An icon larger than the radar gives a negative cut, which becomes 0 and pins the
                // blip to the centre.
                if (!(cut > 0.0f)) cut = 0.0f;
                if (cut < len) len = cut;
            }
            if (!(len > 0.0f)) len = 0.0f;
            x = dir.x * len;
            y = dir.y * len;
        }
    } else if (info.circle) {
        if (dist > 0.0f) {
            // The larger half of the icon is taken so that it fits in any direction. With a radius
            // of 64 and a 16 by 24 icon the limit is 52; an entity 200 away at scale 0.5 would
            // land at 100 and is held at 52.
            float limit = info.halfSize.x - (iw > ih ? iw : ih);
            if (!(limit > 0.0f)) limit = 0.0f;
            float len = dist * s;
            if (!(len > 0.0f)) len = 0.0f;
            if (len > limit) len = limit;
            x = vx / dist * len;
            y = vy / dist * len;
        }
    } else {
        // The half axes are shrunk by the icon's half size, and the offset is measured in those
        // units, so L = 1 lies on the rim. For a = 56 and an entity at (112, 0), L is 2: scale
        // 0.25 gives tt = 0.5 and x = 28, scale 1 is capped at tt = 1 and x = 56.
        const float a = info.halfSize.x - iw, b = info.halfSize.y - ih;
        if (a > 0.0f && b > 0.0f) {
            const float ux = vx / a, uy = vy / b;
            const float L = std::sqrt(ux * ux + uy * uy);
            if (L > 0.0f) {
                float tt = L * s;
                if (!(tt > 0.0f)) tt = 0.0f;
                if (tt > 1.0f) tt = 1.0f;
                x = a * ux / L * tt;
                y = b * uy / L * tt;
            }
        }
    }

    // The slot still holds a blip from an earlier rebuild, so every field is written, including a
    // null stalk and zero height.
    gcRadarBlip& blip = m_blips[m_nBlipCount];
    blip.icon = sprite;
    blip.stalk = nullptr;
    blip.height = 0.0f;
    // The stalk enumeration may be shorter than the icon one, so the index is tested again against
    // its own size.
    if (info.stalkSet >= 0 && icon < (info.stalkEnum ? info.stalkEnum->GetSize() : 0)) {
        eSprite* stalk = dcast<eSprite*>(info.instance->GetRelationship(info.stalkSet, icon));
        if (stalk && stalk != info.hidden) {
            blip.stalk = stalk;
            blip.height = local.z * s;
            m_bHasStalks = true;
        }
    }
    blip.x = x;
    blip.y = y;
    // The cast makes keys signed on every platform, since plain char may be unsigned: the byte
    // 0xFF sorts as -1, below 0. An icon without a key gets 0.
    blip.sortKey = icon < d->m_sortKeys.GetSize() ? static_cast<signed char>(d->m_sortKeys[icon]) : 0;
    ++m_nBlipCount;
    return true;
}

void gcUIRadarInstance::SortBlips(gcRadarBlip* blips, int count) {
    if (!blips || count < 2) return;
    // Blips order by their key alone (signed less-than), so the loops read the keys.
    // Pending ranges, inclusive; the larger half is pushed and the smaller taken
    // first, so the stack stays within the bits of the count.
    struct Range {
        int lo, hi;
    };
    // The range worked on next is at most half of the one split, so an int count can leave about
    // 31 ranges pending at most, well inside 64.
    Range stack[64];
    int top = 0;
    stack[top++] = {0, count - 1};
    while (top > 0) {
        Range r = stack[--top];
        while (r.hi - r.lo + 1 > 8) {
            const int mid = r.lo + ((r.hi - r.lo) >> 1);
            // Median of three into the middle; the ends then guard the scans.
            if (blips[mid].sortKey < blips[r.lo].sortKey) cSwap(blips[mid], blips[r.lo]);
            if (blips[r.hi].sortKey < blips[r.lo].sortKey) cSwap(blips[r.hi], blips[r.lo]);
            if (blips[r.hi].sortKey < blips[mid].sortKey) cSwap(blips[r.hi], blips[mid]);
            // The pivot is parked beside the upper end. The upward scan stops there at the latest
            // and the downward scan stops at the low end, so neither needs a bounds test.
            cSwap(blips[mid], blips[r.hi - 1]);
            const int pivot = blips[r.hi - 1].sortKey;
            int i = r.lo, j = r.hi - 1;
            for (;;) {
                // Both scans stop on equal keys. That costs swaps, but when all keys are equal it
                // makes the scans meet near the middle and keeps the split even.
                while (blips[++i].sortKey < pivot) {}
                while (pivot < blips[--j].sortKey) {}
                if (i >= j) break;
                cSwap(blips[i], blips[j]);
            }
            // The pivot now stands in its final place, and both new ranges leave it out, so each
            // split makes progress.
            cSwap(blips[i], blips[r.hi - 1]);
            Range left{r.lo, i - 1}, right{i + 1, r.hi};
            if (left.hi - left.lo > right.hi - right.lo) cSwap(left, right);
            stack[top++] = right;
            r = left;
        }
        // Selection: the largest remaining goes to the end of the range.
        for (int end = r.hi; end > r.lo; --end) {
            int best = r.lo;
            int bestKey = blips[r.lo].sortKey;
            for (int k = r.lo + 1; k <= end; ++k)
                if (blips[k].sortKey >= bestKey) {
                    best = k;
                    bestKey = blips[k].sortKey;
                }
            if (best != end) cSwap(blips[best], blips[end]);
        }
    }
}

// The size is centred on the origin and its second component goes to z: 128 by 64 extends the
// bounds from (-64, 0, -32) to (64, 0, 32).
void gcUIRadarInstance::OnUpdateSize() {
    m_bounds.Extend(mVec3(-0.5f * m_localSize.x, 0.0f, -0.5f * m_localSize.y));
    m_bounds.Extend(mVec3(0.5f * m_localSize.x, 0.0f, 0.5f * m_localSize.y));
}

void gcUIRadarInstance::OnUpdateState() {
    gcUIWidgetInstance::OnUpdateState();
    m_drawLocalSize = m_localSize;
    m_bDrawHasStalks = m_bHasStalks;
    // The whole array is assigned only when the capacities differ; otherwise just the live blips
    // are copied. The count is then limited to what the draw buffer really holds.
    if (m_drawBlips.GetSize() != m_blips.GetSize()) m_drawBlips = m_blips;
    m_nDrawBlipCount = m_nBlipCount <= m_drawBlips.GetSize() ? m_nBlipCount : m_drawBlips.GetSize();
    for (int i = 0; i < m_nDrawBlipCount; ++i) m_drawBlips[i] = m_blips[i];
}

// Blips are drawn in sorted order, each stalk before its own icon, so an icon covers its stalk and
// later blips cover earlier ones.
void gcUIRadarInstance::OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) {
    const gcUIRadar* d = dcast<const gcUIRadar*>(GetData());
    if (d) {
        eSprite::eOverrideDrawInfo icon;
        unsigned int iconFlags = eSprite::kDrawAddPosition;
        const float iconScale = RadarConstant(d->m_iconScale);
        if (iconScale != 1.0f) {
            iconFlags |= eSprite::kDrawScale;
            icon.scale = iconScale;
        }
        for (int i = 0; i < m_nDrawBlipCount; ++i) {
            const gcRadarBlip& b = m_drawBlips[i];
            if (!b.icon) continue;
            if (m_bDrawHasStalks && b.stalk) {
                eSprite::eOverrideDrawInfo stalk;
                stalk.size.Set(b.stalk->GetSize().x, std::fabs(b.height));
                // The stalk is placed halfway between the blip's ground point and its icon. With y
                // = 10 and height 6 it is 6 long and centred at 7, and the icon goes to 4; height
                // -6 mirrors this to 13 and 16.
                stalk.position.Set(b.x, b.y - 0.5f * b.height);
                b.stalk->Draw(dc, camera, world, opacity, eSprite::kDrawOverrideSize | eSprite::kDrawAddPosition,
                              &stalk);
            }
            icon.position.Set(b.x, b.y - b.height);
            b.icon->Draw(dc, camera, world, opacity, iconFlags, &icon);
        }
    }
    // The base drawing comes last and also runs when there is no radar data.
    gcUIWidgetInstance::OnDraw(dc, camera, world, opacity);
}

// Writes the two floats of the size as 8 raw bytes, which OnRead must take back in the same form.
void gcUIRadarInstance::OnWrite(cOutStream& out) const { out.WriteRaw(8, &m_localSize); }

void gcUIRadarInstance::OnRead(cInStream& in) {
    float size[2] = {0.0f, 0.0f};
    // The bytes go to a local first, so a short stream leaves the size alone, and a component that
    // is not finite keeps its current value.
    in.ReadRaw(8, size);
    if (in.IsUnderflow()) return;
    if (cIsFinite(size[0])) m_localSize.x = size[0];
    if (cIsFinite(size[1])) m_localSize.y = size[1];
}
