// Script actions that make the interface do something: send a message to a widget,
// its template instance or its dialog; run a screen or letterbox fade; play an
// interface animation; run a body once per child of a widget; and operate a list box
// or an edit box.
#pragma once
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cHandle.h"
#include "render/eMaterial.h"
#include "script/gcDesiredEnumerationEntry.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredCamera.h"
#include "ui/gcDesiredUIAnimation.h"
#include "ui/gcDesiredUI.h"
#include "script/gcEvent.h"
#include "script/gcEventContext.h"
#include "script/gcExpression.h"
#include "script/gcStringValue.h"

class gcDoUISendMessage : public gcAction {
    cDECLARE_TYPE(gcDoUISendMessage)

    enum gcRecipient : int { kWidget = 0, kTemplateInstance = 1, kDialog = 2 };

    explicit gcDoUISendMessage(cBase* owner);
    ~gcDoUISendMessage() override;
    // Versions 1 to 3: 1 holds the bare widget selection; below 3 the recipient is a bool.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // The value of the handler that took the message; 0.0 when none did.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    gcDesiredEnumerationEntry m_message;
    cBaseArrayT<gcExpression> m_params;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
    int m_nRecipient = kWidget;
};

class gcDoUIFade : public gcAction {
    cDECLARE_TYPE(gcDoUIFade)

    enum gcFadeFlags : unsigned int {
        kOldFullscreen = 0x1,  // versions 3 and 4 only: the layer
        kFadeIn = 0x2,
        kRestart = 0x4,
        kPauseGame = 0x8,
    };
    enum gcPlacement : int { kDefault = 0, kFullscreen = 1, kCamera = 2 };
    enum gcFader : int { kScreen = 0, kLetterbox = 1 };

    explicit gcDoUIFade(cBase* owner);
    ~gcDoUIFade() override;
    // Versions 3 to 5: 4 adds the bar fraction, 5 the placement.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 when a fader was started.
    float Evaluate() const override;
    bool GetFlag(int flags) const { return (m_nFlags & static_cast<unsigned int>(flags)) != 0; }

    int m_nFader = kScreen;
    unsigned int m_nFlags = kFadeIn;
    int m_nPlacement = kDefault;
    gcDesiredCamera m_camera;
    cHandleT<eMaterial> m_material;
    gcDesiredValue m_duration;
    gcDesiredValue m_barFraction;
    gcEvent m_completed;
    cBasePtrT<gcDesiredObject> m_subject;
    cBaseArrayT<gcExpression> m_params;
};

class gcDoUIPlayAnimation : public gcAction {
    cDECLARE_TYPE(gcDoUIPlayAnimation)

    // Update steps a continued animation blends over when no blend time is given.
    static constexpr int kDefaultBlendFrames = 6;

    explicit gcDoUIPlayAnimation(cBase* owner);
    ~gcDoUIPlayAnimation() override;
    // Versions 4 to 7: below 7 the animation is a bare handle, 5 adds reverse, 6 speed.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 whatever it did.
    float Evaluate() const override;

    gcDesiredUITemplateInstance m_instance;
    gcDesiredUIAnimation m_animation;
    gcDesiredValue m_channel;
    gcDesiredValue m_blendTime;
    gcDesiredValue m_speed;
    bool m_bContinue = true;
    bool m_bReverse = false;
};

class gcDoUIWidgetForEach : public gcAction {
    cDECLARE_TYPE(gcDoUIWidgetForEach)

    explicit gcDoUIWidgetForEach(cBase* owner) : gcAction(owner), m_widget(this), m_body(this) {}
    ~gcDoUIWidgetForEach() override;
    // Versions 1 and 2 (1 holds the bare widget selection).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // The value of the last body run; 0.0 without children.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    gcExpressionList m_body;
};

class gcDoUIListBoxOp : public gcAction {
    cDECLARE_TYPE(gcDoUIListBoxOp)

    enum gcOperation : int {
        kSelect = 0,
        kAdd = 1,
        kRemoveIndex = 2,
        kRemoveAll = 3,
        kSetSize = 4,
        kRemoveData = 5,
        kSetData = 6,
    };

    explicit gcDoUIListBoxOp(cBase* owner) : gcAction(owner), m_widget(this), m_value(this), m_second(this) {}
    ~gcDoUIListBoxOp() override;
    // Versions 2 to 4: 2 holds the bare widget selection, 4 adds the second value.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 whatever it did.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    gcDesiredValue m_value;
    gcDesiredValue m_second;
    int m_nOperation = kSelect;
};

class gcDoUIEditBoxOp : public gcAction {
    cDECLARE_TYPE(gcDoUIEditBoxOp)

    enum gcOperation : int {
        kAppend = 0,
        kInsert = 1,
        kDelete = 2,
        kBackspace = 3,
        kSetCursor = 4,
        kMoveCursor = 5,
    };
    // Characters of the text handed to the box, terminator included.
    static constexpr int kTextSize = 4096;

    explicit gcDoUIEditBoxOp(cBase* owner) : gcAction(owner), m_widget(this), m_text(this), m_value(this) {}
    ~gcDoUIEditBoxOp() override;
    // Versions 2 and 3 (2 holds the bare widget selection).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 once the edit box is found, unless a text operation has no text.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    int m_nOperation = kBackspace;
    cBasePtrT<gcStringValue> m_text;
    gcDesiredValue m_value;
};
