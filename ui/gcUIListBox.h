// The list box: a group whose children are its visible rows and whose items come
// from an owned list source. It keeps the selected item's row focused, moves the
// selection with directions, keys and pointers, scrolls the source's window, hands
// confirm and back to the row and tells of selection changes (message 29).
#pragma once
#include "core/cBasePtr.h"
#include "core/cListSubscriber.h"
#include "ui/gcUIGroup.h"

class gcUIListBox : public gcUIGroup {
    cDECLARE_TYPE(gcUIListBox)

    enum gcListFlags : unsigned int {
        kManagesFocus = 0x1,
        kHorizontal = 0x2,
        kWraps = 0x4,
        kIgnoreKeyboard = 0x8,
        kIgnoreWheel = 0x10,
    };

    explicit gcUIListBox(cBase* owner) : gcUIGroup(owner), m_source(this) {}
    // Version 3 only: the group block, the list flags and the owned source, whose
    // visible rows become the number of children.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    const cType* GetInstanceType() const override;

    bool ManagesFocus() const { return (m_nListFlags & kManagesFocus) != 0; }

    unsigned int m_nListFlags = 0;
    cBasePtrT<cListSubscriber> m_source;
};

class gcUIListBoxInstance : public gcUIGroupInstance {
    cDECLARE_TYPE(gcUIListBoxInstance)

    enum gcListStateFlags : unsigned int { kSkipScroll = 0x1 };
    // Rows a page key moves.
    static constexpr int kPageStep = 6;

    explicit gcUIListBoxInstance(cBase* owner) : gcUIGroupInstance(owner), m_source(this) {}
    void AssignCopy(const cBase* source) override;
    void Reset(cMemPool* pool, bool full) override;

    // The list box drives its rows itself.
    bool ShouldFocusChildren() const override { return false; }
    bool ShouldUpdateAppearanceChildren() const override { return false; }
    bool ShouldUpdateFocusedChildren() const override { return false; }
    void OnShow(bool force) override;
    void OnUpdateAppearance(cTimeValue dt, const gcEventStackData& stack) override;
    void OnUpdateFocused(cTimeValue dt, const gcEventStackData& stack) override;
    bool OnConfirm(const gcEventStackData& stack, unsigned int flags) override;
    bool OnBack(const gcEventStackData& stack, unsigned int flags) override;
    void OnFocus(bool focus) override;

    // --- Items: each needs a modifiable source (attached first); false otherwise ---
    bool CheckModifiableSubscriber();
    bool AddItem(float value);
    bool RemoveItemByIndex(int index);
    bool RemoveItemByData(float value);
    bool RemoveAllItems();
    // Appends items valued by their index, or removes them from the end.
    bool SetSize(int count);
    bool SetItemData(int index, float value);

    // --- Selection and focus ---
    void SelectItem(int index);
    // Message 29 with (new, previous) when the selection differs from `previous`.
    void HandleSelectionChanged(int previous);
    void FocusWidget(gcUIWidgetInstance* row);
    // A neighbour direction 0 to 3: along the list it selects, across it the dialog's
    // focus moves; any other value re-selects.
    void Scroll(int direction);
    // The item under a pointer (below 0 or above 3 the mouse), -1 when none.
    int GetMouseOverItem(int pointer) const;
    void HandleScroll();
    void HandleKeyboard();
    void HandleMouse();
    void HandleMouse(int pointer);

    cListSubscriber* GetSource() const { return m_source.Get(); }
    const gcUIListBox* GetListData() const { return dcast<const gcUIListBox*>(GetData()); }
    unsigned int GetStateFlags() const { return m_nStateFlags; }
    void* GetSelectedDatum() const { return m_pSelectedDatum; }
    int GetPointerItem() const { return m_nPointerItem; }
    gcUIWidgetInstance* GetFocusedRow() const { return m_pFocusedRow; }

private:
    unsigned int m_nStateFlags = 0;
    cBasePtrT<cListSubscriber> m_source;
    void* m_pSelectedDatum = nullptr;
    int m_nPointerItem = -1;
    gcUIWidgetInstance* m_pFocusedRow = nullptr;
};
