// The typed selectors of the classes at or below the script runtime: one class per
// kind of object scripts name, all resolved the same way (relationship source, else
// primary code and named object), plus the enumeration and scoreboard selectors and
// the surface-property selector that stands outside the family. The selectors of
// entity, game and interface classes live with those classes.
#pragma once
#include "audio/eSoundEffect.h"
#include "audio/eSoundGroup.h"
#include "collision/eSkin.h"
#include "collision/eSurfaceProperty.h"
#include "core/cEnumeration.h"
#include "effects/eLightInstance.h"
#include "math/eGraphObject.h"
#include "navigation/ePath.h"
#include "navigation/ePoint.h"
#include "network/nwScoreboard.h"
#include "render/eSprite.h"
#include "scene/ePortal.h"
#include "script/gcDesiredObjectT.h"

// Classes whose own subsystems are still to come are named by their type ids.
using eAnimationType = gcTypeById<406>;
using eEnvironmentType = gcTypeById<794>;

gcDESIRED_FAMILY_MEMBER(gcDesiredEntityAnimation, eAnimationType, 0, 2, 2, 0);
gcDESIRED_FAMILY_MEMBER(gcDesiredEnvironment, eEnvironmentType, 7, 1, 1, 0);
// Callers may ask a graph selector for a subclass (Get with a type).
gcDESIRED_FAMILY_MEMBER(gcDesiredGraph, eGraphObject, 7, 1, 1, 0);
gcDESIRED_FAMILY_MEMBER(gcDesiredLight, eLightInstance, 1, 1, 1, 0);
gcDESIRED_FAMILY_MEMBER(gcDesiredPath, ePath, 7, 1, 1, 0);
gcDESIRED_FAMILY_MEMBER(gcDesiredPoint, ePoint, 7, 1, 1, 0);
gcDESIRED_FAMILY_MEMBER(gcDesiredPortal, ePortal, 7, 1, 1, 0);
gcDESIRED_FAMILY_MEMBER(gcDesiredSkin, eSkin, 1, 2, 2, 0);
gcDESIRED_FAMILY_MEMBER(gcDesiredSoundEffect, eSoundEffect, 7, 1, 2, 2);
gcDESIRED_FAMILY_MEMBER(gcDesiredSoundGroup, eSoundGroup, 7, 1, 2, 2);
gcDESIRED_FAMILY_MEMBER(gcDesiredSprite, eSprite, 7, 1, 1, 0);
// A whole enumeration; by default the named one.
gcDESIRED_FAMILY_MEMBER(gcDesiredEnumeration, cEnumeration, 7, 1, 1, 0);

// Callers may ask for a subclass; its text names the board.
class gcDesiredScoreboard : public gcDesiredFamilyT<gcDesiredScoreboard, nwScoreboard> {
    cDECLARE_TYPE(gcDesiredScoreboard)

    explicit gcDesiredScoreboard(cBase* owner) : gcDesiredFamilyT(owner, 7) {}
    gcDesiredScoreboard& operator=(const gcDesiredScoreboard& other) {
        CopyFamily(&other);
        return *this;
    }
    bool Read(cFile& file, cMemPool* pool) override { return ReadFamily(file, pool, 1, 1); }
    void AssignCopy(const cBase* source) override { CopyFamily(source); }

    using gcDesiredObject::GetText;
    // The named board's name for code 7, the primary text otherwise; nothing with a
    // relationship source.
    void GetText(char* out) const;
};

class gcDesiredSurfacePropertyHelper {
public:
    using Pair = eSurfacePropertyTable::Pair;

    // Fills the selected table and property (see the source and pick codes).
    void Get(Pair* out) const;
    // The nested selection block (version 2 current): s8 source, s8 pick, the pair.
    // Below version 2 a stored source without a table reads as no source.
    bool Read(cReadBlock& outer);
    // Enclosing blocks of at least `version` hold the nested block; older ones hold
    // an s32 source and the pair in place.
    bool ReadHandle(cReadBlock& block, unsigned int version);

    signed char m_source = 0;  // 0 none, 1 stored, 2-5 participants, 6-10 temp objects
    signed char m_pick = 0;    // 0 keep, 1 first, other the last
    Pair m_property;
};

class gcDesiredSurfaceProperty : public cBase {
    cDECLARE_TYPE(gcDesiredSurfaceProperty)

    explicit gcDesiredSurfaceProperty(cBase* owner) : cBase(owner), m_offset(this) {}
    gcDesiredSurfaceProperty& operator=(const gcDesiredSurfaceProperty& other);
    void AssignCopy(const cBase* source) override;
    // Version 1 exactly: the selection block, then the offset.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // What the users do: the selection when its source is set, then the offset's
    // places further on in the same table (empty when that place does not exist or
    // the offset is negative).
    void Get(gcDesiredSurfacePropertyHelper::Pair* out) const;

    gcDesiredSurfacePropertyHelper m_selection;
    gcDesiredValue m_offset;
};
