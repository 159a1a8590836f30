// Loading screens: a small data set shown full-screen while the game, a map or a
// region set loads, with the script event the loader runs once it shows. At most one
// exists; it lives in the game's "Loading/Cinematic" pool.
#pragma once
#include "core/cFactory.h"
#include "script/gcEvent.h"

class gcLoadingScreen : public cFactory {
    cDECLARE_TYPE(gcLoadingScreen)

    static constexpr unsigned int kReferenceMask = 0x1000000;

    // Becomes the current loading screen and the factory of its pool and of the
    // pool's platform, video and audio companions, and makes its groups.
    explicit gcLoadingScreen(cBase* owner);
    ~gcLoadingScreen() override;
    // A loading screen is one file's data set; copying one copies nothing.
    void AssignCopy(const cBase*) override {}

    // Versions 1 to 3: the factory part, from 2 its groups, from 3 the event (before
    // that one reference, stepped over). False for another version or a damaged block.
    bool Read(cFile& file, cMemPool* pool) override;
    void VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                         unsigned int options) override;

    gcEvent& GetStartedEvent() { return m_started; }

    static gcLoadingScreen* s_pLoadingScreen;

private:
    gcEvent m_started;
};
