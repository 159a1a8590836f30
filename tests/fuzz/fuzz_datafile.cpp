// libFuzzer target for data files: the input is written to a disc folder as a file
// (a compressed container when it starts like one) and read as an object file whose
// outer block holds one owned record of a node class with nested blocks, names,
// texts, an owned array of nodes and leaves, and an owned pointer. Whatever the
// bytes, reading must end, stay inside the file and leave a tree that deletes
// cleanly.
//
// Not part of the CMake build. scripts/fuzz-datafile.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_datafile.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed files (plain and packed in a container) are
// written there first.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cNamed.h"
#include "core/cReadBlock.h"
#include "core/cStr.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/support/ContainerWriter.h"
#include "tools/lib/DataFileWriter.h"

namespace {

constexpr unsigned int kLeafId = 0xF0220001u;
constexpr unsigned int kNodeId = 0xF0220002u;

int s_live = 0;

class tLeaf : public cNamed {
    cDECLARE_TYPE(tLeaf)
    explicit tLeaf(cBase* owner) : cNamed(owner) { ++s_live; }
    ~tLeaf() override { --s_live; }
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 1);
        if (block.GetVersion() < 1 || block.GetVersion() > 2 || !cNamed::Read(file, pool)) {
            block.Skip();
            return false;
        }
        block.Read(value);
        if (block.GetVersion() >= 2) block.Read(guid);
        return true;
    }
    void AssignCopy(const cBase*) override {}
    int value = 0;
    cGUID guid;
};

class tNode : public cNamed {
    cDECLARE_TYPE(tNode)
    explicit tNode(cBase* owner) : cNamed(owner), children(this), leaves(this), single(this) { ++s_live; }
    ~tNode() override { --s_live; }
    bool Read(cFile& file, cMemPool* pool) override {
        cReadBlock block(file, 2);
        if (block.GetVersion() < 1 || block.GetVersion() > 3 || !cNamed::Read(file, pool)) {
            block.Skip();
            return false;
        }
        short s = 0;
        block.Read(s);
        children.Read(block);
        single.Read(block);
        if (block.GetVersion() >= 2) text.Read(block);
        if (block.GetVersion() >= 3) {
            leaves.Read(block);
            cBaseArray skipped(this);
            skipped.SkipRead(block);
            block.SkipBase();
        }
        return !block.IsDamaged();
    }
    void AssignCopy(const cBase*) override {}
    cBaseArray children;
    cBaseArrayT<tLeaf> leaves;
    cBasePtrT<tLeaf> single;
    cStr text;
};

cDEFINE_TYPE(tLeaf, cNamed, kLeafId, "Leaf", nullptr, nullptr, 4, 0);
cDEFINE_TYPE(tNode, cNamed, kNodeId, "Node", nullptr, nullptr, 4, 0);

// Every object below a node is owned by it, and the typed slots hold leaves.
void Check(const tNode* n, int depth) {
    if (depth > 4096) abort();
    for (int i = 0; i < n->children.GetSize(); ++i) {
        const cBase* c = n->children.Get(i);
        if (!c) continue;
        if (c->GetOwner() != n) abort();
        if (c->IsExactlyA(tNode::Type())) Check(static_cast<const tNode*>(c), depth + 1);
    }
    for (int i = 0; i < n->leaves.GetSize(); ++i)
        if (n->leaves.Get(i) && !n->leaves.Get(i)->IsA(tLeaf::Type())) abort();
    if (n->single && !n->single->IsA(tLeaf::Type())) abort();
    if (n->single.GetOwner() != n) abort();
}

std::string s_disc;

using fixture::DataFileWriter;

void Leaf(DataFileWriter& w, int version, const char* name) {
    w.Object(kLeafId).Begin(static_cast<uint32_t>(version)).Begin(1).Name(name).End().S32(7);
    if (version >= 2) w.U32(1).U32(2);
    w.End();
}

void Node(DataFileWriter& w, int version, int depth) {
    w.Object(kNodeId).Begin(static_cast<uint32_t>(version)).Begin(1).Name("Node").End().S16(3);
    w.S32(depth ? 4 : 2);
    Leaf(w, 2, "Child");
    w.NoObject();
    if (depth) {
        w.Object(0xF022FFFFu).Begin(5).S32(1).Begin(1).End().End();
        Node(w, version, depth - 1);
    }
    Leaf(w, 1, "Single");
    if (version >= 2) w.Str("some text");
    if (version >= 3) {
        w.S32(2);
        Leaf(w, 1, "A");
        w.Object(kNodeId).Begin(1).Begin(1).Name("Wrong").End().S16(0).S32(0).NoObject().End();
        w.S32(1);
        Leaf(w, 2, "Skipped");
        Leaf(w, 1, "Skipped too");
    }
    w.End();
}

void WriteSeeds(const char* dir) {
    int n = 0;
    for (int version = 1; version <= 3; ++version) {
        for (int depth = 0; depth <= 2; depth += 2) {
            DataFileWriter w(version == 2 ? fixture::kPackedDataMagic : fixture::kDataMagic);
            w.Begin(1);
            Node(w, version, depth);
            w.End();
            std::vector<uint8_t> bytes = w.Finish();
            for (int packed = 0; packed < 2; ++packed) {
                std::vector<uint8_t> out = packed ? fixture::WriteContainer(bytes) : bytes;
                std::string name = std::string(dir) + "/seed" + std::to_string(n++);
                FILE* f = fopen(name.c_str(), "wb");
                if (!f) return;
                fwrite(out.data(), 1, out.size(), f);
                fclose(f);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/fuzzdiscXXXXXX";
    if (!mkdtemp(pattern)) abort();
    s_disc = pattern;
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    host::SetDiscDir(s_disc.c_str());
    atexit([] {
        unlink((s_disc + "/f.dat").c_str());
        rmdir(s_disc.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cDynamicMemPool pool("FuzzDataFile", 1u << 22, 0, 1.0f);
    FILE* f = fopen((s_disc + "/f.dat").c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);

    cFile file;
    if (!file.Open("f.dat")) return 0;
    const unsigned int fileSize = file.GetSize();
    tNode* root = nullptr;
    {
        cReadBlock outer(file);
        outer.ReadBase(&pool, nullptr, root);
        if (file.GetCurrentPos() > ((fileSize + 3) & ~3u)) abort();
    }
    if (root) Check(root, 0);
    delete root;
    file.Close(true);
    if (s_live != 0 || pool.GetAllocator()->GetUsedSize() != 0) abort();
    return 0;
}
