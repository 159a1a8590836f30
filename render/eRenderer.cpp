// Renderers and their entries: registration, copies, the buffer lookup, the
// selection of an entry's target and the render bin's draw.
#include "render/eRenderer.h"

#include "core/cRandom.h"
#include "render/eMaterialLayer.h"
#include "render/eMaterialType.h"
#include "render/eRenderPass.h"

cDEFINE_TYPE(eRenderBuffer, cNamed, 3668687023u, "Render Buffer", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eRenderEntry, cNamed, 1298727019u, "Render Entry", nullptr, nullptr, 0, 0);
cDEFINE_TYPE(eRenderBin, eRenderEntry, 2182574475u, "Render Bin", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eRenderer, cObject, 899798147u, "Renderer", "Renderers", "ren", 4, cType::kExternal | 0x4u);

// --- eRenderBuffer -------------------------------------------------------------------------------

eRenderBuffer::eRenderBuffer(cBase* owner) : cNamed(owner), m_nKey(cIRand()) {}

eRenderBuffer::~eRenderBuffer() {}

void eRenderBuffer::AssignCopy(const cBase* source) {
    if (const eRenderBuffer* other = dcast<const eRenderBuffer*>(source)) {
        cNamed::AssignCopy(source);
        m_nKey = other->m_nKey;
    }
}

// --- eRenderEntry --------------------------------------------------------------------------------

eRenderEntry::eRenderEntry(cBase* owner) : cNamed(owner) {}

eRenderEntry::~eRenderEntry() {}

void eRenderEntry::AssignCopy(const cBase* source) {
    if (const eRenderEntry* other = dcast<const eRenderEntry*>(source)) {
        cNamed::AssignCopy(source);
        m_nOutputBuffer = other->m_nOutputBuffer;
        m_bForceWireframe = other->m_bForceWireframe;
        m_bAllowWireframe = other->m_bAllowWireframe;
    }
}

eRenderBuffer* eRenderEntry::GetOutputRenderBuffer() const {
    const eRenderer* renderer = static_cast<const eRenderer*>(GetFirstOwner(eRenderer::Type()));
    return renderer ? renderer->GetRenderBuffer(m_nOutputBuffer) : nullptr;
}

// Between Begin and End a renderer's buffers have no targets on this platform
// (drawing goes into the frame buffer), so there is nothing to switch to.
void eRenderEntry::Select(eDrawContext&, const eViewport&) {}

void eRenderEntry::Unselect(eDrawContext&, const eViewport&) {}

// --- eRenderBin ----------------------------------------------------------------------------------

eRenderBin::eRenderBin(cBase* owner) : eRenderEntry(owner) {}

eRenderBin::~eRenderBin() {}

void eRenderBin::AssignCopy(const cBase* source) {
    if (const eRenderBin* other = dcast<const eRenderBin*>(source)) {
        eRenderEntry::AssignCopy(source);
        m_materialType = other->m_materialType;
        m_renderPass = other->m_renderPass;
        m_materialLayer = other->m_materialLayer;
        m_nExcludedFlags = other->m_nExcludedFlags;
    }
}

int eRenderBin::Draw(eDrawContext& dc, bool wireframe, const eCamera&, const eViewport&,
                     eDrawContext::eInfoGroup* group, int index) {
    if (!group) return index + 1;
    if (group->bin != this) return index;
    dc.EnableWireframe(m_bForceWireframe || (wireframe && m_bAllowWireframe));
    dc.DrawGroup(group);
    dc.EnableWireframe(false);
    return index + 1;
}

// --- eRenderer -----------------------------------------------------------------------------------

eRenderer::eRenderer(cBase* owner) : cObject(owner), m_buffers(this), m_entries(this) {}

eRenderer::~eRenderer() {
    m_entries.RemoveAll();
    m_buffers.RemoveAll();
}

void eRenderer::AssignCopy(const cBase* source) {
    if (const eRenderer* other = dcast<const eRenderer*>(source)) {
        cObject::operator=(*other);
        m_buffers = other->m_buffers;
        m_entries = other->m_entries;
        m_bDrawSubCullsFirst = other->m_bDrawSubCullsFirst;
    }
}

bool eRenderer::Initialize(int width, int height) {
    SetMaxWidthHeight(width, height);
    return true;
}

void eRenderer::Uninitialize() {}

bool eRenderer::Begin(eDrawContext&, eRenderTarget*, int face, const eViewport& viewport) {
    m_nCurrentFace = face;
    m_currentViewport = viewport;
    return true;
}

void eRenderer::End(eDrawContext&, eRenderTarget*, int, const eViewport&) {}

eRenderBuffer* eRenderer::GetRenderBuffer(unsigned int key) const {
    const int i = GetRenderBufferIndex(key);
    return i >= 0 ? m_buffers.Get(i) : nullptr;
}

int eRenderer::GetRenderBufferIndex(unsigned int key) const {
    for (int i = 0; i < m_buffers.GetSize(); ++i) {
        const eRenderBuffer* b = m_buffers.Get(i);
        if (b && b->GetKey() == key) return i;
    }
    return -1;
}
