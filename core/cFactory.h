// Factories: loadable data sets (the game, a map, a region, a cinematic). A factory
// owns one group per managed type, finds objects by type and GUID through its
// parents, creates, loads and copies them, marks what it reaches and cleans.
#pragma once
#include "core/cArray.h"
#include "core/cObject.h"

class cGroup;
class cReadBlock;

class cFactory : public cObject {
    cDECLARE_TYPE(cFactory)

    static constexpr unsigned int kDefaultReferenceMask = 0x100000;
    // Child factories a pass visits, and the candidates CreateGroups collects.
    static constexpr int kMaxChildFactories = 8;
    static constexpr int kMaxGroupTypes = 1000;

    // Orders groups by the display names of their types (a missing name equals any).
    struct cCompareGroups {
        static int Compare(const cGroup* a, const cGroup* b);
    };

    explicit cFactory(cBase* owner) : cObject(owner) {}
    // Clears the factory of every pool that names it, deletes groups that the class
    // left behind, and frees the group array.
    ~cFactory() override;
    // Factories are never copied: two would own the same groups. Stops the program.
    cFactory& operator=(const cFactory& source);

    // Version 1 only: the cObject block; then, unless the file is packed, every group
    // is emptied for the references that follow to fill it again.
    bool Read(cFile& file, cMemPool* pool) override;
    // The localised list, the object's own file, then the mark of everything the
    // factory reaches with its reference mask.
    bool Load() override;
    // The cObject behaviour, then the visit step for each group.
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    // The virtual interface added here, after cObject's.
    // Fills at most kMaxChildFactories entries (nulls allowed) and sets the count.
    virtual void GetChildFactories(cFactory** children, int& count);
    // Clears every mark of the tree, marks from every factory of it, and deletes the
    // external objects no factory reaches (unless keeping).
    virtual bool Clean(bool keep);

    // Localised lists: a missing file is no error. False when no file opened.
    bool LoadLocalized();
    bool LoadLocalized(const char* path);
    // The group list of a factory file: s32 count, then per entry a bool and, when
    // set, a group type id followed by an object list (id 0 or registered) or one
    // block that is skipped. The references are resolved with the pool.
    void ReadGroups(cReadBlock& block, cMemPool* pool);

    // Makes a group of every registered, concrete group type that suits the filters
    // (internal managed types, external ones, and the ones wanting no automatic
    // group), plus the types the callback appends, in the pool holding the factory.
    // Groups that exist already are deleted first.
    void CreateGroups(bool internal, bool external, bool noAutoGroups, int (*callback)(const cType**));
    void DeleteGroups();
    int GetNumGroups() const { return m_groups.GetSize(); }
    cGroup* GetGroup(int i) const { return i >= 0 && i < m_groups.GetSize() ? m_groups[i] : nullptr; }

    // The first group whose managed type the type is or derives from; else the
    // parent factory's.
    cGroup* FindGroup(const cType* type) const;
    cObject* FindObject(const cType* type, const cGUID& guid, bool searchParents) const;
    // The first factory up the owner chain, not this one.
    cFactory* GetParentFactory() const;

    // In the group FindGroup gives, in the pool holding that group; inside a block of
    // the memory size when that is not 0.
    cObject* CreateObject(const cType* type, const cGUID& guid, bool platformSpecific, unsigned int memorySize,
                          bool refForced);
    // Creates the object (in a block of the memory size when that is not 0) and reads
    // it from the file when its data is inline (a packed file, or a type that is not
    // external), else from its own file. A failed read or load leaves it flagged 0x8;
    // it is flagged loaded either way and returned.
    cObject* LoadObject(const cType* type, const cGUID& guid, unsigned int memorySize, cFile* file, bool refForced);
    // LoadObject of the placeholder's type and GUID in this factory's group, the new
    // object taking over the placeholder's handle before it is read (cManager::
    // Substitute), so that what named the placeholder reaches the data; should the
    // placeholder already have a stand-in, the object keeps a handle of its own.
    cObject* LoadObjectForPlaceholder(cObject* placeholder, unsigned int memorySize, cFile* file);
    // A copy under the GUID in the group that manages the source's type, outside any
    // block.
    cObject* CopyObject(const cObject* source, const cGUID& guid);

    void SetReferenceMask(unsigned int mask) { m_nReferenceMask = mask; }
    unsigned int GetReferenceMask() const { return m_nReferenceMask; }

    // Cleaning, over this factory and its child factories.
    void ClearVisitedReferences(unsigned int mask);
    void MarkVisitedReferences();
    void DeleteMarkedForClean(bool keep);
    // Cleans every group with the mask (and the parents' groups when asked).
    bool CleanGroups(unsigned int mask, bool keep, bool parents);

private:
    // The children a pass walks: at most kMaxChildFactories, nulls and this one left out.
    int GatherChildren(cFactory** children);
    cObject* LoadObject(const cType* type, const cGUID& guid, unsigned int memorySize, cFile* file, bool refForced,
                        cObject* placeholder);

    unsigned int m_nReferenceMask = kDefaultReferenceMask;
    cArray<cGroup*> m_groups;
};
