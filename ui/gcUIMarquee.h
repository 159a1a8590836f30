// The marquee: a text box that shows its text through a fixed window and, when the
// text is wider, scrolls it from right to left, pausing at its start position.
#pragma once
#include "core/cTimeValue.h"
#include "ui/gcUITextBoxInstance.h"

class gcUIMarquee : public gcUITextBox {
    cDECLARE_TYPE(gcUIMarquee)

    enum gcMarqueeFlags : unsigned int { kNoPause = 0x1 };

    explicit gcUIMarquee(cBase* owner) : gcUITextBox(owner) {}
    // Versions 1 to 3: the text box block, the flags, the pause and the speed; 2
    // also holds a vector nothing uses.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    const cType* GetInstanceType() const override;

    unsigned int m_nMarqueeFlags = 0;
    cTimeValue m_pauseTime{600};
    // Interface units per second.
    int m_nSpeed = 32;
};

class gcUIMarqueeInstance : public gcUITextBoxInstance {
    cDECLARE_TYPE(gcUIMarqueeInstance)

    explicit gcUIMarqueeInstance(cBase* owner) : gcUITextBoxInstance(owner) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;

    const gcUIMarquee* GetMarqueeData() const { return dcast<const gcUIMarquee*>(GetData()); }

    // The local size is the window's maximum size.
    mVec2 GetLocalSize() const override { return GetLocalMaxSize(); }
    bool SetLocalSize(const mVec2& size) override { return SetTextSizeMax(size); }

    void UpdateScroll(cTimeValue dt);
    using gcUITextBoxInstance::SetScrollPos;
    bool SetScrollPos(float position);
    float GetScroll() const { return m_fScroll; }
    float GetDrawScrollPos() const { return m_fDrawScroll; }
    cTimeValue GetPauseTimer() const { return m_pauseTimer; }
    // Width: the larger of the minimum and maximum widths; height: the largest of
    // those heights and the measured text's.
    mVec2 GetMarqueeSize() const;
    static mVec2 MarqueeSize(const mVec2& minSize, const mVec2& maxSize, const eFontTextInfo& info);

    void OnTextChanged() override;
    void OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) override;
    void OnUpdateSize() override;
    void OnDraw(eDrawContext& dc, const eCamera& camera, const mOCS& world, float opacity) override;
    void OnUpdateState() override;

private:
    cTimeValue m_pauseTimer{0};
    float m_fScroll = 0.0f;
    float m_fDrawScroll = 0.0f;
};
