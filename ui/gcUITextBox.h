// Text box data: how a text widget prints (style, alignment, overflow), where its
// text comes from, the buffers its live widget owns and the size it may take.
#pragma once
#include "core/cArray.h"
#include "core/cHandle.h"
#include "math/mVec.h"
#include "render/eFontStyle.h"
#include "render/eSprite.h"
#include "script/gcStringTable.h"
#include "ui/gcUIWidget.h"

class cReadBlock;

class gcUITextBox : public gcUIWidget {
    cDECLARE_TYPE(gcUITextBox)

    enum gcTextFlags : unsigned short {
        kPassword = 0x1,
        kUniformScale = 0x2,
    };
    enum gcOverflow : unsigned char { kShrink = 0, kWordBreak = 1, kEllipsis = 2 };
    // A parameter string buffer longer than a text buffer can be is refused at read.
    static constexpr int kMaxParamLength = 0xFFFF;

    explicit gcUITextBox(cBase* owner) : gcUIWidget(owner) {}
    // Version 3 only: the widget block, then the text box's fields.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    bool IsWordBreak() const { return m_nOverflow == kWordBreak; }
    bool IsEllipsis() const { return m_nOverflow == kEllipsis; }
    bool IsUniformScale() const { return (m_nTextFlags & kUniformScale) != 0; }

    unsigned short m_nTextFlags = 0;
    unsigned char m_nAlignment = 4;
    cHandleT<eFontStyle> m_fontStyle;
    gcStringHandle m_text;
    unsigned short m_nBufferLength = 0;
    unsigned char m_nParamCount = 0;
    unsigned char m_nOverflow = kShrink;
    cArray<int> m_paramLengths;
    cArray<cHandleT<eSprite>> m_sprites;
    mVec2 m_minSize{0.0f, 0.0f};
    mVec2 m_maxSize{0.0f, 0.0f};

protected:
    // The text box block at the file's position, for the kinds built on it.
    bool ReadTextBoxBlock(cFile& file, cMemPool* pool);
    void AssignTextBox(const gcUITextBox& other);
};
