// The observer between a changing list (the source) and a list view: follows the
// source's additions, removals and clearing and keeps a selection and a window of
// visible rows in step with them.
#pragma once
#include "core/cBase.h"

class cListSubscriber : public cBase {
    cDECLARE_TYPE(cListSubscriber)

    explicit cListSubscriber(cBase* owner);
    // Leaves the ring it is still linked into, so a source never keeps a pointer
    // to a deleted subscriber.
    ~cListSubscriber() override;
    // The state, not the links: a copy is not subscribed to anything.
    cListSubscriber& operator=(const cListSubscriber& source);

    // A block of version 1 with no fields; another version is skipped and fails.
    bool Read(cFile& file, cMemPool* pool) override;
    // The form of subscribers without fields of their own: a version-1 block around
    // this class's block.
    bool ReadWrapped(cFile& file, cMemPool* pool);
    // The display name of the subscriber's type.
    void GetName(char* out) const override;

    void AssignCopy(const cBase* source) override = 0;
    virtual bool IsModifiable() const;
    // Sets attached; subclasses then subscribe to their source.
    virtual void Attach();
    // Subclasses unsubscribe first; then, when attached, the state goes back to empty.
    virtual void Detach();
    // The row of an item of the source.
    virtual int GetIndex(void* item) const = 0;
    virtual void* GetItem(int row) const = 0;
    virtual void SetItem(int row, void* item) = 0;
    virtual void OnAdded(void* item);
    // Asks GetIndex before the count changes, so the source still holds the item.
    virtual void OnRemoved(void* item);
    virtual void OnCleared();

    bool IsAttached() const { return m_bAttached; }
    int GetSelected() const { return m_nSelected; }
    int GetFirstVisible() const { return m_nFirstVisible; }
    int GetNumItems() const { return m_nItems; }
    int GetNumVisible() const { return m_nVisible; }
    void SetNumVisible(int count) { m_nVisible = count; }
    // Within 0 .. items - visible; with fewer items than rows 0 wins, and an empty
    // list has no first row (-1).
    void SetFirstVisible(int row);
    // Clamps the row into the list and scrolls the window to show it.
    void Select(int row);

    // Rings of subscribers, kept by sources as a head pointer per kind of list.
    // Appends before the head (an empty ring gets it as head, linked to itself).
    // False for null or for a subscriber already in a ring.
    static bool Link(cListSubscriber*& head, cListSubscriber* subscriber);
    // The same, linking right after the head instead (the scoreboard's ring).
    static bool LinkAfterHead(cListSubscriber*& head, cListSubscriber* subscriber);
    // False when the subscriber is not linked into this ring. A head that leaves
    // hands over to its next subscriber, or with `headToPrevious` to the one before
    // it (the scoreboard's ring).
    static bool Unlink(cListSubscriber*& head, cListSubscriber* subscriber, bool headToPrevious = false);
    // For a source that goes away before its subscribers: unlinks them all.
    static void UnlinkAll(cListSubscriber*& head);
    bool IsLinked() const { return m_pRing != nullptr; }
    cListSubscriber* GetPrev() const { return m_pPrev; }
    cListSubscriber* GetNext() const { return m_pNext; }

    // Each handler on every subscriber of the ring, in ring order from the head.
    static void NotifyAdd(cListSubscriber*& head, void* item);
    static void NotifyRemove(cListSubscriber*& head, void* item);
    static void NotifyClear(cListSubscriber*& head);

private:
    template <typename F>
    static void Walk(cListSubscriber*& head, F handler);
    static bool Link(cListSubscriber*& head, cListSubscriber* subscriber, bool afterHead);

    cListSubscriber* m_pPrev = nullptr;
    cListSubscriber* m_pNext = nullptr;
    bool m_bAttached = false;
    int m_nSelected = -1;
    int m_nFirstVisible = -1;
    int m_nItems = 0;
    int m_nVisible = 0;
    // The head this subscriber is linked under, to leave the ring on deletion.
    cListSubscriber** m_pRing = nullptr;
};
