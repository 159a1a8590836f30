// Script nodes over the profiles and saved games: one action that starts captures,
// restores and memory-card operations, and the values that read save-game
// information, memory-card status and game settings.
#pragma once
#include "core/cBasePtr.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcExpression.h"
#include "script/gcStringValue.h"

class gcProfile;

class gcDoSaveGameOp : public gcAction {
    cDECLARE_TYPE(gcDoSaveGameOp)

    explicit gcDoSaveGameOp(cBase* owner)
        : gcAction(owner), m_user(this), m_profile(this), m_slot(this), m_number(this), m_title(this),
          m_description(this) {}
    // Version 10 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 at the first gate refused (server, profile, device), else 1.0.
    float Evaluate() const override;

    int m_nOperation = 0;
    gcDesiredValue m_user;
    gcDesiredValue m_profile;
    gcDesiredValue m_slot;
    gcDesiredValue m_number;
    cBasePtrT<gcStringValue> m_title;
    cBasePtrT<gcStringValue> m_description;
};

class gcValSaveGame : public gcValue {
    cDECLARE_TYPE(gcValSaveGame)

    explicit gcValSaveGame(cBase* owner) : gcValue(owner), m_first(this), m_second(this), m_third(this) {}
    // Version 4 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Kinds 0 to 30; only kind 0 answers while the memory-card thread is busy.
    float Evaluate() const override;

    int m_nKind = 0;
    gcDesiredValue m_first;
    gcDesiredValue m_second;
    gcDesiredValue m_third;
};

class gcValMemCardStatus : public gcValue {
    cDECLARE_TYPE(gcValMemCardStatus)

    enum gcKind : int {
        kStatusIs = 0,
        kPresent = 1,
        kChanged = 2,
        kFreeSpace = 3,
        kClusterSize = 4,
        kDifferent = 5,
        kBusy = 6,
    };

    explicit gcValMemCardStatus(cBase* owner) : gcValue(owner), m_device(this) {}
    // Versions 2 and 3 (3 adds the device).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nKind = kBusy;
    int m_nStatus = 0;
    gcDesiredValue m_device;
};

class gcValGameSetting : public gcLValue {
    cDECLARE_TYPE(gcValGameSetting)

    enum gcSetting : int {
        kVariable = 0,
        kRumble = 4,
        kDirty = 6,
        kNeverSaved = 7,
        kUpdateTimeScale = 8,
        kMovieVolume = 9,
        kAllRumble = 10,
        kScaledUpdateStep = 11,
    };

    explicit gcValGameSetting(cBase* owner) : gcLValue(owner), m_profile(this), m_variable(this) {}
    // Versions 3 and 4; 3 holds a word after the variable that is read past.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredValue m_profile;
    int m_nSetting = kVariable;
    gcDesiredEnumerationEntry m_variable;

private:
    // The controller whose rumble setting 4 reads; -1 when none is in 0 to 3.
    int GetRumbleController(const gcProfile* profile) const;
};
