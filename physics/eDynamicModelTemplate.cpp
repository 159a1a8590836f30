// Dynamic model templates: registration, the block with its dropped fields, the
// reset that matches the owned templates to the mesh, and the node-controller list.
#include "physics/eDynamicModelTemplate.h"

#include "collision/eConstrainedShape.h"
#include "collision/eSkin.h"
#include "core/cAlgorithm.h"
#include "core/cBlockReaders.h"
#include "core/cReadBlock.h"
#include "core/cReferenceVisitor.h"
#include "physics/ePhysicsControllerTemplate.h"
#include "physics/eGroundVehicleController.h"
#include "physics/eSimpleGroundVehicleConfig.h"
#include "physics/eSimulatedControllerTemplate.h"
#include "scene/eDynamicMesh.h"
#include "scene/eDynamicModelIkTemplate.h"
#include "scene/eDynamicModelLookAtTemplate.h"

// Loads a dynamic model template from a versioned block, fits its owned sub-templates to the mesh,
// and builds the list that says which controller drives which mesh node. Read takes the fields in
// stored order and ends in Reset. Reset sizes the look-at and IK lists from the mesh, then has
// InitializeNodeControllers gather entries from IK chains, look-ats and physics templates into a
// fixed table, sort them by node position and copy them to m_nodeControllers. That list is derived
// from the mesh and the physics templates, so after a change to either it is stale until Reset
// runs again.
cDEFINE_TYPE(eDynamicModelTemplate, eDynamicGeomTemplate, 44, "Dynamic Model Template", nullptr, nullptr, 4, 0);

// An explicit specialization has to be declared before the first use that would instantiate the
// template, hence its place above Read.
template <>
struct cBlockForm<eBlendNodeConfigHandle> : cFixedBlockForm<eBlendNodeConfigHandle, 4> {};

// The members receive this while the template is still under construction: their constructors may
// keep the pointer but must not call through it.
eDynamicModelTemplate::eDynamicModelTemplate(cBase* owner)
    : eDynamicGeomTemplate(owner),
      m_lookAtTemplates(this),
      m_ikTemplates(this),
      m_physicsTemplates(this),
      m_defaultController(this) {}

eDynamicModelTemplate::~eDynamicModelTemplate() {}

// Copies the derived node-controller list as it stands instead of running Reset; its indices stay
// meaningful because the mesh and the physics templates are copied along with it. A new field must
// be added here by hand, or copies lose it.
eDynamicModelTemplate& eDynamicModelTemplate::operator=(const eDynamicModelTemplate& source) {
    if (&source == this) return *this;
    eDynamicGeomTemplate::operator=(source);
    m_mesh = source.m_mesh;
    m_skins = source.m_skins;
    m_nSecondaryControllers = source.m_nSecondaryControllers;
    m_bReserved = source.m_bReserved;
    m_bCullFlagOption = source.m_bCullFlagOption;
    m_fAmbientSaturation = source.m_fAmbientSaturation;
    m_blendNodeConfigs = source.m_blendNodeConfigs;
    m_lookAtTemplates = source.m_lookAtTemplates;
    m_ikTemplates = source.m_ikTemplates;
    m_physicsTemplates = source.m_physicsTemplates;
    m_defaultController = source.m_defaultController;
    m_nodeControllers = source.m_nodeControllers;
    return *this;
}

// A source of another type leaves this template unchanged, and the caller is not told.
void eDynamicModelTemplate::AssignCopy(const cBase* source) {
    if (const eDynamicModelTemplate* other = dcast<const eDynamicModelTemplate*>(source)) *this = *other;
}

const cType* eDynamicModelTemplate::GetInstanceType() const { return cType::GetTypeFromId(kInstanceTypeId); }

// Can be null on a template that Reset has not yet been through.
ePhysicsControllerTemplate* eDynamicModelTemplate::GetDefaultControllerTemplate() const {
    return m_defaultController.Get();
}

// --- Block ----------------------------------------------------------------------------------------

