// Streamed cinematics: a cinematic packaged as a data set of its own, loaded on
// demand into one of two slots of cinematic memory, and the configuration records
// the game keeps to name them. The game's pools create them (gcGame); playing,
// replication and the deletion protocol come with the cinematic queue.
#pragma once
#include "core/cBaseArray.h"
#include "core/cFactory.h"
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cNamed.h"
#include "game/gcCinematic.h"

class gcStreamedCinematic;
class gcCinematicInstance;

// Names one streamed cinematic and how it plays.
class gcStreamedCinematicConfig : public cBase {
    cDECLARE_TYPE(gcStreamedCinematicConfig)

    explicit gcStreamedCinematicConfig(cBase* owner) : cBase(owner) {}
    // The streamed cinematics this record owns go with it.
    ~gcStreamedCinematicConfig() override;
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
    void AssignCopy(const cBase* source) override;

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
    // own block (stepped over until the cinematic reads its timed events).
    bool Read(cFile& file, cMemPool* pool) override;

    // The one in the current slot, or in the given slot; null when empty.
    static gcStreamedCinematic* Get() { return Get(s_nStreamedCinematic); }
    // A map exists and plays a full-screen streamed cinematic.
    static bool IsFullscreenPlaying();
    static gcStreamedCinematic* Get(int slot) {
        return slot >= 0 && slot < kNumSlots ? s_pStreamedCinematics[slot] : nullptr;
    }

    // Deletes the current one (owner null), or each one owned by `owner`.
    static void Delete(cBase* owner);
    // Destroys it, then cleans what its parent factory kept only for it.
    static void Delete(gcStreamedCinematic* cinematic);

    bool IsPreload() const { return m_bPreload; }
    int GetSlot() const { return m_nSlot; }
    gcCinematic& GetCinematic() { return m_cinematic; }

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
