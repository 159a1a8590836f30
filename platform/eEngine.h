// The engine module registry: each self-contained service registers a record
// before main; the registry initialises, flips and uninitialises them all in
// registration order.
#pragma once

class eEngine {
public:
    // One module's registration: a static record that lives for the whole program
    // and sits in a ring ordered by construction.
    class eInitializer {
    public:
        // The last argument is accepted for the registration form and has no effect.
        eInitializer(const char* name, bool (*initialize)(), void (*uninitialize)(), void (*flip)(), bool);
        ~eInitializer();
        eInitializer(const eInitializer&) = delete;
        eInitializer& operator=(const eInitializer&) = delete;

        const char* GetName() const { return m_name; }
        bool (*GetInitialize() const)() { return m_pInitialize; }
        void (*GetUninitialize() const)() { return m_pUninitialize; }
        void (*GetFlip() const)() { return m_pFlip; }
        eInitializer* GetNext() const { return m_pNext; }
        eInitializer* GetPrev() const { return m_pPrev; }

    private:
        friend class eEngine;

        const char* m_name;
        bool (*m_pInitialize)();
        void (*m_pUninitialize)();
        void (*m_pFlip)();
        eInitializer* m_pNext = nullptr;
        eInitializer* m_pPrev = nullptr;
    };

    // The engine's modules, in registration order.
    enum eModule {
        kSkinnedVertexCache,
        kDisplayList,
        kVertChunk,
        kDrawContext,
        kInput,
        kMemCard,
        kMovie,
        kNavMesh,
        kOcclusionBufferMgr,
        kUser,
        kPhysics,
        kAnimation,
        kGeom,
        kParticleSystemTemplate,
        kEnvironmentMapCache,
        kLightEnvironment,
        kRenderTargetCache,
        kNumModules
    };

    // The functions a module's record calls; each may be null.
    struct eModuleFunctions {
        bool (*initialize)() = nullptr;
        void (*uninitialize)() = nullptr;
        void (*flip)() = nullptr;
    };

    // Stops at the first module whose initialise fails and answers false; the
    // modules before it stay initialised.
    static bool Initialize();
    static void Uninitialize();
    static void Flip();

    // The engine's module records, registered before main in one fixed order
    // whatever order the linker gives the units. A module's own unit installs its
    // functions here (from its static start-up, in any order):
    //   static const bool s_module = eEngine::SetModuleFunctions(eEngine::kInput, {...});
    static eInitializer& GetModule(eModule module);
    // Whether the module is one of those flipped every presented frame.
    static bool HasFlip(eModule module);
    static eModuleFunctions GetModuleFunctions(eModule module);
    // Refuses (false, nothing changed) a flip for a module without one.
    static bool SetModuleFunctions(eModule module, const eModuleFunctions& functions);

    static eInitializer* s_pFirst;
};
