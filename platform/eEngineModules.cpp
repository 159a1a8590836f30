// The engine's modules, registered before main in one fixed order: the records
// are built together here, so the order never depends on how the units are linked.
// Each module's own unit installs its functions into its record.
#include "platform/eEngine.h"

namespace {

struct eModuleEntry {
    const char* name;
    bool hasFlip;
};

constexpr eModuleEntry kModules[eEngine::kNumModules] = {
    {"eSkinnedVertexCache", true},
    {"eDisplayList", true},
    {"eVertChunk", true},
    {"eDrawContext", false},
    {"eInput", false},
    {"eMemCard", false},
    {"eMovie", false},
    {"eNavMesh", false},
    {"eOcclusionBufferMgr", false},
    {"eUser", false},
    {"ePhysics", false},
    {"eAnimation", false},
    {"eGeom", false},
    {"eParticleSystemTemplate", false},
    {"eEnvironmentMapCache", true},
    {"eLightEnvironment", true},
    {"eRenderTargetCache", true},
};

#define ENGINE_MODULE(i) {kModules[i].name, nullptr, nullptr, nullptr, false}

// Built on first use, so a module's unit may install its functions from its own
// static start-up whichever unit runs first; array elements are built in order.
eEngine::eInitializer* Records() {
    static eEngine::eInitializer s_records[eEngine::kNumModules] = {
        ENGINE_MODULE(0),  ENGINE_MODULE(1),  ENGINE_MODULE(2),  ENGINE_MODULE(3),  ENGINE_MODULE(4),
        ENGINE_MODULE(5),  ENGINE_MODULE(6),  ENGINE_MODULE(7),  ENGINE_MODULE(8),  ENGINE_MODULE(9),
        ENGINE_MODULE(10), ENGINE_MODULE(11), ENGINE_MODULE(12), ENGINE_MODULE(13), ENGINE_MODULE(14),
        ENGINE_MODULE(15), ENGINE_MODULE(16),
    };
    static_assert(sizeof s_records / sizeof s_records[0] == eEngine::kNumModules);
    return s_records;
}

#undef ENGINE_MODULE

// Registration before main even when no module has installed anything yet.
const bool s_registered = Records() != nullptr;

}  // namespace

eEngine::eInitializer& eEngine::GetModule(eModule module) { return Records()[module]; }

bool eEngine::HasFlip(eModule module) { return kModules[module].hasFlip; }

eEngine::eModuleFunctions eEngine::GetModuleFunctions(eModule module) {
    const eInitializer& record = GetModule(module);
    eModuleFunctions functions;
    functions.initialize = record.m_pInitialize;
    functions.uninitialize = record.m_pUninitialize;
    functions.flip = record.m_pFlip;
    return functions;
}

bool eEngine::SetModuleFunctions(eModule module, const eModuleFunctions& functions) {
    if (functions.flip && !HasFlip(module)) return false;
    eInitializer& record = GetModule(module);
    record.m_pInitialize = functions.initialize;
    record.m_pUninitialize = functions.uninitialize;
    record.m_pFlip = functions.flip;
    return true;
}
