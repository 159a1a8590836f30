// The type registry: registration with inherited settings, and lookup by id.
#include "core/cType.h"

namespace {

// Constant-initialised, so a class may register from any unit's static start-up,
// whatever the order in which the units are initialised.
constinit cTypeRegistry s_registry;

}  // namespace

cTypeRegistry& cType::GetRegistry() { return s_registry; }

cType* cType::InitializeType(const char* name, const char* displayName, unsigned int id, const cType* parent,
                             cFactoryFn factory, const char* directory, const char* extension, int alignment,
                             unsigned int flags) {
    return s_registry.InitializeType(name, displayName, id, parent, factory, directory, extension, alignment, flags);
}

const cType* cType::GetTypeFromId(unsigned int id, bool) { return s_registry.GetTypeFromId(id); }

int cType::GetNumTypes() { return s_registry.GetNumTypes(); }

const cType* cType::GetTypeByIndex(int index) { return s_registry.GetTypeByIndex(index); }

cBase* cType::New(cMemPool* pool, cBase* owner) const { return m_factory ? m_factory(pool, owner) : nullptr; }

bool cType::IsDerivedFrom(const cType* type) const {
    if (!type) return false;
    for (const cType* t = this; t; t = t->m_parent)
        if (t == type) return true;
    return false;
}

// --- Registry ----------------------------------------------------------------------------

int cTypeRegistry::LowerBound(unsigned int id) const {
    int lo = 0;
    int hi = m_nTypes;
    while (lo < hi) {
        int mid = lo + ((hi - lo) >> 1);
        if (m_pTypes[mid]->m_id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

cType* cTypeRegistry::InitializeType(const char* name, const char* displayName, unsigned int id,
                                     const cType* parent, cType::cFactoryFn factory, const char* directory,
                                     const char* extension, int alignment, unsigned int flags) {
    if (m_nTypes >= kMaxTypes) return nullptr;
    int at = LowerBound(id);
    if (at < m_nTypes && m_pTypes[at]->m_id == id) return m_pTypes[at];

    cType* type = &m_records[m_nTypes];
    type->m_name = name;
    type->m_displayName = displayName;
    type->m_id = id;
    type->m_parent = parent;
    type->m_factory = factory;
    type->m_directory = directory ? directory : (parent ? parent->m_directory : nullptr);
    type->m_extension = extension ? extension : (parent ? parent->m_extension : nullptr);
    type->m_alignment = alignment;
    type->m_flags = flags ? flags : (parent ? parent->m_flags : 0u);
    type->m_firstChild = nullptr;
    type->m_prev = type->m_next = type;

    // The pointer table stays sorted as records arrive, so a lookup never writes and
    // the loader thread may look types up at any time after start-up.
    for (int i = m_nTypes; i > at; --i) m_pTypes[i] = m_pTypes[i - 1];
    m_pTypes[at] = type;
    ++m_nTypes;

    if (parent) {
        // Records are only ever handed out as const; the registry owns them all.
        cType* p = const_cast<cType*>(parent);
        if (!p->m_firstChild) {
            p->m_firstChild = type;
        } else {
            cType* first = p->m_firstChild;  // the new child goes at the end of the ring
            type->m_next = first;
            type->m_prev = first->m_prev;
            first->m_prev->m_next = type;
            first->m_prev = type;
        }
    }
    return type;
}

const cType* cTypeRegistry::GetTypeFromId(unsigned int id) const {
    int at = LowerBound(id);
    return at < m_nTypes && m_pTypes[at]->m_id == id ? m_pTypes[at] : nullptr;
}

const cType* cTypeRegistry::GetTypeByIndex(int index) const {
    return index >= 0 && index < m_nTypes ? m_pTypes[index] : nullptr;
}
