// Script actions on dialogs and viewports: open a dialog in a layer, close one or
// every dialog of some layers, set up and show the system dialog, and change the
// viewports' screen set-up.
#pragma once
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cHandle.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredCamera.h"
#include "ui/gcDesiredUITemplate.h"
#include "ui/gcDesiredUI.h"
#include "script/gcEvent.h"
#include "script/gcEventContext.h"
#include "script/gcExpression.h"
#include "script/gcMessageHandler.h"
#include "script/gcStringValue.h"

class gcUI;

class gcDoUIShowDialog : public gcAction {
    cDECLARE_TYPE(gcDoUIShowDialog)

    enum gcOptions : unsigned int { kAssignToTemp = 0x1 };
    enum gcPlacement : int { kParentDialog = 0, kDefault = 1, kFullscreen = 2, kCamera = 3 };

    explicit gcDoUIShowDialog(cBase* owner);
    ~gcDoUIShowDialog() override;
    // Version 14 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Opens the dialog; 0.0 whatever happened.
    float Evaluate() const override;
    bool IsAssignToTemp() const { return (m_nOptions & kAssignToTemp) != 0; }

    unsigned int m_nOptions = 0;
    int m_nPlacement = kDefault;
    gcDesiredCamera m_camera;
    gcDesiredUITemplate m_template;
    gcDesiredUITemplateInstance m_parent;
    int m_nTempSlot = gcEventStackData::kTempObject0;
    cBaseArrayT<gcExpression> m_params;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
    cBaseArrayT<gcMessageHandler> m_handlers;
};

class gcDoUIHideDialog : public gcAction {
    cDECLARE_TYPE(gcDoUIHideDialog)

    enum gcTarget : int { kDialog = 0, kCurrentLayer = 1, kCameraLayer = 2, kEverything = 3 };

    explicit gcDoUIHideDialog(cBase* owner);
    ~gcDoUIHideDialog() override;
    // Versions 1 and 2 (2 adds the parameter expressions and the event parameters).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // Closes what the target names; 0.0 whatever happened.
    float Evaluate() const override;

    int m_nTarget = kDialog;
    gcDesiredCamera m_camera;
    gcDesiredUITemplateInstance m_dialog;
    cBaseArrayT<gcMessageHandler> m_handlers;
    cBaseArrayT<gcExpression> m_params;
    cBasePtrT<gcDesiredEventParams> m_eventParams;
};

class gcDoSystemUI : public gcAction {
    cDECLARE_TYPE(gcDoSystemUI)

    static constexpr int kNumOptionTexts = 3;
    // Characters of each text handed to the system dialog, terminator included.
    static constexpr int kTextSize = 2048;

    explicit gcDoSystemUI(cBase* owner);
    ~gcDoSystemUI() override;
    // Versions 2 to 6: 3 adds the user, 4 the two events, 5 the subject; below 6 the
    // dialog type is a bool.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 when it closes the dialog; 0.0 when it shows it or is refused.
    float Evaluate() const override;

    cBasePtrT<gcStringValue> m_title;
    cBasePtrT<gcStringValue> m_message;
    int m_nOptionCount = 1;
    cBasePtrT<gcStringValue> m_options[kNumOptionTexts];
    int m_nType = 0;
    bool m_bClose = false;
    gcDesiredValue m_user;
    gcEvent m_shown;
    gcEvent m_hidden;
    cBasePtrT<gcDesiredObject> m_subject;
};

class gcDoViewportSetConfig : public gcAction {
    cDECLARE_TYPE(gcDoViewportSetConfig)

    enum gcOperation : int {
        kSetConfig = 0,
        kSetOffscreen = 3,
        kEnable3D = 4,
        kDisable3D = 5,
        kEnableOrtho = 6,
        kDisableOrtho = 7,
        kClearOffscreen = 8,
    };
    // The viewport that renders into an offscreen texture.
    static constexpr int kOffscreenViewport = 4;

    explicit gcDoViewportSetConfig(cBase* owner) : gcAction(owner), m_viewport(this) {}
    ~gcDoViewportSetConfig() override;
    // Version 3 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 whatever the operation did.
    float Evaluate() const override;

    int m_nOperation = kSetConfig;
    int m_nConfig = 0;
    cHandle m_texture;
    gcDesiredValue m_viewport;
};
