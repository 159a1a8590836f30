// The log actions: one that creates a text file under the data directory's "logs"
// folder or appends a line to it, and a logging action that does nothing in this
// program. This console's file layer can neither create nor append, so no log is
// ever written.
#pragma once
#include "core/cArray.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "script/gcExpression.h"
#include "script/gcStringValue.h"

class gcDoLogFileOp : public gcAction {
    cDECLARE_TYPE(gcDoLogFileOp)

    enum gcOperation : int { kCreate = 0, kAppend = 1, kAppendLine = 2 };
    // Characters of a log path, terminator included.
    static constexpr int kPathSize = 1024;
    // Characters of the text a line appends, terminator included.
    static constexpr int kTextSize = 8192;

    explicit gcDoLogFileOp(cBase* owner) : gcAction(owner), m_fileName(this), m_text(this) {}

    // Versions 1 and 2; version 1 names no file.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // 0.0 when the file cannot be named, created or opened; 1.0 otherwise, also for an
    // unknown operation.
    float Evaluate() const override;
    // "<data directory>/../logs/<file name>" into kPathSize characters (zeroed first);
    // false without a file name or when the whole path does not fit.
    bool GetFilename(char* path) const;

    int m_nOperation = kAppendLine;
    cBasePtrT<gcStringValue> m_fileName;
    cBasePtrT<gcStringValue> m_text;
};

// Keeps what it was given and does nothing with it; 0.0.
class gcDoLog : public gcAction {
    cDECLARE_TYPE(gcDoLog)

    explicit gcDoLog(cBase* owner) : gcAction(owner), m_arguments(this), m_text(this) {}

    // Versions 1 and 2; the format text is kept terminated and empty argument slots
    // at the end are dropped.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override { return 0.0f; }

    int m_nKind = 0;
    cArray<char> m_format;
    cBaseArrayT<gcExpression> m_arguments;
    cBasePtrT<gcStringValue> m_text;
};
