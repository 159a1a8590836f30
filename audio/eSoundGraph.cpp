// Sound graphs and graph configurations: type records, file blocks with the old
// input numbering, copies and reference visits.
#include "audio/eSoundGraph.h"

#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "math/eGraphObject.h"

// Each Read checks the version, takes the fields in their stored order and reports success only if
// the block proves undamaged. A graph from an older block is translated to the current input
// numbering as it is read, so later code needs to know only eInput. A configuration reaches its
// graph, and a graph its curve, through handles, which the reference visits report along with
// those of the base class.
cDEFINE_TYPE(eSoundGraph, cObject, 777, "Sound Graph", "SoundGraphs", "sgr", 4, cType::kExternal);
cDEFINE_TYPE(eSoundGraphConfig, cBase, 779, "Sound Graph Config", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(eSoundGraphGroup, cGroup, 775, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eSoundGraph::Type()));

// --- eSoundGraph -------------------------------------------------------------------------------

eSoundGraph::eSoundGraph(cBase* owner) : cObject(owner) {}

eSoundGraph::~eSoundGraph() {}

bool eSoundGraph::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 5);
    const unsigned int version = block.GetVersion();
    // The version is tested before the base part is read, so cObject::Read does not run on a block
    // whose layout is unknown.
    if (version < 1 || version > 5 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(nFlags);
    block.Read(nInput);
    block.Read(nOutput);
    if (version < 5) {
        // The old numbering had one parameter input with the index beside it.
        int param = 0;
        // The index is stored whatever the input is, so it has to be read even when the cases
        // below ignore it; otherwise the fields after it would be read from the wrong place.
        block.Read(param);
        switch (nInput) {
            // Old input 0 with index 2 becomes 5, which is kInputParam0 + 2. The sum is made in
            // unsigned arithmetic because a damaged index could overflow a signed int, which is
            // undefined. Numbers outside 0 to 3 pass through unchanged.
            case 0: nInput = static_cast<int>(static_cast<unsigned int>(param) + kInputParam0); break;
            case 1: nInput = kInputTime; break;
            case 2: nInput = kInputRandom; break;
            case 3: nInput = kInputNone; break;
            default: break;
        }
    }
    if (version < 3) {
        unsigned int unused = 0;
        block.Read(unused);
    }
    // Blocks before version 4 clear the handle explicitly, so a graph that is read again does not
    // keep the curve of an earlier load.
    if (version >= 4)
        hGraph.Read(block);
    else
        hGraph = cHandleT<eDataGraphObject>();
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    // Whatever else an old block holds is not known.
    block.Skip();
    return true;
}

void eSoundGraph::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                  unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(hGraph, mask, this, callback, user, options);
}

// The whole object is assigned at once, so a field added to the class is copied without a change
// here; eSoundGraphConfig names its fields one by one and would need a new line.
void eSoundGraph::AssignCopy(const cBase* source) {
    const eSoundGraph* other = dcast<const eSoundGraph*>(source);
    if (!other || other == this) return;
    *this = *other;
}

// --- eSoundGraphConfig -------------------------------------------------------------------------

eSoundGraphConfig::eSoundGraphConfig(cBase* owner) : cBase(owner) {}

eSoundGraphConfig::~eSoundGraphConfig() {}

bool eSoundGraphConfig::Read(cFile& file, cMemPool*) {
    cReadBlock block(file, 1);
    // A configuration derives straight from cBase and its block has no base part, so the fields
    // follow the version at once.
    if (block.GetVersion() != 1) {
        block.Skip();
        return false;
    }
    // A mask of 0x5 selects tracks 0 and 2.
    block.Read(nTrackMask);
    hGraph.Read(block);
    if (block.IsDamaged()) {
        block.Skip();
        return false;
    }
    return true;
}

void eSoundGraphConfig::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                        void* user, unsigned int options) {
    cBase::VisitReferences(mask, from, callback, user, options);
    cVisitReference(hGraph, mask, this, callback, user, options);
}

void eSoundGraphConfig::AssignCopy(const cBase* source) {
    const eSoundGraphConfig* other = dcast<const eSoundGraphConfig*>(source);
    if (!other || other == this) return;
    // Just these two fields are taken over; the state of cBase stays as it was.
    hGraph = other->hGraph;
    nTrackMask = other->nTrackMask;
}

// --- eSoundGraphGroup --------------------------------------------------------------------------

eSoundGraphGroup::eSoundGraphGroup(cBase* owner) : cGroupT<eSoundGraph>(owner) {}

eSoundGraphGroup::~eSoundGraphGroup() {}
