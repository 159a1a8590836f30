// Script actions that change what one live widget shows or where it sits: its text,
// an inline sprite of the text, a text colour, the font style, its sprite, a material
// variable of its model, its anchor on one axis and its pivot origin.
#pragma once
#include "core/cBasePtr.h"
#include "core/cHandle.h"
#include "math/eColor.h"
#include "render/eFontStyle.h"
#include "script/gcDesiredString.h"
#include "script/gcDesiredTyped.h"
#include "ui/gcDesiredUI.h"
#include "script/gcExpression.h"
#include "script/gcStringTable.h"
#include "script/gcStringValue.h"

class gcDoUISetText : public gcAction {
    cDECLARE_TYPE(gcDoUISetText)

    enum gcSource : int { kTableEntry = 0, kExpression = 1, kChosenTable = 2 };
    // Any other target is the main text.
    static constexpr int kParamTarget = 1;

    explicit gcDoUISetText(cBase* owner);
    ~gcDoUISetText() override;
    // Versions 6 to 8: below 7 the widget selector is bare, below 8 the parameter a
    // stored number.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nSource = kTableEntry;
    int m_nTarget = 0;
    gcDesiredUIWidget m_widget;
    gcStringHandle m_string;
    cBasePtrT<gcStringValue> m_text;
    gcDesiredValue m_index;
    cBasePtrT<gcDesiredStringTable> m_table;
    gcDesiredValue m_param;
};

class gcDoUISetTextSprite : public gcAction {
    cDECLARE_TYPE(gcDoUISetTextSprite)

    explicit gcDoUISetTextSprite(cBase* owner);
    ~gcDoUISetTextSprite() override;
    // Versions 1 and 2 (1 holds the bare widget selection).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 once the text box is found, whether or not it took the sprite.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    gcDesiredValue m_index;
    gcDesiredSprite m_sprite;
};

class gcDoUISetTextColor : public gcAction {
    cDECLARE_TYPE(gcDoUISetTextColor)

    explicit gcDoUISetTextColor(cBase* owner) : gcAction(owner), m_widget(this) {}
    ~gcDoUISetTextColor() override;
    // Versions 1 and 2 (1 holds the bare widget selection).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    int m_nSlot = eFontStyle::kColorNormal;
    eColor m_color{255, 255, 255, 255};
};

class gcDoUISetFont : public gcAction {
    cDECLARE_TYPE(gcDoUISetFont)

    explicit gcDoUISetFont(cBase* owner) : gcAction(owner), m_widget(this) {}
    ~gcDoUISetFont() override;
    // Versions 1 and 2: version 1 names the style through any object of its GUID.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 whatever it did.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    cHandleT<eFontStyle> m_style;
};

class gcDoUISetSprite : public gcAction {
    cDECLARE_TYPE(gcDoUISetSprite)

    explicit gcDoUISetSprite(cBase* owner) : gcAction(owner), m_widget(this), m_sprite(this) {}
    ~gcDoUISetSprite() override;
    // Versions 1 and 2 (1 holds the bare widget selection and a dropped word).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 1.0 once a widget is found, also for a kind that shows no sprite.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    gcDesiredSprite m_sprite;
};

class gcDoUISetMaterialVariable : public gcAction {
    cDECLARE_TYPE(gcDoUISetMaterialVariable)

    explicit gcDoUISetMaterialVariable(cBase* owner)
        : gcAction(owner), m_widget(this), m_value(this), m_blendTime(this) {}
    ~gcDoUISetMaterialVariable() override;
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 unless the geom widget shows a dynamic geom.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    gcDesiredValue m_value;
    gcDesiredValue m_blendTime;
    int m_nVariable = 0;
};

class gcDoUISetAnchor : public gcAction {
    cDECLARE_TYPE(gcDoUISetAnchor)

    explicit gcDoUISetAnchor(cBase* owner) : gcAction(owner), m_widget(this), m_anchor(this) {}
    ~gcDoUISetAnchor() override;
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 whatever it did.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    gcDesiredUIWidget m_anchor;
    int m_nAxis = 0;
    unsigned char m_nOwnEdge = 1;
    unsigned char m_nTargetEdge = 1;
};

class gcDoUISetPivot : public gcAction {
    cDECLARE_TYPE(gcDoUISetPivot)

    explicit gcDoUISetPivot(cBase* owner) : gcAction(owner), m_widget(this) {}
    ~gcDoUISetPivot() override;
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 whatever it did.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    // Only the low byte counts.
    int m_nOrigin = 5;
};
