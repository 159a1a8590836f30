// libFuzzer target for a dynamic model's state streams: the first byte chooses the
// reader (bits 0-1: animation controller whole or reduced, blend-node weights whole
// or reduced), whether the stream carries full floats (bit 2) and the controller
// (bit 3), or with bit 4 the IK controller instead; the rest is the stream. Each input reads into a fresh model of a small
// data set (two looping animations, one driving a blend node, two controllers, a
// configuration of replicated and local weights, an IK control), which then runs a
// few updates, with the IK controller switched on when its read left states.
// Whatever the bits, the read must stay inside its memory, end, leave no state on a
// controller whose stream it marked, and give every state back to the pool.
//
// Not part of the CMake build. scripts/fuzz-model-state.sh [seconds] builds it with
// the engine units and runs it on a corpus kept in build-fuzz/. With FUZZ_SEED_DIR
// set, a few well-formed inputs are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "collision/eCollisionMask.h"
#include "collision/eSkin.h"
#include "collision/eSurfaceProperty.h"
#include "core/cEnumeration.h"
#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "math/eGraphObject.h"
#include "platform/eVideo.h"
#include "scene/eAnimation.h"
#include "scene/eAnimationBlendNodeConfig.h"
#include "scene/eAnimationClip.h"
#include "scene/eAnimationTransitionTable.h"
#include "scene/eDynamicMesh.h"
#include "physics/eDynamicModel.h"
#include "physics/eDynamicModelTemplate.h"
#include "scene/eMesh.h"
#include "scene/eMeshInstanceDataManager.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/MeshWriter.h"
#include "tools/lib/ModelTemplateWriter.h"

