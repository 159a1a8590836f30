// Script values over one live widget: its placement (position, rotation, scale, size,
// texture coordinates), its opacity and state flags (visible, enabled, checked,
// focus), whether a pointer is over it, and the state of a list box's list. All but
// the last two can be written; every read and write goes to the widget of the moment.
#pragma once
#include "ui/gcDesiredUI.h"
#include "script/gcExpression.h"

class gcUIWidgetInstance;

class gcValUIPosition : public gcLValue {
    cDECLARE_TYPE(gcValUIPosition)

    enum gcComponent : int {
        kX = 0,
        kZ = 1,
        kWorldX = 2,
        kWorldZ = 3,
        kScrollX = 4,
        kScrollY = 5,
        kDrawOrder = 6,
        kUnused = 7,
        kDrawOffsetX = 8,
        kDrawOffsetZ = 9,
        kDrawOffsetY = 10,
        kY = 11,
        kWorldY = 12,
    };

    explicit gcValUIPosition(cBase* owner) : gcLValue(owner), m_widget(this) {}
    // Version 3 only. Reads the layout after the sizing pass.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredUIWidget m_widget;
    int m_nComponent = kX;
};

class gcValUIRotation : public gcLValue {
    cDECLARE_TYPE(gcValUIRotation)

    explicit gcValUIRotation(cBase* owner) : gcLValue(owner), m_widget(this) {}
    // Version 1 only. Components 0 to 2 heading, pitch, roll; 3 to 5 the draw offsets.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredUIWidget m_widget;
    int m_nComponent = 2;
};

class gcValUIScale : public gcLValue {
    cDECLARE_TYPE(gcValUIScale)

    explicit gcValUIScale(cBase* owner) : gcLValue(owner), m_widget(this) {}
    // Version 1 only. Components 0 to 2 x, y, z; 3 to 5 the draw scale.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredUIWidget m_widget;
    int m_nComponent = 0;
};

class gcValUISize : public gcLValue {
    cDECLARE_TYPE(gcValUISize)

    enum gcComponent : int { kLocalWidth = 0, kLocalHeight = 1, kWidth = 2, kHeight = 3 };

    explicit gcValUISize(cBase* owner) : gcLValue(owner), m_widget(this) {}
    // Version 3 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredUIWidget m_widget;
    int m_nComponent = kLocalWidth;
};

class gcValUITexCoord : public gcLValue {
    cDECLARE_TYPE(gcValUITexCoord)

    explicit gcValUITexCoord(cBase* owner) : gcLValue(owner), m_widget(this) {}
    // Version 1 only; sprite widgets. 0 and 1 the first coordinate, 2 and 3 the second.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredUIWidget m_widget;
    int m_nComponent = 0;
};

// Opacity, visible, enabled and checked hold the widget alone; version 2 stores
// its selection without the template-instance part.
class gcValUIOpacity : public gcLValue {
    cDECLARE_TYPE(gcValUIOpacity)

    explicit gcValUIOpacity(cBase* owner) : gcLValue(owner), m_widget(this) {}
    // Versions 2 and 3; writes are clamped to 0 to 1.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredUIWidget m_widget;
};

class gcValUIVisible : public gcLValue {
    cDECLARE_TYPE(gcValUIVisible)

    explicit gcValUIVisible(cBase* owner) : gcLValue(owner), m_widget(this) {}
    // Versions 2 and 3.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredUIWidget m_widget;
};

class gcValUIEnabled : public gcLValue {
    cDECLARE_TYPE(gcValUIEnabled)

    explicit gcValUIEnabled(cBase* owner) : gcLValue(owner), m_widget(this) {}
    // Versions 2 and 3.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredUIWidget m_widget;
};

class gcValUIChecked : public gcLValue {
    cDECLARE_TYPE(gcValUIChecked)

    explicit gcValUIChecked(cBase* owner) : gcLValue(owner), m_widget(this) {}
    // Versions 2 and 3; check boxes.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredUIWidget m_widget;
};

class gcValUIFocus : public gcLValue {
    cDECLARE_TYPE(gcValUIFocus)

    explicit gcValUIFocus(cBase* owner) : gcLValue(owner), m_widget(this) {}
    // Version 1 only.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // The focused state, or with the flag the focusable state.
    float Evaluate() const override;
    void Set(float value) override;

    gcDesiredUIWidget m_widget;
    bool m_bFocusable = false;
};

class gcValUIMouseOver : public gcValue {
    cDECLARE_TYPE(gcValUIMouseOver)

    enum gcMode : int { kPointerOver = 0, kWantsPointer = 1 };

    explicit gcValUIMouseOver(cBase* owner) : gcValue(owner), m_widget(this) {}
    // Versions 1 and 2 (2 adds the pointer mode before the widget).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    float Evaluate() const override;

    int m_nMode = kPointerOver;
    gcDesiredUIWidget m_widget;
};

class gcValUIListBoxInfo : public gcValue {
    cDECLARE_TYPE(gcValUIListBoxInfo)

    enum gcComponent : int {
        kNumItems = 0,
        kSelected = 1,
        kFirstVisible = 2,
        kNumVisible = 3,
        kItemDatum = 4,
        kDatumIndex = 5,
    };

    explicit gcValUIListBoxInfo(cBase* owner) : gcValue(owner), m_widget(this), m_argument(this) {}
    // Versions 2 and 3 (2 stores the widget selection alone).
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) override;
    // 0.0 without a list source.
    float Evaluate() const override;

    gcDesiredUIWidget m_widget;
    int m_nComponent = kSelected;
    gcDesiredValue m_argument;
};
