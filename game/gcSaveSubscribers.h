// Interface lists of save data: one follows the profile files found on the save
// device, the other one profile's saved games.
#pragma once
#include "core/cListSubscriber.h"
#include "script/gcExpression.h"

class gcProfile;

class gcProfileSubscriber : public cListSubscriber {
    cDECLARE_TYPE(gcProfileSubscriber)

    explicit gcProfileSubscriber(cBase* owner) : cListSubscriber(owner) {}
    ~gcProfileSubscriber() override;

    // A version-1 block holding the list subscriber's block.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void Attach() override;
    void Detach() override;
    // Items are profile ids.
    int GetIndex(void* item) const override;
    void* GetItem(int row) const override;
    void SetItem(int, void*) override {}
};

class gcSaveGameSubscriber : public cListSubscriber {
    cDECLARE_TYPE(gcSaveGameSubscriber)

    explicit gcSaveGameSubscriber(cBase* owner) : cListSubscriber(owner), m_profileIndex(this) {}
    ~gcSaveGameSubscriber() override;

    // Versions 1 and 2: the list subscriber's block, then from 2 the profile index.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    void Attach() override;
    void Detach() override;
    // Items are save ids.
    int GetIndex(void* item) const override;
    void* GetItem(int row) const override;
    void SetItem(int, void*) override {}

    // The profile whose saved games are shown, by the evaluated index.
    gcProfile* GetProfile() const;

    gcDesiredValue m_profileIndex;
};
