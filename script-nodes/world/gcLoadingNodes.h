// Scripts move the game between maps, change the current map's region set, stream
// extra objects into the map and ask about loading. The actions only place requests
// with the game flow; the loads themselves run later.
#pragma once
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcExpression.h"

class gcLoadingScreen;
class gcMap;
class gcTableTemplate;

class gcDoLoadMap : public gcAction {
    cDECLARE_TYPE(gcDoLoadMap)

    enum gcOp : int { kLoad = 0, kSetNext = 1, kReload = 2, kLeave = 3, kDefaultMap = 4 };

    explicit gcDoLoadMap(cBase* owner)
        : gcAction(owner), m_mapIndex(this), m_screenIndex(this), m_regionGroup(this), m_regionSet(this) {}
    // Versions 6 to 9 (see the unit for what each holds).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 once the request is placed; 0.0 without authority or for a bad index.
    float Evaluate() const override;

    bool m_bMapByIndex = false;
    gcDesiredValue m_mapIndex;
    cGUIDT<gcMap> m_map;
    bool m_bScreenByIndex = false;
    gcDesiredValue m_screenIndex;
    cGUIDT<gcLoadingScreen> m_screen;
    int m_nOperation = kLoad;
    bool m_bKeepRegionSet = false;
    gcDesiredValue m_regionGroup;
    gcDesiredValue m_regionSet;
};

class gcDoLoadRegionSet : public gcAction {
    cDECLARE_TYPE(gcDoLoadRegionSet)

    explicit gcDoLoadRegionSet(cBase* owner) : gcAction(owner), m_group(this), m_set(this) {}
    // Versions 3 to 6 (see the unit for what each holds).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 when the current map has the region set asked for.
    float Evaluate() const override;

    unsigned int m_nId = 0;
    gcDesiredValue m_group;
    gcDesiredValue m_set;
    bool m_bForce = false;
    bool m_bByIndex = false;
};

class gcDoObjectLoad : public gcAction {
    cDECLARE_TYPE(gcDoObjectLoad)

    enum gcOp : int { kAdd = 0, kUnload = 1, kBegin = 2, kEnd = 3 };

    explicit gcDoObjectLoad(cBase* owner)
        : gcAction(owner), m_row(this), m_column(this), m_slot(this), m_entity(this) {}
    // Versions 1 to 3 (2 adds the slot, 3 the entity).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 whatever it did.
    float Evaluate() const override;

    int m_nOperation = kAdd;
    cHandleT<gcTableTemplate> m_table;
    gcDesiredValue m_row;
    gcDesiredValue m_column;
    gcDesiredValue m_slot;
    gcDesiredEntity m_entity;
};

class gcValLoading : public gcValue {
    cDECLARE_TYPE(gcValLoading)

    enum gcKind : int {
        kMapLoading = 0,
        kMapLoaded = 1,
        kMapIndex = 2,
        kRegionsLoading = 3,
        kObjectsLoading = 4,
        kGameLoading = 5,
        kGameLoaded = 6,
        kRegionSetGroup = 7,
        kRegionSetIndex = 8,
        kRestoring = 9,
    };

    explicit gcValLoading(cBase* owner) : gcValue(owner) {}
    // Version 2 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    float Evaluate() const override;

    // The group (or, with false, the set) of the region set that holds the two regions
    // now loaded; -1 without a map or when no set holds them.
    int GetCurrentRegionSet(bool group) const;

    int m_nKind = kMapLoading;
    bool m_bFlag = false;
};
