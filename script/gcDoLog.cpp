// The log actions: the log-file action's block, path and file operations, and the
// logging action that only keeps its data.
#include "script/gcDoLog.h"

#include <cstdio>
#include <cstring>

#include "core/cFile.h"
#include "core/cFileHandle.h"
#include "core/cFileSystem.h"
#include "core/cHandle.h"
#include "core/cReferenceVisitor.h"
#include "script/gcScriptUtil.h"

// Loads, copies and visits two log actions and runs the first of them. gcDoLogFileOp::Evaluate
// checks its operation, has GetFilename build the path from the name value, then either creates
// the file or opens it for appending and writes the evaluated text. gcDoLog only carries its data
// through reading, copying and visiting.
cDEFINE_TYPE(gcDoLogFileOp, gcAction, 1822041062u, "LogFile Op", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(gcDoLog, gcAction, 631764490, "Log", nullptr, nullptr, 4, 0);

// --- Log files -------------------------------------------------------------------------------

bool gcDoLogFileOp::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 2, file, pool)) return false;
    block.Read(m_nOperation);
    bool ok = true;
    if (block.GetVersion() >= 2) {
        ok = m_fileName.Read(block);
    } else {
        // The first form named its file by an object reference and a word, both dropped.
        cHandle::SkipRead(block, pool);
        // The dropped reference and word must still be consumed, or m_text would start reading at
        // the wrong place.
        unsigned int ignored = 0;
        block.Read(ignored);
    }
    // The read stands left of && so that the text is consumed even when the file name failed.
    ok = m_text.Read(block) && ok;
    return ok && !block.IsDamaged();
}

void gcDoLogFileOp::AssignCopy(const cBase* source) {
    const gcDoLogFileOp* other = dcast<const gcDoLogFileOp*>(source);
    if (!other) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_fileName = other->m_fileName;
    m_text = other->m_text;
}

void gcDoLogFileOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_fileName.Get(), mask, this, callback, user, options);
    cVisitReference(m_text.Get(), mask, this, callback, user, options);
}

bool gcDoLogFileOp::GetFilename(char* path) const {
    // Clears all kPathSize characters, so the caller's buffer must be at least that large.
    memset(path, 0, kPathSize);
    const gcStringValue* name = m_fileName.Get();
    if (!name) return false;
    char text[gcStringValue::kBufferSize];
    name->Get(text, gcStringValue::kBufferSize);
    // A script text can be far longer than a path: one that does not fit names no file.
    const int n = snprintf(path, kPathSize, "%s/../logs/%s", cFile::s_dataDir.Get(), text);
    // snprintf returns the full length it needed, without the terminator: 1023 characters still
    // fit, 1024 mean the path was cut. The cut path is wiped so that it cannot be used by mistake.
    if (n < 0 || n >= kPathSize) {
        memset(path, 0, kPathSize);
        return false;
    }
    return true;
}

float gcDoLogFileOp::Evaluate() const {
    // Tested before the path is built, so an unknown operation gives 1.0 even without a file name.
    if (m_nOperation != kCreate && m_nOperation != kAppend && m_nOperation != kAppendLine) return 1.0f;
    char path[kPathSize];
    if (!GetFilename(path)) return 0.0f;
    cFileHandle file;
    // Creating ends inside this branch, so m_text is not evaluated or written for kCreate.
    if (m_nOperation == kCreate) {
        cBuildPath(path);
        const bool created = file.Create(path, 0);
        file.Close();
        return created ? 1.0f : 0.0f;
    }
    if (!file.Append(path)) return 0.0f;
    if (const gcStringValue* text = m_text.Get()) {
        char line[kTextSize];
        // The buffer bounds the text to 8191 characters and a terminator; strlen keeps the
        // terminator out of the file.
        text->Get(line, kTextSize);
        file.Write(line, static_cast<unsigned int>(strlen(line)));
    }
    // Written even without a text value, in which case kAppendLine adds an empty line.
    if (m_nOperation == kAppendLine) file.Write("\r\n", 2);
    file.Close();
    return 1.0f;
}

// --- Log -------------------------------------------------------------------------------------

bool gcDoLog::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 2, file, pool)) return false;
    gcReadText(block, m_format);
    block.Read(m_nKind);
    bool ok = m_arguments.Read(block);
    // Version 1 ends after the arguments, so m_text is read only from version 2 on.
    if (block.GetVersion() >= 2) ok = m_text.Read(block) && ok;
    gcExpression::TrimExpressionArray(m_arguments);
    return ok && !block.IsDamaged();
}

void gcDoLog::AssignCopy(const cBase* source) {
    const gcDoLog* other = dcast<const gcDoLog*>(source);
    if (!other) return;
    AssignAction(*other);
    m_nKind = other->m_nKind;
    m_format = other->m_format;
    m_arguments = other->m_arguments;
    m_text = other->m_text;
}

void gcDoLog::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                              unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    const int n = m_arguments.GetSize();
    // Reading trims empty slots only at the end, so an empty slot between two arguments is still
    // passed on here.
    for (int i = 0; i < n; ++i) cVisitReference(m_arguments.Get(i), mask, this, callback, user, options);
    cVisitReference(m_text.Get(), mask, this, callback, user, options);
}
