// One table row per script node class, and the checks every node class must pass:
// its type record, the edges of its version window, an unknown node beside it, a deep
// copy, a reference visit, and damaged data. The test binary supplies the scene (the
// running event's participants and world) in which the node's number is read.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "script/gcExpression.h"
#include "tools/lib/ScriptWriter.h"

class gcEvent;

namespace nodeharness {

struct NodeRow {
    const char* className;
    const char* displayName;
    uint32_t id;
    uint32_t parentId;
    int alignment;
    // As registered; 0 takes the parent's.
    unsigned int flags;
    uint32_t first, last;
    // The node's record in a version, with fields that differ from the defaults.
    std::function<fixture::Node(uint32_t version)> write;
    // Members a visit reports from the node itself (selectors, parameters that hold an
    // expression, handles that resolve) when read at the newest version.
    int members;
};

// What the test binary provides: reading from bytes and running in its scene.
class NodeScene {
public:
    virtual ~NodeScene() = default;
    // One outer block holding the record; the node stays alive until the test ends.
    virtual gcExpression* ReadNode(const std::vector<uint8_t>& recordFile, bool* ok) = 0;
    // The node's number under a frame with the scene's participants.
    virtual float Probe(const gcExpression* node) = 0;
    // An event file read and applied with the scene's participants.
    virtual float RunEvent(const std::vector<uint8_t>& eventFile, gcEvent** loaded) = 0;
    virtual cMemPool* Pool() = 0;
    // Puts back whatever running a node changed, so that each probe starts alike.
    virtual void Restore() {}
    // A number that follows the state the scene's nodes change (0 when they change
    // none), so that actions whose result is fixed still show what they did.
    virtual double Digest() { return 0.0; }
};

// The file that NodeScene::ReadNode reads.
std::vector<uint8_t> RecordFile(const fixture::Node& node);

void CheckRegistration(const NodeRow& row);
// A block one version below and one above the window is refused (the node stays, with
// its defaults); every version inside is read, and the written fields matter.
void CheckWindow(const NodeRow& row, NodeScene& scene);
// Unknown type id between two copies of the node in an event: the slot is empty and
// both copies run.
void CheckUnknownNeighbour(const NodeRow& row, NodeScene& scene);
// A copy gives the same number and shares no owned part with its source.
void CheckCopy(const NodeRow& row, NodeScene& scene);
// The visit reports the node to its owner first, then each member once.
void CheckVisit(const NodeRow& row, NodeScene& scene);
// Every cut and every flipped bit: no overrun; a cut block is refused and the node
// reads as its defaults.
void CheckDamage(const NodeRow& row, NodeScene& scene);

// Every check on one row.
void CheckRow(const NodeRow& row, NodeScene& scene);

}  // namespace nodeharness
