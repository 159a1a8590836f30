// Streamed cinematics: a cinematic packaged as a data set of its own, loaded on
// demand into one of two slots of cinematic memory, and the configuration records
// the game keeps to name them. The game's pools create them (gcGame); the map's
// queue plays them; they leave the world and are deleted over two frames.
#pragma once
#include "core/cBaseArray.h"
#include "core/cFactory.h"
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cNamed.h"
#include "game/gcCinematic.h"

class gcStreamedCinematic;
class gcCinematicInstance;
class gcReplicationVisitor;

// Names one streamed cinematic and how it plays.
class gcStreamedCinematicConfig : public cBase {
    cDECLARE_TYPE(gcStreamedCinematicConfig)

    explicit gcStreamedCinematicConfig(cBase* owner) : cBase(owner) {}
    // The streamed cinematics this record owns go with it.
    ~gcStreamedCinematicConfig() override;
    // Version 3 only.
    bool Read(cFile& file, cMemPool* pool) override;
    // The loaded streamed cinematic's name, else the name registered for the GUID.
    void GetName(char* out) const override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    cGUIDT<gcStreamedCinematic> m_streamedCinematic;
    // Read and copied; nothing else uses it.
    cGUIDT<gcStreamedCinematic> m_secondGUID;
    // Participant and initiator when it plays.
    cHandle m_initiator;
    bool m_bFullscreen = false;
    // Made in the next-cinematic slot while another is current, rather than in the
    // whole loading/cinematic memory.
    bool m_bPreload = false;
};

// A named list of configurations.
class gcStreamedCinematicConfigGroup : public cNamed {
    cDECLARE_TYPE(gcStreamedCinematicConfigGroup)

    explicit gcStreamedCinematicConfigGroup(cBase* owner) : cNamed(owner), m_configs(this) {}
    // Version 1 only: the name, then the configurations.
    bool Read(cFile& file, cMemPool* pool) override;
    void AssignCopy(const cBase* source) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // The first configuration naming the GUID, its index in `index`; null and -1.
    const gcStreamedCinematicConfig* FindStreamedCinematic(const cGUID& guid, int* index) const;

    cBaseArrayT<gcStreamedCinematicConfig> m_configs;
};

class gcStreamedCinematic : public cFactory {
    cDECLARE_TYPE(gcStreamedCinematic)

    static constexpr int kNumSlots = 2;

    // Takes the slot that is not current, and becomes the factory of its pool and
    // of that pool's platform, video and audio companions.
    gcStreamedCinematic(cBase* owner, bool preload);
    explicit gcStreamedCinematic(cBase* owner) : gcStreamedCinematic(owner, false) {}
    // Deletes its groups and clears its slot.
    ~gcStreamedCinematic() override;
    void AssignCopy(const cBase* source) override;
    // Versions 1 and 2: the factory part, from 2 its groups, then the cinematic's
    // own block.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;
    // Writes playing and delete-pending (and the instance's form); reading makes,
    // plays or destroys the local instance to match.
    void Replicate(gcReplicationVisitor* visitor);

    // The one in the current slot, or in the given slot; null when empty.
    static gcStreamedCinematic* Get() { return Get(s_nStreamedCinematic); }
    // A map exists and plays a full-screen streamed cinematic.
    static bool IsFullscreenPlaying();
    // A map exists with its full-screen flag and its load started (in progress), or
    // its full-screen-started flag (started).
    static bool IsFullscreenInProgress();
    static bool HasFullscreenStarted();
    static gcStreamedCinematic* Get(int slot) {
        return slot >= 0 && slot < kNumSlots ? s_pStreamedCinematics[slot] : nullptr;
    }

    // Its entities enter the map's world; removing destroys them, its interfaces
    // and its sounds.
    void AddToWorld();
    void RemoveFromWorld();
    // The next HandleDeletion removes it from the world, the one after deletes it.
    void NeedsDelete() { m_bRemovePending = m_bDeletePending = true; }
    // For the current one: true when it was deleted now.
    static bool HandleDeletion();

    // Deletes the current one (owner null), or each one owned by `owner`.
    static void Delete(cBase* owner);
    // Stops its instance at once, destroys it, then cleans what its parent factory
    // kept only for it.
    static void Delete(gcStreamedCinematic* cinematic);

    bool IsPreload() const { return m_bPreload; }
    int GetSlot() const { return m_nSlot; }
    gcCinematic& GetCinematic() { return m_cinematic; }
    const gcCinematic& GetCinematic() const { return m_cinematic; }
    gcCinematicInstance* GetInstance() const { return m_pInstance; }
    void SetInstance(gcCinematicInstance* instance) { m_pInstance = instance; }
    bool IsRemovePending() const { return m_bRemovePending; }
    bool IsDeletePending() const { return m_bDeletePending; }

    static gcStreamedCinematic* s_pStreamedCinematics[kNumSlots];
    // The slot of the cinematic that plays, or played last; the map flips it.
    static int s_nStreamedCinematic;

private:
    gcCinematic m_cinematic;
    gcCinematicInstance* m_pInstance = nullptr;
    bool m_bPreload;
    bool m_bRemovePending = false;
    bool m_bDeletePending = false;
    int m_nSlot;
};
