// The console's engine configuration: the base configuration plus the controller,
// movie and health-and-safety switches of this platform.
#pragma once
#include "platform/eConfigBase.h"

class eConfigWii : public eConfigBase {
    cDECLARE_TYPE(eConfigWii)

    explicit eConfigWii(cBase* owner);
    ~eConfigWii() override;
    eConfigWii& operator=(const eConfigWii& source);

    // Block versions 1 to 3 around the nested base block; a failing base block or a
    // version outside the window skips the block and answers false.
    bool Read(cFile& file, cMemPool* pool) override;
    // From an eConfigWii (or derived): every field; anything else copies nothing.
    void AssignCopy(const cBase* source) override;

    bool bClassicController = false;
    // Controllers at or above this index are disconnected when they connect.
    int nMaxControllers = 1;
    bool bCropMovies = false;
    bool bSidewaysRemote = false;     // from block version 2
    bool bSafetyScreenExtra = false;  // from block version 3
};