namespace {

// T must be the type the old version stored, since reading it is what moves the block on to the
// next field.
template <typename T>
void Drop(cReadBlock& block) {
    T ignored{};
    block.Read(ignored);
}

// An s32 count and that many names, none kept.
void DropNames(cReadBlock& block) {
    int count = 0;
    // A stored name takes at least its count word and its length and checksum.
    if (!block.ReadCount(count, 8)) return;
    cName ignored;
    // One name object is overwritten on each pass. Damage ends the loop early, so a bad count does
    // not keep it reading.
    for (int i = 0; i < count && !block.IsDamaged(); ++i) ignored.Read(block);
}

}  // namespace

// Accepts versions 20 to 41. Version 41 drops nothing; version 36, for example, drops a float, a
// bool, a float and a bool, and has no stored ambient saturation.
bool eDynamicModelTemplate::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int v = block.GetVersion();
    // The version is tested first, so an unsupported one leaves the base class fields untouched.
    if (v < 20 || v > 41 || !eDynamicGeomTemplate::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // From here the order of the lines is the stored layout. Moving one, or changing a version
    // bound, shifts every later field for the versions concerned.
    m_mesh.Read(block, pool);
    block.Read(m_skins);
    if (v <= 34) Drop<bool>(block);
    if (v <= 26) Drop<float>(block);
    block.Read(m_nSecondaryControllers);
    m_lookAtTemplates.Read(block);
    if (v <= 29) DropNames(block);
    if (v <= 21) Drop<bool>(block);
    if (v <= 37) Drop<float>(block);
    m_physicsTemplates.Read(block);
    if (v <= 26) Drop<float>(block);
    m_defaultController.Read(block);
    if (v >= 18 && v <= 36) Drop<bool>(block);
    if (v >= 21 && v <= 34) Drop<bool>(block);
    // A field that the stored version lacks is not assigned, so it keeps the value it had before
    // the call.
    if (v >= 23) block.Read(m_bReserved);
    if (v >= 24) block.Read(m_bCullFlagOption);
    if (v >= 31 && v <= 34) Drop<bool>(block);
    if (v >= 25 && v <= 38) Drop<float>(block);
    if (v >= 26 && v <= 32) Drop<float>(block);
    // Below version 29 nothing is stored for these; Reset makes them from the mesh's IK controls.
    if (v >= 29) m_ikTemplates.Read(block);
    if (v >= 30 && v <= 31) Drop<int>(block);
    if (v >= 34) block.Read(m_blendNodeConfigs);
    if (v >= 36 && v <= 40) Drop<bool>(block);
    if (v >= 41) block.Read(m_fAmbientSaturation);
    // Damage is checked once for all the reads above. Fields already read are not rolled back, so
    // after false the template may be partly filled.
    if (block.IsDamaged()) return false;
    // Has to come last, because it works from the mesh and the physics templates just read.
    Reset(pool, false);
    return true;
}

void eDynamicModelTemplate::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*),
                                            void* user, unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    cVisitReference(m_mesh, mask, this, callback, user, options);
    for (int i = 0; i < m_skins.GetSize(); ++i) cVisitReference(m_skins[i], mask, this, callback, user, options);
    for (int i = 0; i < m_blendNodeConfigs.GetSize(); ++i)
        cVisitReference(m_blendNodeConfigs[i], mask, this, callback, user, options);
    // The casts give the braced list a single element type, so one loop can serve three lists of
    // different templates.
    for (const cBaseArray* list :
         {static_cast<const cBaseArray*>(&m_lookAtTemplates), static_cast<const cBaseArray*>(&m_ikTemplates),
          static_cast<const cBaseArray*>(&m_physicsTemplates)})
        for (int i = 0; i < list->GetSize(); ++i) cVisitReference(list->Get(i), mask, this, callback, user, options);
}

// --- Reset ----------------------------------------------------------------------------------------

