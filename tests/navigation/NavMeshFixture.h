// The navigation module brought up for a test, region meshes owned by data sets of
// a chosen region slot, and mesh blocks read from a test disc.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "navigation/eNavMesh.h"
#include "platform/eConfigBase.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/NavMeshWriter.h"

namespace navtest {

using fixture::DataFileWriter;
using fixture::MakeNavTri;
using fixture::NavTri;

// A region's data set: its reference mask names its slot.
class tRegionSet : public cFactory {
    cDECLARE_TYPE(tRegionSet)
    explicit tRegionSet(cBase* owner) : cFactory(owner) {}
    void AssignCopy(const cBase*) override {}
};

class NavMeshModule {
public:
    explicit NavMeshModule(int poolSize = 1 << 22) : m_config(nullptr) {
        host::ResetDVD();
        m_saved = eConfigBase::s_pInstance;
        m_config.nNavMeshPoolSize = poolSize;
        eConfigBase::s_pInstance = &m_config;
        m_ok = eNavMesh::Initialize();
        eNavMesh::s_bFailure = false;
        eNavMesh::s_nTestPoints = 0;
    }
    ~NavMeshModule() {
        m_regions.clear();
        eNavMesh::Uninitialize();
        eConfigBase::s_pInstance = m_saved;
    }
    NavMeshModule(const NavMeshModule&) = delete;
    NavMeshModule& operator=(const NavMeshModule&) = delete;

    bool Ok() const { return m_ok; }
    eConfigBase& Config() { return m_config; }

    // A mesh owned by a data set loaded in region slot `slot`.
    eNavMesh* Region(int slot) {
        auto set = std::make_unique<Region_>();
        set->factory.SetReferenceMask((4u << slot) << 20);
        eNavMesh* mesh = &set->mesh;
        m_regions.push_back(std::move(set));
        return mesh;
    }

    // Reads a block holding these triangles into the mesh.
    bool Read(eNavMesh* mesh, const std::vector<NavTri>& tris, uint32_t version = 2) {
        DataFileWriter w;
        fixture::WriteNavMeshBlock(w, tris, version);
        return ReadBytes(mesh, w.Finish());
    }
    bool ReadBytes(eNavMesh* mesh, const std::vector<uint8_t>& bytes) {
        m_disc.Write("navmesh.dat", bytes);
        cFile f;
        if (!f.Open("navmesh.dat")) return false;
        return mesh->Read(f, nullptr);
    }

private:
    struct Region_ {
        Region_() : factory(nullptr), mesh(&factory) {}
        tRegionSet factory;
        eNavMesh mesh;
    };

    fixture::DiscFolder m_disc;
    eConfigBase m_config;
    eConfigBase* m_saved = nullptr;
    bool m_ok = false;
    std::vector<std::unique_ptr<Region_>> m_regions;
};

}  // namespace navtest