namespace {

// The values are the low two bits of the form byte, so their order is part of the input format and
// of any stored corpus.
enum eKind { kAnimationFull, kAnimationReduced, kBlendFull, kBlendReduced };
// Flags above the two kind bits. A form byte of 0x0D is 0x01 + 0x04 + 0x08: reduced animation
// state, full floats, controller 1.
constexpr uint8_t kFullPrecision = 0x4;
constexpr uint8_t kSecondController = 0x8;
constexpr uint8_t kIk = 0x10;

// These ids are the first half of the GUIDs in MakeDataSet. The objects and the references to them
// must use the same ones, or the references find nothing.
constexpr uint32_t kMeshType = 28;
constexpr uint32_t kConfigType = 0xDF9DCBA6u;
constexpr uint32_t kClipType = 0xC1;
constexpr uint32_t kAnimationType = 0xA1;
const char kFile[] = "model.bin";

class tFuzzModelSet : public cFactory {
    cDECLARE_TYPE(tFuzzModelSet)
    explicit tFuzzModelSet(cBase* owner) : cFactory(owner) {}
    ~tFuzzModelSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tFuzzModelSet, cFactory, 0xF0380001u, "Fuzz Model Set", "FuzzModelSets", "fzm", 4, cType::kExternal);

// Callback for CreateGroups: fills out with the group types the set needs and returns how many,
// here 13. ReadObject aborts for a registered object whose group is not listed.
int AddGroups(const cType** out) {
    const cType* types[] = {eMeshGroup::Type(), eCollisionMaskGroup::Type(), eCollisionMaskSetGroup::Type(),
                            eSurfacePropertySetGroup::Type(), eSurfacePropertyTableGroup::Type(),
                            eMeshInstanceDataManagerGroup::Type(), eGraphObjectGroup::Type(),
                            cEnumerationGroup::Type(), eSkinGroup::Type(), eAnimationClipGroup::Type(),
                            eAnimationBlendNodeConfigGroup::Type(), eAnimationTransitionTableGroup::Type(),
                            eAnimationGroup::Type()};
    int n = 0;
    for (const cType* t : types) out[n++] = t;
    return n;
}

fixture::DiscFolder* s_disc = nullptr;
cDynamicMemPool* s_pool = nullptr;
cDynamicMemPool* s_video = nullptr;
// Read without a GUID, so it belongs to no group and is reached through this pointer alone. Like
// the animations below, it is made once and shared by every input's model.
eDynamicModelTemplate* s_template = nullptr;
eAnimation* s_animations[2] = {};

// Reads the block into the object (a registered one when a GUID is given).
template <typename T>
T* ReadObject(const std::vector<uint8_t>& bytes, const cGUID* guid) {
    // The same file is overwritten for each object. Any failure in here aborts, since the blocks
    // come from the fixture writers and not from the input.
    s_disc->Write(kFile, bytes.data(), bytes.size());
    cFile file;
    if (!file.Open(kFile)) abort();
    T* object = nullptr;
    if (guid) {
        // The group is looked up through the pool's factory, so SetFactory must have run first. A
        // missing group leaves object null, and the check below aborts.
        cGroup* group = static_cast<cFactory*>(s_pool->GetFactory())->FindGroup(T::Type());
        object = group ? static_cast<T*>(group->CreateObject(T::Type(), *guid, s_pool, false, false)) : nullptr;
    } else {
        object = static_cast<T*>(T::New(s_pool, nullptr));
    }
    if (!object || !object->Read(file, s_pool)) abort();
    file.Close(false);
    if (guid) object->SetFlags(cObject::kLoaded);
    return object;
}

// Runs the given callable on a new writer and returns the finished file bytes, so that each block
// can be built inline in a ReadObject call.
template <typename F>
std::vector<uint8_t> Bytes(F write) {
    fixture::DataFileWriter w;
    write(w);
    return w.Finish();
}

// Builds the data set in order of dependence: mesh, blend node configuration, then each clip
// before the animation that names it, and last the model template, which refers to the mesh and
// the configuration.
void MakeDataSet() {
    fixture::DynamicMeshData m;
    // Two nodes: node 0 has parent -1 and node 1 hangs below node 0.
    for (int i = 0; i < 2; ++i) {
        m.nodes.push_back({i == 0 ? -1 : 0, fixture::IdentityFrame(), "n" + std::to_string(i)});
        m.nodeOrder.push_back(i);
    }
    fixture::IkControlData leg;
    leg.name = "leg";
    leg.effector = fixture::IdentityFrame(0.0f, 0.0f, -1.0f);
    // The chain is node 1 alone, so this control depends on the two-node mesh above.
    leg.chainNodes = {1};
    leg.chainJoints = {-1};
    m.ikControls = {leg};
    const cGUID meshGuid(kMeshType, 1);
    ReadObject<eDynamicMesh>(Bytes([&](fixture::DataFileWriter& w) { fixture::WriteDynamicMesh(w, m); }), &meshGuid);

    fixture::BlendNodeConfigData config;
    // Bit 0 is set for speed and turn and clear for local, which gives the mix of replicated and
    // local weights. The ranges differ too, 0 to 1 against -180 to 180.
    const struct {
        const char* name;
        uint8_t flags;
        float lo, hi;
    } entries[] = {{"speed", 0x1, 0.0f, 1.0f}, {"local", 0x0, 0.0f, 1.0f}, {"turn", 0x3, -180.0f, 180.0f}};
    for (uint32_t i = 0; i < 3; ++i) {
        fixture::BlendNodeEntryData e;
        e.name = entries[i].name;
        // The handles come out as 0x00010000, 0x00010001 and 0x00010002. The blend node of the
        // second animation names the last of them.
        e.subHandle = 0x00010000u | i;
        e.flags = entries[i].flags;
        e.minimum = entries[i].lo;
        e.maximum = entries[i].hi;
        config.entries.push_back(e);
    }
    const cGUID configGuid(kConfigType, 1);
    ReadObject<eAnimationBlendNodeConfig>(
        Bytes([&](fixture::DataFileWriter& w) { fixture::WriteBlendNodeConfig(w, config); }), &configGuid);

    for (uint32_t i = 1; i <= 2; ++i) {
        fixture::AnimationClipData c;
        c.length = 600;
        c.frameDuration = 20;
        // Both end frames count: 600 / 20 gives 30 steps, hence 31 frames. Length, duration and
        // count have to be changed together.
        c.frameCount = 31;
        c.looping = true;
        c.positionScale = 1.0f;
        c.nodeFlags = {0x81, 0xA2};
        c.rotations = {{0, 0, 0, 16384}};
        for (int f = 0; f < c.frameCount; ++f) c.positions.push_back({0, 0, 0});
        // One position beyond the 31 of the frames, 32 in all. Its x of 1 or 2 is the only value
        // that differs between the two clips.
        c.positions.push_back({static_cast<int16_t>(i), 0, 0});
        const cGUID clipGuid(kClipType, i);
        ReadObject<eAnimationClip>(Bytes([&](fixture::DataFileWriter& w) { fixture::WriteAnimationClip(w, c); }),
                                   &clipGuid);

        fixture::AnimationData a;
        fixture::ClipConfigData clip;
        clip.clip = {fixture::kAnimationClipTypeId, {kClipType, i}};
        a.clipConfigs = {clip};
        // Only the second animation gets a blend node. Its inputs differ just in their last value,
        // 0 and 1, and it is driven by the entry with handle 0x00010002, turn.
        if (i == 2) {
            fixture::BlendNodeData node;
            node.inputs = {{0, 0, 0.0f}, {0, 0, 1.0f}};
            node.config = {kConfigType, {kConfigType, 1}};
            node.entry = 0x00010002u;
            a.blendNodes.push_back(node);
        }
        const cGUID animationGuid(kAnimationType, i);
        // GUID numbers start at 1 and the array at 0, hence the shift.
        s_animations[i - 1] = ReadObject<eAnimation>(
            Bytes([&](fixture::DataFileWriter& w) { fixture::WriteAnimation(w, a); }), &animationGuid);
    }

    fixture::DynamicModelTemplateData t;
    t.meshType = kMeshType;
    t.mesh = {kMeshType, 1};
    // One secondary controller besides the main one, so 0 and 1 are the valid controller numbers
    // and bit 3 of the form byte can choose between them.
    t.secondaryControllers = 1;
    t.blendNodeConfigs = {{kConfigType, 1}};
    s_template = ReadObject<eDynamicModelTemplate>(
        Bytes([&](fixture::DataFileWriter& w) { fixture::WriteDynamicModelTemplate(w, t); }), nullptr);
}

// The template is set before Reset, which prepares the model from it. The caller owns the model
// and must delete it, or its animation states stay out of the pool.
eDynamicModel* NewModel() {
    eDynamicModel* model = static_cast<eDynamicModel*>(eDynamicModel::New(s_pool, nullptr));
    model->SetTemplate(s_template);
    model->Reset(s_pool, true);
    return model;
}

// Brings a real model into a varied state and records what its own writers produce, so MakeDataSet
// must have run.
void WriteSeeds(const char* dir) {
    eDynamicModel* model = NewModel();
    // Controller 1 is given three animations with updates between them, the middle one holding the
    // blend node, so its stream describes more than a single fresh start. The last is played with
    // no update after it.
    model->PlayAnimation(0, s_animations[0], 0.25f);
    model->PlayAnimation(1, s_animations[0], 0.0f);
    model->Update(cTimeValue(20), cTimeValue(20));
    model->PlayAnimation(1, s_animations[1], 0.5f);
    model->Update(cTimeValue(20), cTimeValue(20));
    model->PlayAnimation(1, s_animations[0], 0.75f);
    const eDynamicModelTemplate* t = model->GetModelTemplate();
    const auto* config = static_cast<const eAnimationBlendNodeConfig*>(t->GetBlendNodeConfigs()[0].Get());
    // Entries 0 and 2 are speed and turn; 1.0 is the top of the first range and 90 lies inside the
    // second.
    model->SetAnimationBlendNodeWeight(config->Get(0), 1.0f, cTimeValue(100));
    model->SetAnimationBlendNodeWeight(config->Get(2), 90.0f, cTimeValue(0));
    for (uint8_t kind = 0; kind < 4; ++kind) {
        // Each of the four kinds is written in both precisions, eight seeds in all. The name
        // carries the raw flag, so reduced state with full floats is seed-1-4.
        for (uint8_t precision : {uint8_t(0), kFullPrecision}) {
            std::vector<uint8_t> buffer(2048);
            cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
            out.SetFullPrecision(precision != 0);
            switch (kind) {
                case kAnimationFull: model->WriteAnimationState(1, out, true); break;
                case kAnimationReduced: model->WriteAnimationState(1, out, false); break;
                case kBlendFull: model->WriteAnimationBlendNodeState(out, true); break;
                default: model->WriteAnimationBlendNodeState(out, false); break;
            }
            // The form byte must describe how the stream was written, or the seed would be read as
            // something else. The animation kinds were written from controller 1, hence
            // kSecondController; for the blend kinds the reader ignores that bit.
            std::vector<uint8_t> seed{static_cast<uint8_t>(kind | precision | kSecondController)};
            seed.insert(seed.end(), buffer.begin(), buffer.begin() + out.NumBytesWritten());
            fuzzseed::Write(dir, "seed-" + std::to_string(kind) + "-" + std::to_string(precision), seed);
        }
    }
    eModelIkController& ik = model->GetIkController(0);
    // Three targets at x = 0, 0.5 and 1, level with the effector at z = -1, so the written stream
    // holds more than one request.
    for (int i = 0; i < 3; ++i) {
        mOCS target = mOCS::Identity();
        target.position.Set(0.5f * static_cast<float>(i), 0.0f, -1.0f);
        ik.SetTarget(target, nullptr, -1, eSurfacePropertyHandle(), i - 1, eModelIkState::kPositionAndOrientation,
                     0.01f, true, false);
    }
    std::vector<uint8_t> buffer(2048);
    cOutStream out(buffer.data(), static_cast<int>(buffer.size()), false);
    model->WriteIkState(0, out, true);
    // Bit 2 stays clear because this stream was not switched to full precision.
    std::vector<uint8_t> seed{kIk};
    seed.insert(seed.end(), buffer.begin(), buffer.begin() + out.NumBytesWritten());
    fuzzseed::Write(dir, "seed-ik", seed);
    delete model;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    s_disc = new fixture::DiscFolder();
    cFile::SetDataDirectory("");
    s_pool = new cDynamicMemPool("FuzzModelState", 8u << 20, cMemAllocator::kTolerateFailure, 1.0f);
    s_video = new cDynamicMemPool("FuzzModelStateVideo", 4u << 20, cMemAllocator::kTolerateFailure, 1.0f);
    s_pool->SetValue(eVideo::GetVideoPoolId(), s_video);
    auto* set = static_cast<tFuzzModelSet*>(tFuzzModelSet::New(s_pool, nullptr));
    set->CreateGroups(false, false, false, AddGroups);
    // Has to come before MakeDataSet, since ReadObject finds its groups through the pool's
    // factory.
    s_pool->SetFactory(set);
    eAnimation::Initialize();
    MakeDataSet();
    // The seeds come last because they are recorded from a model, which needs the template and the
    // animations.
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    atexit([] { delete s_disc; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only empty input is turned away. Every first byte is valid, and its bits 5 to 7 have no
    // effect.
    if (size < 1) return 0;
    host::ResetDVD();
    // Measures the shared animation pool, not s_pool, and is taken before the model exists so that
    // states handed out to it count.
    const unsigned int baseline = eAnimation::s_animationPool.GetAllocator()->GetUsedSize();
    eDynamicModel* model = NewModel();
    const uint8_t form = data[0];
    const int controller = (form & kSecondController) ? 1 : 0;
    cInStream in(data + 1, static_cast<int>(size - 1));
    in.SetFullPrecision((form & kFullPrecision) != 0);
    // The IK bit wins over the rest: bits 0, 1 and 3 are then ignored and IK controller 0 is used.
    if (form & kIk) {
        model->ReadIkState(0, in, true);
        // A stream that ran out must leave no states behind; even when it did not, more than 4 is
        // taken as an error.
        if (in.IsUnderflow() && model->GetIkController(0).GetNumStates() != 0) abort();
        if (model->GetIkController(0).GetNumStates() > 4) abort();
        // Switched on only when states were read, so that the updates below run the controller on
        // them.
        if (model->GetIkController(0).GetNumStates() > 0) model->EnableIkController(0, true);
    } else switch (form & 0x3) {
        case kAnimationFull:
            model->ReadAnimationState(controller, in, true);
            // A null pNewest means the controller holds no state, which is what a stream that ran
            // short has to leave.
            if (in.IsUnderflow() && model->GetAnimationController(controller).pNewest) abort();
            break;
        case kAnimationReduced:
            model->ReadAnimationState(controller, in, false);
            if (in.IsUnderflow() && model->GetAnimationController(controller).pNewest) abort();
            break;
        // The weights belong to the model as a whole, so neither the controller number nor the
        // underflow check applies.
        case kBlendFull: model->ReadAnimationBlendNodeState(in, true); break;
        default: model->ReadAnimationBlendNodeState(in, false); break;
    }
    // Four steps of 30 make the model work with whatever was read, so a bad value that the read
    // let through can show up here.
    for (int i = 0; i < 4; ++i) model->Update(cTimeValue(30), cTimeValue(30));
    // Deleted before the comparison, because the model's remaining animation states return to the
    // pool with it.
    delete model;
    if (eAnimation::s_animationPool.GetAllocator()->GetUsedSize() != baseline) abort();
    return 0;
}