void eDynamicModelTemplate::Reset(cMemPool* pool, bool) {
    // Done before the mesh is looked at, so a template without a mesh gets a default controller
    // too. One that was read or assigned is kept.
    if (!m_defaultController)
        m_defaultController = static_cast<ePhysicsControllerTemplate*>(eKeyframedControllerTemplate::New(pool, this));

    const eMesh* held = m_mesh.Get();
    if (!held) {
        m_lookAtTemplates.RemoveAll();
        m_ikTemplates.RemoveAll();
        return;
    }
    const eDynamicMesh* mesh = dcast<const eDynamicMesh*>(held);
    // With a mesh of another type or one that failed to load, the look-at and IK templates stay as
    // they were read instead of being cut to fit.
    if (!mesh || held->DidLoadFail()) return;

    const cArray<eDynamicMeshLookAt>& lookAts = mesh->GetLookAts();
    // Template i belongs to the mesh's look-at i, the same index that the node-controller entries
    // carry.
    m_lookAtTemplates.SetSize(lookAts.GetSize());
    for (int i = 0; i < m_lookAtTemplates.GetSize(); ++i)
        if (eDynamicModelLookAtTemplate* t = m_lookAtTemplates.Get(i)) t->name = lookAts[i].name;

    const int controls = mesh->GetIkControls().GetSize();
    m_ikTemplates.SetSize(controls);
    for (int i = 0; i < m_ikTemplates.GetSize(); ++i) {
        // Only empty slots are filled, so IK templates that came from the block keep their
        // settings.
        if (!m_ikTemplates.Get(i)) m_ikTemplates.Set(i, static_cast<eDynamicModelIkTemplate*>(
                                                            eDynamicModelIkTemplate::New(pool, this)));
        eDynamicModelIkTemplate* t = m_ikTemplates.Get(i);
        if (!t) continue;
        t->RefreshPropertyNames(mesh, i);
        // Looked up after the refresh, so that a name changed there is the one used. The index is
        // good for this mesh only.
        t->node = mesh->GetNodeIndex(t->nodeName, 0);
    }

    InitializeNodeControllers(mesh);
}

// --- Node controllers -----------------------------------------------------------------------------

namespace {

// The entries gathered before sorting, with the mesh's node positions.
class NodeControllerTable {
public:
    // Inverts the update order: an order of 2, 0, 1 gives node 2 position 0, node 0 position 1 and
    // node 1 position 2. Nodes missing from the order keep -1, which Add refuses.
    explicit NodeControllerTable(const eDynamicMesh* mesh) : m_mesh(mesh) {
        for (int i = 0; i < eDynamicMesh::kMaxNodes; ++i) m_positionOf[i] = -1;
        const cArray<int>& order = mesh->GetNodeOrder();
        for (int p = 0; p < order.GetSize(); ++p) {
            const int node = order[p];
            if (node >= 0 && node < mesh->GetNumNodes()) m_positionOf[node] = p;
        }
    }

    // An entry for the node; none when the node is not one of the mesh's (or has no
    // place in its update order) or when the table is full.
    void Add(int node, int controller, int meshState, int first, int second, eNodeControllerInfo::eControllerType kind) {
        if (node < 0 || node >= m_mesh->GetNumNodes() || m_positionOf[node] < 0) return;
        // Entries beyond the limit are dropped without notice. Physics entries are added last, so
        // they are the first to go.
        if (m_count >= eDynamicModelTemplate::kMaxNodeControllers) return;
        eNodeControllerInfo& e = m_entries[m_count++];
        e = eNodeControllerInfo(m_positionOf[node], controller, first, second, kind);
        e.meshState = meshState;
    }

    // Ascending node position; equal positions in no particular order.
    void Sort();

    int GetCount() const { return m_count; }
    const eNodeControllerInfo& Get(int i) const { return m_entries[i]; }

private:
    void SelectionSort(int lo, int hi);

    const eDynamicMesh* m_mesh;
    int m_positionOf[eDynamicMesh::kMaxNodes];
    eNodeControllerInfo m_entries[eDynamicModelTemplate::kMaxNodeControllers];
    int m_count = 0;
};

// Both bounds are inclusive. An empty range, such as 0 to -1 for an empty table, does nothing.
void NodeControllerTable::SelectionSort(int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
        int least = i;
        for (int j = i + 1; j <= hi; ++j)
            if (m_entries[j].nodePosition < m_entries[least].nodePosition) least = j;
        if (least != i) cSwap(m_entries[i], m_entries[least]);
    }
}

