// The platform halves of environment-map cache entries and of the map compressor.
// This console renders no environment maps, so they hold nothing and do nothing.
#pragma once

class eEnvironmentMapCacheEntryPlatform {
public:
    bool Initialize() { return true; }
    void Uninitialize() {}
    void Lock(int, int) {}    // face, level
    void Unlock(int, int) {}
};

class eEnvironmentMapCompressorPlatform {
public:
    bool Initialize() { return true; }
    void Uninitialize() {}
    void Lock(int) {}         // face
    void Unlock(int) {}
};
