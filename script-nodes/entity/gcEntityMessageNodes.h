// Entity messages, sound channels and activation from scripts: a message to an
// entity's state machine (at once, posted, or over the network), one sound channel
// played, stopped, tuned or tested, and one entity or every entity of the map's
// activation groups activated, deactivated, destroyed, woken or put to sleep.
#pragma once
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "entity/gcDesiredEntity.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredTyped.h"
#include "script/gcEventContext.h"
#include "script/gcExpression.h"

class gcRegionBase;

class gcDoEntitySendMessage : public gcAction {
    cDECLARE_TYPE(gcDoEntitySendMessage)

    enum gcDeliveryMode : int { kSend = 0, kPost = 1, kPostNetworked = 2, kPostToOwner = 3 };
    // Parameters beyond these are read but never evaluated.
    static constexpr int kMaxParams = 6;

    explicit gcDoEntitySendMessage(cBase* owner);
    // Versions 6 to 8: version 6 holds the mode as a bool (true for 2), 6 and 7 a
    // dropped int before it.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // The handler's value when sent at once; 0.0 when posted.
    float Evaluate() const override;

    gcDesiredEntity m_entity;
    gcDesiredEnumerationEntry m_message;
    cBaseArrayT<gcExpression> m_params;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
    int m_nMode = kSend;
};

class gcDoEntityPlaySound : public gcAction {
    cDECLARE_TYPE(gcDoEntityPlaySound)

    enum gcOperation : int { kPlay = 0, kStop = 1, kSetParam = 2, kIsPlaying = 3 };

    explicit gcDoEntityPlaySound(cBase* owner);
    // Versions 3 to 8; 3 and 4 hold nothing after the header.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 whatever happened, except for the is-playing test.
    float Evaluate() const override;

    int m_nOperation = kPlay;
    gcDesiredEntity m_entity;
    gcDesiredValue m_channel;
    gcDesiredSoundEffect m_effect;
    gcDesiredValue m_time;
    gcDesiredValue m_paramIndex;
    gcDesiredValue m_paramValue;
    bool m_bAttach = false;
    gcDesiredValue m_speaker;
};

class gcDoEntityActivate : public gcAction {
    cDECLARE_TYPE(gcDoEntityActivate)

    enum gcOperation : int { kActivate = 0, kDeactivate = 1, kDestroy = 2, kWakePhysics = 4, kSleepPhysics = 5 };
    enum gcTargetKind : int { kEntity = 0, kGroupMask = 1, kGroupBit = 2 };

    explicit gcDoEntityActivate(cBase* owner);
    // Versions 3 and 4 (4 adds the bit number).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // Every entity of the content's own entity group, and every entity prefab
    // instance of its prefabs, whose group bits meet the mask.
    void ActivateRegionBase(gcRegionBase* region, unsigned int mask) const;
    // The operation on one entity, only where it is controlled here.
    void ActivateEntity(gcEntity* entity) const;

    gcDesiredEntity m_entity;
    unsigned int m_nGroupMask = 0;
    int m_nOperation = kActivate;
    gcDesiredValue m_time;
    int m_nTargetKind = kGroupMask;
    gcDesiredValue m_bit;
};
