// The console-level operation action: quit, soft restart, the system and data
// menus, video and language settings, screen dimming, controller disconnection, the
// Home Button menu, achievements and the camera pause mode, chosen by a code. The
// platform half takes what this console does its own way and hands the rest on.
#pragma once
#include "core/cBasePtr.h"
#include "script/gcExpression.h"
#include "script/gcStringValue.h"

class gcDoConsoleOp : public gcAction {
    cDECLARE_TYPE(gcDoConsoleOp)

    enum gcOperation : int {
        kSysMenu = 0,
        kQuit = 1,
        kVideoMode2 = 5,
        kDefaultVideoMode = 6,
        kVideoMode0 = 8,
        kVideoMode1 = 9,
        kSetResolution = 11,
        kQuickStarted = 12,
        kSetupAchievements = 13,
        kGamma = 14,
        kPauseMode = 15,
        kLanguage = 17,
        kSoftRestart = 18,
        kDimming = 19,
        kAwardAchievement = 27,
        kDataMenu = 31,
        kDisconnectController = 32,
        kHomeButton = 33,
    };
    // Codes that blocks below version 6 used for fixed resolutions.
    enum gcOldResolution : int { k640x480 = 11, k800x600 = 12, k1024x1024 = 13, k1280x1024 = 16 };
    // The narrow text of parameter 1 holds at most this many characters.
    static constexpr int kParamTextSize = 20;

    explicit gcDoConsoleOp(cBase* owner)
        : gcAction(owner), m_parameter1(this), m_parameter2(this), m_text1(this), m_text2(this), m_userIndex(this) {}

    // Versions 1 to 7 (see the unit for what each adds); older resolution codes
    // become code 11 with the width and height as constant parameters made in the pool.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;

    // Performs the operation; always 0.0.
    float Evaluate() const override;
    // The codes every platform shares; 0 and 31 request a quit here.
    void EvaluateCommon() const;
    // The text of text1 as a number when textParameter is set (0 without text1),
    // else parameter1 truncated.
    int EvaluateParam1() const;
    // The user index truncated; -1 outside 0..15.
    int EvaluateUserIndex() const;

    int m_nOperation = 0;
    int m_nTextParameter = 0;
    gcDesiredValue m_parameter1;
    gcDesiredValue m_parameter2;
    cBasePtrT<gcStringValue> m_text1;
    cBasePtrT<gcStringValue> m_text2;
    gcDesiredValue m_userIndex;
};
