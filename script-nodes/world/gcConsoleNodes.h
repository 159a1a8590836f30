// Questions about the console and the running program (command-line switch, video,
// region, languages, frame buffer, start state, gamma, memory pools), and the disc
// drive's status.
#pragma once
#include "core/cBasePtr.h"
#include "script/gcExpression.h"
#include "script/gcStringValue.h"

class cMemPool;

class gcValConsoleInfo : public gcValue {
    cDECLARE_TYPE(gcValConsoleInfo)

    enum gcKind : int {
        kDemo = 0,
        kBufferWidth = 10,
        kBufferHeight = 11,
        kQuickStarted = 12,
        kPoolUsed = 41,
        kPoolSize = 42,
    };
    enum gcPool : int { kGamePool = 0, kGameVideo, kGameAudio, kMapPool, kMapVideo, kMapAudio };

    explicit gcValConsoleInfo(cBase* owner)
        : gcValue(owner), m_parameter(this), m_text(this), m_parameter2(this) {}
    // Versions 1 to 5 (see the unit for what each adds); below version 3 kinds 11 and
    // 12 meant the width.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    // The pool that the pool field names; null when it is missing.
    static cMemPool* GetPool(int which);

    int m_nKind = kDemo;
    // Kept and copied; no kind reads them here.
    int m_nValue = 0;
    gcDesiredValue m_parameter;
    cBasePtrT<gcStringValue> m_text;
    gcDesiredValue m_parameter2;
    int m_nPool = kGamePool;
};

class gcValDriveStatus : public gcValue {
    cDECLARE_TYPE(gcValDriveStatus)

    explicit gcValDriveStatus(cBase* owner) : gcValue(owner) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    // 1.0 when the status (0 to 5) is the drive's.
    float Evaluate() const override;

    int m_nStatus = 5;
};
