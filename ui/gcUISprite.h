// The sprite widget, which draws one sprite at a size, and the check box, a sprite
// widget with a checked state that announces its changes.
#pragma once
#include "core/cHandle.h"
#include "render/eSprite.h"
#include "ui/gcUIWidgetInstance.h"

class gcUISprite : public gcUIWidget {
    cDECLARE_TYPE(gcUISprite)

    explicit gcUISprite(cBase* owner) : gcUIWidget(owner) {}
    // Versions 8 and 9: the widget block, a word in 8 only, the sprite and the size.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    cHandleT<eSprite> m_sprite;
    // Size sources on both axes by default: the sprite's own size.
    mVec2 m_size{-4.0f, -4.0f};

protected:
    bool ReadSpriteBlock(cFile& file, cMemPool* pool);
};

class gcUICheckBox : public gcUISprite {
    cDECLARE_TYPE(gcUICheckBox)

    explicit gcUICheckBox(cBase* owner) : gcUISprite(owner) {}
    // Version 4: the sprite widget's block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;
};

class gcUISpriteInstance : public gcUIWidgetInstance {
    cDECLARE_TYPE(gcUISpriteInstance)

    enum : unsigned int { kTexCoordsOverridden = 0x1 };

    explicit gcUISpriteInstance(cBase* owner) : gcUIWidgetInstance(owner) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;

    eSprite* GetSprite() const override { return m_sprite.Get(); }
    bool SetSprite(cHandleT<eSprite> sprite) override;
    mVec2 GetLocalSize() const override { return m_size; }
    bool SetLocalSize(const mVec2& size) override { return UpdateLocalSize(m_size, size); }
    bool SetSpriteTexCoord1(const mVec2& t);
    bool SetSpriteTexCoord2(const mVec2& t);
    const mVec2& GetSpriteTexCoord1() const { return m_texCoord1; }
    const mVec2& GetSpriteTexCoord2() const { return m_texCoord2; }
    bool AreTexCoordsOverridden() const { return (m_nSpriteFlags & kTexCoordsOverridden) != 0; }

    void OnPreUpdateSize() override;
    void OnUpdateSize() override;
    void OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) override;
    void OnRefTextures(eDrawContext& dc, bool on) const override;
    void OnUpdateState() override;
    void OnWrite(cOutStream& out) const override;
    void OnRead(cInStream& in) override;

private:
    void UpdateTexCoordOverridenFlag();

    unsigned int m_nSpriteFlags = 0;
    cHandleT<eSprite> m_sprite;
    mVec2 m_size{0.0f, 0.0f};
    mVec2 m_texCoord1{0.0f, 0.0f};
    mVec2 m_texCoord2{0.0f, 0.0f};
    // Copied for drawing.
    unsigned int m_nDrawSpriteFlags = 0;
    cHandleT<eSprite> m_drawSprite;
    mVec2 m_drawSize{0.0f, 0.0f};
    mVec2 m_drawTexCoord1{0.0f, 0.0f};
    mVec2 m_drawTexCoord2{0.0f, 0.0f};
};

class gcUICheckBoxInstance : public gcUISpriteInstance {
    cDECLARE_TYPE(gcUICheckBoxInstance)

    enum : unsigned int { kChecked = 0x1 };

    explicit gcUICheckBoxInstance(cBase* owner) : gcUISpriteInstance(owner) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;

    bool IsChecked() const { return (m_nCheckFlags & kChecked) != 0; }
    // Sends system message 30 with 1.0 or 0.0 when the state changes.
    void Check(bool check);

private:
    unsigned int m_nCheckFlags = 0;
};
