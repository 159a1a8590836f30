// Scripts start and stop cinematics, play full-motion movies, play and steer the
// interface's two-dimensional sounds, and drive the DSP busses and sound groups.
#pragma once
#include "audio/eSoundDSP.h"
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cName.h"
#include "script/gcDesiredTyped.h"
#include "game/gcDesiredCinematic.h"
#include "script/gcExpression.h"
#include "script/gcStringValue.h"

class gcStreamedCinematic;

class gcDoPlayCinematic : public gcAction {
    cDECLARE_TYPE(gcDoPlayCinematic)

    enum gcOp : int {
        kPlay = 0,
        kQueueStreamed = 1,
        kStopStreamed = 2,
        kPlayExternal = 3,
        kQueueByIndexOwner = 4,
        kStop = 5,
        kStopExternal = 6,
        kQueueByIndexMap = 7,
        kQueueByIndexGame = 8,
        kStopAll = 9,
        kStopAllNonStreamed = 10,
    };

    explicit gcDoPlayCinematic(cBase* owner)
        : gcAction(owner), m_cinematic(this), m_external(this), m_owner(this), m_parameters(this),
          m_group(this), m_entry(this) {}
    ~gcDoPlayCinematic() override;
    // Versions 5 and 6; a version 5 block holds only the two selectors' named objects.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 whatever it did.
    float Evaluate() const override;

    // The first parameter's number; 0.0 without one.
    float GetParameter() const;
    // The object the owner selector names; null when it names none or no object.
    cHandle GetOwnerHandle() const;

    int m_nOperation = kPlay;
    gcDesiredCinematic m_cinematic;
    gcDesiredExternalCinematic m_external;
    cGUIDT<gcStreamedCinematic> m_streamed;
    cBasePtrT<gcDesiredObject> m_owner;
    cBaseArrayT<gcExpression> m_parameters;
    gcDesiredValue m_group;
    gcDesiredValue m_entry;
};

class gcDoPlayMovie : public gcAction {
    cDECLARE_TYPE(gcDoPlayMovie)

    enum gcKind : int {
        kNone = 0,
        kCinematic = 1,
        kExternal = 2,
        kStreamed = 3,
        kByIndexOwner = 4,
        kByIndexMap = 5,
        kByIndexGame = 6,
    };
    // The longest movie name a text value gives, terminator included.
    static constexpr int kMaxNameText = 256;

    explicit gcDoPlayMovie(cBase* owner)
        : gcAction(owner), m_owner(this), m_parameter(this), m_group(this), m_entry(this), m_nameText(this) {}
    ~gcDoPlayMovie() override;
    // Versions 1 to 6 (see the unit for what each adds).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 whatever it did.
    float Evaluate() const override;

    cName m_movie;
    bool m_bSkippable = true;
    int m_nKind = kNone;
    cHandleT<gcCinematic> m_cinematic;
    cHandleT<gcExternalCinematic> m_external;
    cGUIDT<gcStreamedCinematic> m_streamed;
    cBasePtrT<gcDesiredObject> m_owner;
    gcDesiredValue m_parameter;
    gcDesiredValue m_group;
    gcDesiredValue m_entry;
    cBasePtrT<gcStringValue> m_nameText;
};

class gcDoPlay2dSound : public gcAction {
    cDECLARE_TYPE(gcDoPlay2dSound)

    enum gcOp : int {
        kPlay = 0,
        kStop = 1,
        kPause = 2,
        kResume = 3,
        kSetParam = 4,
        kStreamedStatus = 5,
        kIsPlaying = 6,
    };

    explicit gcDoPlay2dSound(cBase* owner)
        : gcAction(owner), m_effect(this), m_time(this), m_handle(this), m_paramIndex(this), m_paramValue(this),
          m_channel(this) {}
    // Versions 8 to 12; 8 and 9 end after the sound effect.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // The handle number for a play, the readiness or playing test for 5 and 6, else 0.0.
    float Evaluate() const override;

    // Works on the effect (rather than on the sound the handle names).
    bool NeedSoundEffect() const { return m_nOperation == kPlay || m_nOperation == kStreamedStatus || m_bByEffect; }

    int m_nOperation = kPlay;
    gcDesiredSoundEffect m_effect;
    gcDesiredValue m_time;
    gcDesiredValue m_handle;
    gcDesiredValue m_paramIndex;
    gcDesiredValue m_paramValue;
    bool m_bByEffect = false;
    gcDesiredValue m_channel;
};

class gcDoAudioBusOp : public gcAction {
    cDECLARE_TYPE(gcDoAudioBusOp)

    enum gcOp : int {
        kAttachDSPs = 0,
        kNothing = 1,
        kSetDSPLevel = 2,
        kSetGroupVolume = 3,
        kPauseGroup = 4,
        kResumeGroup = 5,
        kSetGroupReverb = 6,
        kGroupPlayingSounds = 7,
    };

    explicit gcDoAudioBusOp(cBase* owner) : gcAction(owner), m_group(this), m_level(this), m_time(this) {}
    // Versions 2 to 6 (see the unit for what each holds).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // The group's playing-sound count for operation 7, else 0.0.
    float Evaluate() const override;

    // Operations 3 to 7 work on a sound group, every other code on a bus.
    static bool UsesDSPBus(gcOp op) { return op < kSetGroupVolume || op > kGroupPlayingSounds; }

    int m_nOperation = kSetGroupVolume;
    cArray<cHandleT<eSoundDSP>> m_dsps;
    int m_nBus = 0;
    gcDesiredSoundGroup m_group;
    gcDesiredValue m_level;
    gcDesiredValue m_time;
};