void NodeControllerTable::Sort() {
    // A quicksort over an explicit range stack; the larger half waits on the stack,
    // so it never holds more than log2 of the count.
    struct Range {
        // Bounds are inclusive. An int count stays below 2 to the 31st, so 32 slots are enough.
        int lo, hi;
    } stack[32];
    int top = 0;
    int lo = 0, hi = m_count - 1;
    for (;;) {
        // Up to eight entries are sorted directly, then the next waiting range is taken up; the
        // sort ends when none waits.
        if (hi - lo + 1 < 9) {
            SelectionSort(lo, hi);
            if (top == 0) return;
            --top;
            lo = stack[top].lo;
            hi = stack[top].hi;
            continue;
        }
        // Held by value, because the swaps below may move the pivot entry itself.
        const int pivot = m_entries[lo + (hi - lo) / 2].nodePosition;
        int i = lo, j = hi;
        // The scans need no bounds test: the pivot stops them at first, and entries already
        // swapped stop them later. Entries equal to the pivot are swapped too, which keeps long
        // runs of equal positions evenly split.
        while (i <= j) {
            while (m_entries[i].nodePosition < pivot) ++i;
            while (m_entries[j].nodePosition > pivot) --j;
            if (i <= j) cSwap(m_entries[i++], m_entries[j--]);
        }
        // Positions 5 1 9 3 4 7 2 8 6 with pivot 4 become 2 1 4 3 9 7 5 8 6, with j at 3 and i at
        // 4. The right part is larger, so 4 to 8 waits and 0 to 3 goes next.
        if (j - lo > hi - i) {
            stack[top++] = {lo, j};
            lo = i;
        } else {
            stack[top++] = {i, hi};
            hi = j;
        }
    }
}

// Entries carry the template's index, then the config and support numbers. One support can give
// two entries, one for its suspension node and one for its wheel node.
void AddGroundVehicle(NodeControllerTable& table, const eDynamicMesh* mesh, const eGroundVehicleControllerTemplate* t,
                      int index) {
    using Support = eGroundVehicleSupportConfig;
    for (int k = 0; k < t->GetNumConfigs(); ++k) {
        const eGroundVehicleControllerConfig* config = dcast<const eGroundVehicleControllerConfig*>(t->GetConfig(k));
        if (!config) continue;
        const cBaseArrayT<Support>& supports = config->GetSupports();
        for (int e = 0; e < supports.GetSize(); ++e) {
            const Support* s = supports.Get(e);
            if (!s || !(s->flags & (Support::kUsesMeshPosition | Support::kUsesMeshRotation))) continue;
            // Stays -1 when the support takes no position from the mesh, so the comparison below
            // then lets the wheel node through.
            int first = -1;
            if (s->flags & Support::kUsesMeshPosition) {
                first = mesh->GetNodeIndex(s->suspensionNodeName, 0);
                if (first >= 0) table.Add(first, index, -1, k, e, eNodeControllerInfo::kPhysicsController);
            }
            if (s->flags & Support::kUsesMeshRotation) {
                const int second = mesh->GetNodeIndex(s->wheelNodeName, 0);
                // When both names lead to the same node, the support gets one entry for it, not
                // two.
                if (second >= 0 && second != first)
                    table.Add(second, index, -1, k, e, eNodeControllerInfo::kPhysicsController);
            }
        }
    }
}

void AddSimpleGroundVehicle(NodeControllerTable& table, const eDynamicMesh* mesh,
                            const eSimpleGroundVehicleControllerTemplate* t, int index) {
    for (int k = 0; k < t->GetNumConfigs(); ++k) {
        const eSimpleGroundVehicleControllerConfig* config =
            dcast<const eSimpleGroundVehicleControllerConfig*>(t->GetConfig(k));
        if (!config) continue;
        const cBaseArrayT<eSimpleGroundVehicleWheelConfig>& wheels = config->GetWheels();
        for (int w = 0; w < wheels.GetSize(); ++w) {
            const eSimpleGroundVehicleWheelConfig* wheel = wheels.Get(w);
            // A null wheel adds no entry but still uses up its number, so w remains the index into
            // the config's wheel list.
            const int node = wheel ? mesh->GetNodeIndex(wheel->nodeName, 0) : -1;
            if (node >= 0) table.Add(node, index, -1, k, w, eNodeControllerInfo::kPhysicsController);
        }
    }
}

