// The platform halves of environment-map cache entries and of the map compressor.
// This console renders no environment maps, so they hold nothing and do nothing:
// no face pixels to read, no level memory to write.
#pragma once

class eRenderTarget;

class eEnvironmentMapCacheEntryPlatform {
public:
    bool Initialize() { return true; }
    void Uninitialize() {}
    void Lock(int, int) {}    // face, level
    void Unlock(int, int) {}
    // The memory a locked face and level is written into; none here.
    void* GetLockedMemory() const { return nullptr; }
};

class eEnvironmentMapCompressorPlatform {
public:
    bool Initialize() { return true; }
    void Uninitialize() {}
    void Lock(int) {}         // face
    void Unlock(int) {}
    // The locked face's 128 x 128 texels; none here.
    const void* GetLockedPixels() const { return nullptr; }
    // What the faces are rendered into; none here.
    eRenderTarget* GetRenderTarget() const { return nullptr; }
};
