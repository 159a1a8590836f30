// Timed animation events aimed at the entity that owns the animated model: one plays
// or stops an entity sound channel, the other runs a shared script function.
#pragma once
#include "core/cHandle.h"
#include "scene/eAnimation.h"
#include "script/gcDesiredTyped.h"
#include "script/gcExpression.h"

class gcAnimationEventSound : public eAnimationEvent {
    cDECLARE_TYPE(gcAnimationEventSound)

    explicit gcAnimationEventSound(cBase* owner) : eAnimationEvent(owner), m_sound(this), m_soundChannel(this) {}
    // Versions 1 and 2 (the stop switch from 2).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The selector's text, then " <Sound>".
    void GetName(char* out) const override;
    void Apply(const eDynamicModel* model) const override;
    eColor GetDisplayColor() const override;

    gcDesiredSoundEffect m_sound;
    gcDesiredValue m_soundChannel;
    bool m_bStopSound = false;
};

class gcAnimationEventFunction : public eAnimationEvent {
    cDECLARE_TYPE(gcAnimationEventFunction)

    explicit gcAnimationEventFunction(cBase* owner) : eAnimationEvent(owner) {}
    // Version 1 exactly.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // "%s <Function>" with the function's name.
    void GetName(char* out) const override;
    // Runs even while scripts have switched events off.
    void Apply(const eDynamicModel* model) const override;
    eColor GetDisplayColor() const override;

    cHandle m_function;
};
