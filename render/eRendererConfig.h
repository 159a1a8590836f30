// The renderer configuration: the renderer's root data set, loaded once at start-up
// into its own three pools and current for the life of the program. This holds its
// life cycle and the renderer list the video layer counts statistics by.
#pragma once
#include "core/cArray.h"
#include "core/cFactory.h"
#include "core/cHandle.h"
#include "core/cMemPool.h"

class eRenderPass;
class eRenderer;

class eRendererConfig : public cFactory {
    cDECLARE_TYPE(eRendererConfig)

    explicit eRendererConfig(cBase* owner);
    // No longer current; the lists are released.
    ~eRendererConfig() override;

    // Copies the renderer list from a configuration.
    void AssignCopy(const cBase* source) override;

    // Creates the configuration and loads its file; false only when it cannot be
    // created (a file that does not load leaves an empty configuration).
    static bool Initialize();
    // Deletes the current configuration.
    static void Uninitialize();
    // Deletes the current configuration, gives the three pools their sizes from the
    // engine configuration and constructs a new one in "RendererConfig". Null
    // without an engine configuration to size the pools by.
    static eRendererConfig* Create();

    int GetNumRenderers() const { return m_renderers.GetSize(); }
    // The pass a draw without one of its own uses.
    const cHandleT<eRenderPass>& GetDefaultRenderPass() const { return m_defaultRenderPass; }
    void SetDefaultRenderPass(cHandleT<eRenderPass> pass) { m_defaultRenderPass = pass; }

    static eRendererConfig* s_pRendererConfig;
    static cStaticMemPool s_memPool;
    static cStaticMemPool s_videoPool;
    static cStaticMemPool s_platformPool;

    // Every renderer of the data set.
    cArray<cHandleT<eRenderer>> m_renderers;
    cHandleT<eRenderPass> m_defaultRenderPass;
};
