// Viewports: six records, each embedding its game camera; the first four can be
// drawn as split screens.
#pragma once
#include "core/cBase.h"
#include "game/gcCamera.h"

class cMemPool;
class gcEntity;

class gcViewport : public cBase {
    cDECLARE_TYPE(gcViewport)

    static constexpr int kNumViewports = 6;

    explicit gcViewport(cBase* owner) : cBase(owner) {}
    void AssignCopy(const cBase* source) override;
    // "Viewport%i" with the index plus 1.
    void GetName(char* out) const override;

    // Record i of the six; null outside them or before the viewports exist.
    static gcViewport* Get(int index);
    // The active viewport whose camera follows the entity; null when none.
    static gcViewport* GetFromEntity(const gcEntity* entity);
    // Makes the six records (inactive, cameras empty) and removes them again.
    static void InitializeViewports();
    static void UninitializeViewports();
    // A pool is being reset: the cameras let go of what lived in it. The game calls
    // it through the hook installed at start-up.
    static void OnMemPoolResetAll(const cMemPool* pool, unsigned int flags);

    gcCamera& GetCamera() { return m_camera; }
    bool IsActive() const { return m_bActive; }
    void SetActive(bool active) { m_bActive = active; }
    int GetIndex() const { return m_nIndex; }

private:
    gcCamera m_camera;
    bool m_bActive = false;
    int m_nIndex = 0;
};
