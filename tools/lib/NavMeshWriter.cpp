// The navigation-mesh block writer.
#include "tools/lib/NavMeshWriter.h"

namespace fixture {

// Writes triangles one after another in a single block, each as nine corner floats, edge flags and
// three zero floats, with per-edge record lists from version 2.
void WriteNavMeshBlock(DataFileWriter& w, const std::vector<NavTri>& tris, uint32_t version) {
    w.Begin(version);
    w.S32(static_cast<int32_t>(tris.size()));
    for (const NavTri& t : tris) {
        for (const auto& p : t.p)
            for (float c : p) w.F32(c);
        for (bool b : t.constrained) w.U8(b ? 1 : 0);
        if (version >= 2)
            for (bool b : t.constrainedStatic) w.U8(b ? 1 : 0);
        for (int i = 0; i < 3; ++i) w.F32(0.0f);
        if (version < 2) continue;
        // Each edge writes a count even when its list is empty; a record that is not present takes
        // one byte, without ids.
        for (const auto& list : t.records) {
            w.S32(static_cast<int32_t>(list.size()));
            for (const NavRecord& r : list) {
                w.U8(r.present ? 1 : 0);
                if (r.present) w.U32(r.typeId).U32(r.guidA).U32(r.guidB);
            }
        }
    }
    w.End();
}

NavTri MakeNavTri(std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c) {
    NavTri t;
    t.p = {a, b, c};
    return t;
}

}  // namespace fixture
