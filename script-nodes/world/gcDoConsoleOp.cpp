// The console operation action: its block with the older resolution codes, its
// parameters and the operations every platform shares.
#include "script-nodes/world/gcDoConsoleOp.h"

#include "core/cApp.h"
#include "core/cLanguage.h"
#include "core/cReferenceVisitor.h"
#include "core/cString.h"
#include "game/gcCamera.h"
#include "platform/eUser.h"
#include "platform/eVideo.h"
#include "script/gcScriptUtil.h"
#include "script/gcValNumber.h"

// Loads, copies and carries out one console operation chosen by m_nOperation. Read brings blocks
// of versions 1 to 7 to a single form, so the evaluating code deals only with the current codes.
// Evaluate, in the platform unit, takes some codes itself and hands the others to EvaluateCommon;
// both get their whole-number arguments through EvaluateParam1, worked out as the action runs.
cDEFINE_TYPE(gcDoConsoleOp, gcAction, 479, "ConsoleOp", nullptr, nullptr, 4, 0);

namespace {

// A constant parameter made in the reader's pool; null when the pool is full.
gcValNumber* MakeNumber(cMemPool* pool, cBase* owner, float value) {
    void* p = cBase::AllocObject(pool, sizeof(gcValNumber), alignof(gcValNumber));
    return p ? ::new (p) gcValNumber(owner, value) : nullptr;
}

}  // namespace

bool gcDoConsoleOp::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 7);
    // The base action's part comes first; if it can't be read, Read gives up before touching the
    // node's own fields.
    if (!gcReadNodeBase<gcAction>(*this, block, 1, 7, file, pool)) return false;
    const unsigned int version = block.GetVersion();
    block.Read(m_nOperation);
    bool ok = true;
    if (version >= 2) ok = m_parameter1.Read(block) && ok;
    if (version == 3) {
        // What version 3 kept after the first parameter means nothing any more.
        block.Skip();
    } else if (version >= 5) {
        // Only versions 5 and up have these; a version 4 block holds the same fields as version 2.
        block.Read(m_nTextParameter);
        ok = m_parameter2.Read(block) && ok;
        ok = m_text1.Read(block) && ok;
        ok = m_text2.Read(block) && ok;
    }
    // Below version 6 the codes 11, 12, 13 and 16 meant fixed resolutions, but 12 now sets the
    // quick-start flag and 13 sets up achievements, so they must be converted here. A version 5
    // block with code 12 becomes code 11 with the constants 800 and 600, which replace the
    // parameters read above.
    if (version < 6) {
        float width = 0.0f, height = 0.0f;
        switch (m_nOperation) {
            case k640x480: width = 640.0f, height = 480.0f; break;
            case k800x600: width = 800.0f, height = 600.0f; break;
            case k1024x1024: width = 1024.0f, height = 1024.0f; break;
            case k1280x1024: width = 1280.0f, height = 1024.0f; break;
            default: break;
        }
        // The width is still 0.0 when the code was no old resolution, and the operation and
        // parameters are then kept as read.
        if (width > 0.0f) {
            m_nOperation = kSetResolution;
            m_parameter1 = MakeNumber(pool, this, width);
            m_parameter2 = MakeNumber(pool, this, height);
        }
    }
    if (version >= 7) ok = m_userIndex.Read(block) && ok;
    return ok && !block.IsDamaged();
}

void gcDoConsoleOp::AssignCopy(const cBase* source) {
    const gcDoConsoleOp* other = dcast<const gcDoConsoleOp*>(source);
    if (!other) return;
    AssignAction(*other);
    m_nOperation = other->m_nOperation;
    m_nTextParameter = other->m_nTextParameter;
    m_parameter1 = other->m_parameter1;
    m_parameter2 = other->m_parameter2;
    m_text1 = other->m_text1;
    m_text2 = other->m_text2;
    m_userIndex = other->m_userIndex;
}

void gcDoConsoleOp::VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                                    unsigned int options) {
    gcAction::VisitReferences(mask, from, callback, user, options);
    m_parameter1.VisitReferences(mask, this, callback, user, options);
    m_parameter2.VisitReferences(mask, this, callback, user, options);
    cVisitReference(m_text1.Get(), mask, this, callback, user, options);
    cVisitReference(m_text2.Get(), mask, this, callback, user, options);
    m_userIndex.VisitReferences(mask, this, callback, user, options);
}

int gcDoConsoleOp::EvaluateParam1() const {
    // Without the text flag, a parameter1 of 2.7 gives 2; with it, a text1 of "27" gives 27 and
    // parameter1 isn't evaluated.
    if (!m_nTextParameter) return gcTruncate(m_parameter1.Evaluate());
    const gcStringValue* text = m_text1.Get();
    if (!text) return 0;
    char narrow[kParamTextSize];
    text->Get(narrow, kParamTextSize);
    return cAtoI(narrow);
}

int gcDoConsoleOp::EvaluateUserIndex() const {
    // Truncation comes before the range test, so 15.9 is user 15 while 16.0 gives -1.
    const int user = gcTruncate(m_userIndex.Evaluate());
    return user >= 0 && user < eUser::kMaxUsers ? user : -1;
}

void gcDoConsoleOp::EvaluateCommon() const {
    switch (m_nOperation) {
        // The Wii half handles kSysMenu and kDataMenu before it would call this method, so from
        // there only kQuit reaches this quit.
        case kSysMenu:
        case kQuit:
        case kDataMenu: cQuitApp(); break;
        case kVideoMode2: eVideo::SetVideoMode(static_cast<eVideo::eVideoMode>(2)); break;
        case kDefaultVideoMode: eVideo::SetDefaultVideoMode(); break;
        case kVideoMode0: eVideo::SetVideoMode(static_cast<eVideo::eVideoMode>(0)); break;
        case kVideoMode1: eVideo::SetVideoMode(static_cast<eVideo::eVideoMode>(1)); break;
        case kQuickStarted: cSetAppQuickStarted(true); break;
        case kSetupAchievements: eUser::SetupAchievements(); break;
        // Gamma evaluates parameter1 directly because EvaluateParam1 would drop the fraction,
        // turning 1.5 into 1. The text flag therefore has no effect on it.
        case kGamma: eVideo::SetGamma(m_parameter1.Evaluate()); break;
        case kPauseMode: gcCamera::s_bPauseModeEnabled = EvaluateParam1() != 0; break;
        case kLanguage: cLanguage::SetLanguage(static_cast<cLanguage::cLanguages>(EvaluateParam1())); break;
        case kSoftRestart: cRestartApp(true); break;
        case kAwardAchievement: eUser::AwardAchievement(EvaluateUserIndex(), EvaluateParam1()); break;
        default: break;  // 11 (set resolution) and the unlisted codes do nothing here
    }
}
