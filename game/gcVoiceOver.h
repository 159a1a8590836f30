// A voice-over: sound data that carries the subtitle it speaks. Cinematic events
// find it inside their sound effects and show its text when they have none.
#pragma once
#include "audio/eSoundData.h"
#include "core/cSubHandle.h"

class gcString;
class gcStringTable;

class gcVoiceOver : public eSoundData {
    cDECLARE_TYPE(gcVoiceOver)

    using StringPair = cHandlePairT<gcStringTable, cSubHandleT<gcString>>;

    explicit gcVoiceOver(cBase* owner);
    ~gcVoiceOver() override;

    // Versions 3 and 4: the sound data's block, the subtitle, and in 3 a second
    // string pair that is dropped.
    bool Read(cFile& file, cMemPool* pool) override;
    bool IsVoiceOver() const override { return true; }
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void AssignCopy(const cBase* source) override;

    StringPair m_subtitle;
};