// Mesh states from -1 (every state) up to 9, each config's colliders by name; the
// walk ends at the first real mesh state that no config names.
void AddSimulated(NodeControllerTable& table, const eDynamicMesh* mesh, const ePhysicsControllerTemplate* t,
                  int index) {
    for (int state = -1; state <= 9; ++state) {
        // Set by any collider with a matching name, even a single shape that adds no entry, so
        // such a state does not end the walk.
        bool matched = false;
        for (int k = 0; k < t->GetNumConfigs(); ++k) {
            const ePhysicsControllerConfig* config = t->GetConfig(k);
            if (!config) continue;
            // Restarts for each config in each state. A single shape followed by a group of three
            // takes 0, then 1 to 3; if the group's middle collider is absent, entries exist for 1
            // and 3 only.
            int sub = 0;
            for (int c = 0; c < mesh->GetNumShapes(); ++c) {
                const eShape* collider = static_cast<const eShape*>(mesh->GetShape(c));
                if (!collider || collider->GetMeshStateColliderIndex() != state ||
                    collider->GetNameRef() != config->GetNameRef())
                    continue;
                matched = true;
                const eConstrainedShape* group = dcast<const eConstrainedShape*>(collider);
                if (!group) {
                    ++sub;
                    continue;
                }
                // One entry per collider of the group, numbered as the controller
                // numbers its bodies, whether or not the mesh has that collider.
                const cArray<int>& members = group->GetMeshIndices();
                for (int x = 0; x < members.GetSize(); ++x, ++sub) {
                    const eShape* member = static_cast<const eShape*>(mesh->GetShape(members[x]));
                    if (member)
                        table.Add(member->GetNodeIndex(), index, state, k, sub,
                                  eNodeControllerInfo::kPhysicsController);
                }
            }
        }
        // State -1 never ends the walk, as the colliders may all belong to real states. If states
        // 0 and 1 match and 2 does not, states 3 to 9 are not examined.
        if (state >= 0 && !matched) break;
    }
}

}  // namespace

void eDynamicModelTemplate::InitializeNodeControllers(const eDynamicMesh* mesh) {
    if (!mesh) return;
    NodeControllerTable table(mesh);

    const cArray<eDynamicMeshIkControl>& controls = mesh->GetIkControls();
    for (int c = 0; c < controls.GetSize(); ++c) {
        const eDynamicMeshIkControl& control = controls[c];
        // The joint count drives the loop, and joints without a matching chain node are passed
        // over.
        for (int j = 0; j < control.chainJoints.GetSize(); ++j)
            if (j < control.chainNodes.GetSize())
                table.Add(control.chainNodes[j], c, -1, j, 0, eNodeControllerInfo::kInverseKinematics);
    }

    const cArray<eDynamicMeshLookAt>& lookAts = mesh->GetLookAts();
    for (int l = 0; l < lookAts.GetSize(); ++l)
        table.Add(lookAts[l].node, l, -1, 0, 0, eNodeControllerInfo::kLookAt);

    // By the first kind a template is or derives from: the vehicles are simulated
    // templates too, and every other simulated kind follows the simulated rule.
    for (int t = 0; t < m_physicsTemplates.GetSize(); ++t) {
        // The entries store t, so null templates are skipped without renumbering those after them.
        const ePhysicsControllerTemplate* tmpl = m_physicsTemplates.Get(t);
        if (!tmpl) continue;
        if (const auto* ground = dcast<const eGroundVehicleControllerTemplate*>(tmpl))
            AddGroundVehicle(table, mesh, ground, t);
        else if (const auto* simple = dcast<const eSimpleGroundVehicleControllerTemplate*>(tmpl))
            AddSimpleGroundVehicle(table, mesh, simple, t);
        else if (dcast<const eSimulatedControllerTemplate*>(tmpl))
            AddSimulated(table, mesh, tmpl, t);
    }

    table.Sort();
    m_nodeControllers.SetSize(table.GetCount(), eNodeControllerInfo());
    // Bounded by the array's own size, so the copy stays inside it whatever size it ended up with.
    for (int i = 0; i < m_nodeControllers.GetSize(); ++i) m_nodeControllers[i] = table.Get(i);
}
