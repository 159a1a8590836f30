// Curve assets: their registrations, file blocks, copies and reference visits.
#include "math/eGraphObject.h"

#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"

// Bit 0x4 of the asset flags has no name of its own; it is kept as registered.
namespace {
// Shared by all three asset registrations below, so a change here reaches the abstract base and
// both concrete classes at once.
constexpr unsigned int kGraphAssetFlags = cType::kExternal | 0x4u;
}

cDEFINE_TYPE(eGraphObject, cObject, 8, "Graph Object", "Graphs", "gr", 0, kGraphAssetFlags);
cDEFINE_TYPE(eDataGraphObject, eGraphObject, 13, "Data Graph Object", "DataGraphs", "dgr", 4, kGraphAssetFlags);
cDEFINE_TYPE(eColorGraphObject, eGraphObject, 21, "Color Graph Object", "ColorGraphs", "cgr", 4, kGraphAssetFlags);
// The flags are computed from eGraphObject's type, which is also the element type given to cGroupT
// in the header; the two should stay the same class.
cDEFINE_TYPE(eGraphObjectGroup, cGroup, 9, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eGraphObject::Type()));

namespace {

// The block of both concrete assets around the eGraphObject block: version 1 has
// only the values after it, version 2 the curve's whole block.
template <typename G>
bool ReadAsset(eGraphObject& asset, G& graph, cFile& file, cMemPool* pool) {
    // This block stays open while eGraphObject::Read opens its own from the same file, so the
    // calls must follow the stored order.
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    // The qualified call bypasses virtual dispatch: a plain asset.Read would land in the concrete
    // class's Read, which calls this function again without end. An unknown version, such as 3, is
    // refused before the asset is touched.
    if (version < 1 || version > 2 || !asset.eGraphObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // In version 1 the keys, curve types and loop regions were already put into this same graph by
    // eGraphObject::Read, so only the values are left to take from this block.
    const bool ok = version == 1 ? graph.ReadValues(block) : graph.Read(file, pool);
    // Nothing is rolled back on failure: the cObject part and some of the curve may already be
    // replaced when false is returned.
    if (!ok || block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

}  // namespace

// --- eGraphObject ------------------------------------------------------------------------------

eGraphObject::eGraphObject(cBase* owner) : cObject(owner) {}

eGraphObject::~eGraphObject() {}

bool eGraphObject::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 2);
    const unsigned int version = block.GetVersion();
    if (version < 1 || version > 2 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // GetGraph is virtual and returns the concrete asset's m_graph, which is how this base fills a
    // curve that it does not hold itself.
    if (version == 1 && !GetGraph()->ReadArrays(block, true)) {
        block.Skip();
        return false;
    }
    // Damage fails the read even when each step above succeeded; ReadAsset then skips the
    // enclosing block too.
    return !block.IsDamaged();
}

// --- eDataGraphObject --------------------------------------------------------------------------

eDataGraphObject::eDataGraphObject(cBase* owner) : eGraphObject(owner), m_graph(this) {}

eDataGraphObject::~eDataGraphObject() {}

bool eDataGraphObject::Read(cFile& file, cMemPool* pool) { return ReadAsset(*this, m_graph, file, pool); }

void eDataGraphObject::AssignCopy(const cBase* source) {
    // A source of another class fails the cast and leaves this asset as it was, with no report to
    // the caller.
    if (const eDataGraphObject* other = dcast<const eDataGraphObject*>(source)) {
        // eGraphObject declares no fields of its own, so the cObject part and the curve make up
        // the whole copy.
        cObject::operator=(*other);
        m_graph = other->m_graph;
    }
}

void eDataGraphObject::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                       void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // Passes this instead of from, because the curve is held by the asset and not by whoever
    // refers to the asset.
    cVisitReference(&m_graph, mask, this, callback, user, options);
}

// --- eColorGraphObject -------------------------------------------------------------------------

eColorGraphObject::eColorGraphObject(cBase* owner) : eGraphObject(owner), m_graph(this) {}

eColorGraphObject::~eColorGraphObject() {}

bool eColorGraphObject::Read(cFile& file, cMemPool* pool) { return ReadAsset(*this, m_graph, file, pool); }

void eColorGraphObject::AssignCopy(const cBase* source) {
    // The two concrete assets are siblings, so a data asset given here does not pass the cast and
    // its curve is never mixed into a colour one.
    if (const eColorGraphObject* other = dcast<const eColorGraphObject*>(source)) {
        cObject::operator=(*other);
        m_graph = other->m_graph;
    }
}

void eColorGraphObject::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                        void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(&m_graph, mask, this, callback, user, options);
}

// --- eGraphObjectGroup -------------------------------------------------------------------------

eGraphObjectGroup::eGraphObjectGroup(cBase* owner) : cGroupT<eGraphObject>(owner) {}

eGraphObjectGroup::~eGraphObjectGroup() {}
