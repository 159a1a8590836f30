// libFuzzer target for light data: the first byte chooses what the rest is (a
// light type template of one of the six kinds, a light template, a light instance,
// or a light's bit-stream state). Each input gets a fresh data set holding the
// objects references can name (a type template of each kind, a light template, a
// texture and both kinds of curve); what was read is then used as the engine uses
// it (layout answers, a light made from it, switching an instance on, frame
// updates, invalidation, copies, the stream written again). Whatever the bytes, it
// must stay inside its memory, end, leave no instance in the active ring and give
// every byte back to the pool when the data set goes.
//
// Not part of the CMake build. scripts/fuzz-lights.sh [seconds] builds it with
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -DENGINE_DEV=1
//           -DENGINE_HOST_ALLOC=1 -I. tests/fuzz/fuzz_lights.cpp <the engine units>
// and runs it on a corpus kept in build-fuzz/ (outside the repository). With
// FUZZ_SEED_DIR set, a few well-formed inputs are written there first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cFactory.h"
#include "core/cFile.h"
#include "core/cMemPool.h"
#include "core/cStream.h"
#include "effects/eLight.h"
#include "effects/eLightInstance.h"
#include "effects/eLightTemplate.h"
#include "math/eGraphObject.h"
#include "math/mSphere.h"
#include "render/eDrawContext.h"
#include "render/eTexture.h"
#include "sdk/hostcontrol_dvd.h"
#include "tests/fuzz/fuzz_seed.h"
#include "tests/support/DiscFolder.h"
#include "tools/lib/LightWriter.h"

namespace {

// Kinds 0-5 are the type templates in this order.
const uint32_t kKindIds[] = {light::kOmniTemplateId,    light::kSpotTemplateId,    light::kSpotOmniTemplateId,
                             light::kSunTemplateId,     light::kSurfaceTemplateId, light::kOccluderTemplateId};
// These values carry on from the six type templates, so kinds 0 to 5 index kKindIds directly and
// must stay below kLightTemplate. kNumKinds is the exclusive bound tested against the first input
// byte.
enum eKind { kLightTemplate = 6, kInstance = 7, kStream = 8, kNumKinds = 9 };

const char kFile[] = "fuzz.bin";
const unsigned int kGuid = 0x4C1F0000u;
// Object numbers under kGuid. The type templates take 0 to 5, the fixed objects 20 to 23, and the
// object read from the input 30, with 31 used for a second light instance. A new fixed object
// needs a number outside these.
const unsigned int kTextureN = 20, kIntensityN = 21, kColorN = 22, kLightTemplateN = 23, kReadN = 30;

class tFuzzSet : public cFactory {
    cDECLARE_TYPE(tFuzzSet)
    explicit tFuzzSet(cBase* owner) : cFactory(owner) {}
    // The groups go while this class is still whole, and with them the objects made in the set;
    // the memory check at the end of each input relies on that.
    ~tFuzzSet() override { DeleteGroups(); }
    void AssignCopy(const cBase*) override {}
};
cDEFINE_TYPE(tFuzzSet, cFactory, 0xF04C0001u, "Fuzz Light Set", "FuzzLightSets", "fls", 4, cType::kExternal);

fixture::DiscFolder* s_disc = nullptr;
// Made once and kept for all inputs, which is why each input measures its use against a baseline
// of its own.
cDynamicMemPool* s_pool = nullptr;

light::Ref R(uint32_t type, unsigned int n) { return {type, kGuid, n}; }

// Creates an object in the set without reading anything and marks it loaded. It aborts instead of
// returning null, so callers cast and use the result unchecked.
cObject* Make(cFactory* set, const cType* type, unsigned int n) {
    cObject* made = set->CreateObject(type, cGUID(kGuid, n), false, 0, false);
    if (!made) abort();
    made->SetFlags(cObject::kLoaded);
    return made;
}

// Puts the kind byte in front of the file bytes, the same layout LLVMFuzzerTestOneInput takes
// apart: first byte kind, rest content.
std::vector<uint8_t> Seed(int kind, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> seed{static_cast<uint8_t>(kind)};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}

// The references name objects that every input's data set holds: number 1 is the spot template,
// since the type templates are numbered by their index in kKindIds. Changing the numbering there
// breaks the seeds' references.
light::Params Params() {
    light::Params p;
    p.typeTemplate = R(light::kSpotTemplateId, 1);
    p.texture = R(light::kTextureId, kTextureN);
    p.intensityGraph = R(light::kDataGraphId, kIntensityN);
    p.colorGraph = R(light::kColorGraphId, kColorN);
    return p;
}

// Writes nine seeds: one for each type template kind, one light template and two light instances.
// The stream kind gets none. Only the fixture writers are used, so this can run before the pool
// and the disc folder exist.
void WriteSeeds(const char* dir) {
    using W = fixture::DataFileWriter;
    for (int k = 0; k < 6; ++k) {
        light::TypeTemplate t;
        t.typeId = kKindIds[k];
        // Indexed by kind like kKindIds, so the two tables must keep the same order; the spot
        // template, kind 1, is written as version 12.
        const uint32_t versions[] = {8, 12, 2, 12, 4, 1};
        t.version = versions[k];
        t.shadow = {1, true, 256, {0.1f, 0.2f}};
        t.texture = R(light::kTextureId, kTextureN);
        t.splits = {10, 30, 90};
        t.minRadius = {1, 2};
        t.occluders = {true, false, true};
        t.extra[0] = {4};
        t.singleBuffer = true;
        fuzzseed::Write(dir, "seed-kind" + std::to_string(k),
                        Seed(k, light::File([&](W& w) { light::WriteTypeTemplateBlock(w, t); })));
    }
    fuzzseed::Write(dir, "seed-template",
                    Seed(kLightTemplate, light::File([&](W& w) { light::WriteLightTemplateBlock(w, Params()); })));
    light::Instance i;
    i.params = Params();
    i.light.typeId = light::kSpotLightId;
    fuzzseed::Write(dir, "seed-instance",
                    Seed(kInstance, light::File([&](W& w) { light::WriteLightInstanceBlock(w, i); })));
    // The same instance is reused, so it keeps the texture and graph references from Params while
    // the version, the type template (number 3, the sun) and the light type change.
    i.version = 1;
    i.params.typeTemplate = R(light::kSunTemplateId, 3);
    i.light.typeId = light::kSunLightId;
    fuzzseed::Write(dir, "seed-instance-v1",
                    Seed(kInstance, light::File([&](W& w) { light::WriteLightInstanceBlock(w, i); })));
}

// Passes the bytes through a real file, so the engine's own file reading runs on them. Returns
// false when the file does not open or the object refuses its content. The callers ignore the
// result on purpose of coverage: a half-read object is used just like a complete one.
bool ReadFile(cBase* object, const std::vector<uint8_t>& bytes) {
    s_disc->Write(kFile, bytes);
    cFile file;
    if (!file.Open((std::string("/") + kFile).c_str())) return false;
    // The result is held back so that the file is closed after a refused read too.
    const bool ok = object->Read(file, s_pool);
    file.Close(false);
    return ok;
}

// Takes a light through updates, a colour change, switching off and a stream round trip. Null is
// accepted because callers pass the result of a dcast, which may have found no light.
void UseLight(eLight* light) {
    if (!light) return;
    // At most 40 steps of 20, so 800 time units in all; steps are skipped once the light no longer
    // asks for updates.
    for (int i = 0; i < 40; ++i)
        if (light->NeedsUpdate()) light->Update(cTimeValue(20), cTimeValue(20));
    light->CopyUpdateToDrawState();
    light->SetColor(eColor(255, 1, 2, 3), nullptr, 2.0f, true, cTimeValue(30));
    light->Activate(false, cTimeValue(10));
    light->Update(cTimeValue(20), cTimeValue(20));
    std::vector<uint8_t> out(512);
    cOutStream stream(out.data(), static_cast<int>(out.size()), true);
    light->Write(stream);
    // The input stream ends at the bytes really written, not at the 512 of the buffer, so the
    // light reads back just its own output.
    cInStream back(out.data(), stream.NumBytesWritten());
    light->Read(back);
}

// Asks a type template for its shadow layout and aborts on an answer out of range. With 2 maps and
// 1 buffer, for example, both maps must give buffer index 0.
void UseTypeTemplate(const eLightTypeTemplate* t) {
    if (!t) return;
    eDrawContext dc;
    const int maps = t->GetNumShadowMaps(dc);
    if (maps < 0 || maps > eLight::kNumShadowBuffers) abort();
    for (int i = 0; i < maps; ++i) {
        const int buffer = t->GetShadowBufferIndex(dc, i);
        if (buffer < 0 || buffer >= t->GetNumShadowBuffers(dc)) abort();
        // The answers are dropped; the calls are made so that the sanitizers watch them run with
        // whatever values were read.
        t->GetShadowBufferType(i);
        t->GetShadowBufferSize(i);
        t->IsShadowBufferSoft(i);
    }
    if (const eSunLightTemplate* sun = dcast<const eSunLightTemplate*>(t))
        for (int i = 0; i < sun->GetNumCascades(); ++i) sun->GetCascade(i);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* seeds = getenv("FUZZ_SEED_DIR")) WriteSeeds(seeds);
    s_disc = new fixture::DiscFolder();
    cFile::SetDataDirectory("");
    s_pool = new cDynamicMemPool("FuzzLights", 4u << 20, 0, 1.0f);
    atexit([] { delete s_disc; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Empty input and first bytes of 9 or more are turned away, so kind is 0 to 8 from here on.
    if (size < 1 || data[0] >= kNumKinds) return 0;
    const int kind = data[0];
    const std::vector<uint8_t> bytes(data + 1, data + size);
    host::ResetDVD();
    // Taken before the set exists, so everything this input allocates from the pool counts in the
    // final comparison.
    const unsigned int baseline = s_pool->GetAllocator()->GetUsedSize();

    tFuzzSet* set = static_cast<tFuzzSet*>(tFuzzSet::New(s_pool, nullptr));
    set->CreateGroups(true, true, true, nullptr);
    s_pool->SetFactory(set);
    // The loop index becomes the object number, which is what lets references such as spot
    // template number 1 find their object.
    for (int k = 0; k < 6; ++k) Make(set, cType::GetTypeFromId(kKindIds[k]), static_cast<unsigned int>(k));
    Make(set, eTextureMap::Type(), kTextureN);
    eDataGraphObject* intensity = static_cast<eDataGraphObject*>(Make(set, eDataGraphObject::Type(), kIntensityN));
    intensity->GetDataGraph().AddPoint(0.0f, 1.0f);
    intensity->GetDataGraph().AddPoint(2.0f, 3.0f);
    eColorGraphObject* colour = static_cast<eColorGraphObject*>(Make(set, eColorGraphObject::Type(), kColorN));
    colour->GetColorGraph().AddPoint(0.0f, eColor(255, 255, 0, 0));
    colour->GetColorGraph().AddPoint(1.0f, eColor(255, 0, 0, 255));
    colour->GetColorGraph().SetLooping(true);
    eLightTemplate* lightTemplate = static_cast<eLightTemplate*>(Make(set, eLightTemplate::Type(), kLightTemplateN));
    // Number 1 is the spot template, so a light made from lightTemplate is built on that kind. The
    // instance and stream branches below depend on it.
    lightTemplate->m_typeTemplate = static_cast<eGeomTemplate*>(set->FindObject(eGeomTemplate::Type(), cGUID(kGuid, 1), false));
    lightTemplate->m_colorGraph = colour;

    if (kind < 6) {
        // Number 30 keeps the object under test apart from the default template of the same kind,
        // which stays available to references.
        cObject* read = Make(set, cType::GetTypeFromId(kKindIds[kind]), kReadN);
        ReadFile(read, bytes);
        eLightTypeTemplate* t = dcast<eLightTypeTemplate*>(read);
        UseTypeTemplate(t);
        // Stays null if no instance is made. UseLight and delete both accept that, so a template
        // left unusable by its input needs no branch of its own.
        eGeom* geom = nullptr;
        eGeomTemplate::CreateAndResetInstance(s_pool, nullptr, t, &geom);
        UseLight(dcast<eLight*>(geom));
        delete geom;
    } else if (kind == kLightTemplate) {
        eLightTemplate* read = static_cast<eLightTemplate*>(Make(set, eLightTemplate::Type(), kReadN));
        ReadFile(read, bytes);
        UseTypeTemplate(read->GetTypeTemplate());
        eGeom* geom = nullptr;
        eGeomTemplate::CreateAndResetInstance(s_pool, nullptr, read, &geom);
        UseLight(dcast<eLight*>(geom));
        delete geom;
        // Both calls take the same mark, 0x100000, so the second clears what the first set.
        read->VisitReferences(0x100000, nullptr, nullptr, nullptr, 0);
        read->ClearVisitedReferences(0x100000);
    } else if (kind == kInstance) {
        eLightInstance* read = static_cast<eLightInstance*>(Make(set, eLightInstance::Type(), kReadN));
        ReadFile(read, bytes);
        // A second instance with a known good template runs beside the one that was read, so the
        // ring is updated with more than one member whatever the input held.
        eLightInstance* other = static_cast<eLightInstance*>(Make(set, eLightInstance::Type(), kReadN + 1));
        other->SetInstanceTemplate(lightTemplate);
        other->Reset(s_pool, false);
        other->Activate(true);
        read->Activate(true);
        for (int i = 0; i < 5; ++i) eLightInstance::UpdateAll(cTimeValue(20));
        eLightInstance::InvalidateLights(mSphere(mVec3(0, 0, 0), 10.0f));
        // The light is switched off behind its instance's back, and the next UpdateAll meets an
        // active instance whose light is off.
        if (eLight* light = read->GetLight()) light->Activate(false, cTimeValue(0));
        eLightInstance::UpdateAll(cTimeValue(20));
        // Copies over an instance that already has a template and has been activated, then
        // exercises the light it ends up with.
        other->AssignCopy(read);
        UseLight(other->GetLight());
        read->VisitReferences(0x100000, nullptr, nullptr, nullptr, 0);
        read->ClearVisitedReferences(0x100000);
        // Only read is switched off here. No such call is made for other, so the ring check after
        // the set is deleted also covers an instance that goes without one.
        read->Activate(false);
    } else {
        eGeom* geom = nullptr;
        eGeomTemplate::CreateAndResetInstance(s_pool, nullptr, lightTemplate, &geom);
        eLight* light = dcast<eLight*>(geom);
        // The template here is the fixed one, not input, so a missing light means the data set
        // itself is broken.
        if (!light) abort();
        cInStream in(bytes.data(), static_cast<int>(bytes.size()));
        // The parity of the length picks the precision, without spending an input byte on it: 10
        // bytes after the kind byte read as full floats, 11 as reduced.
        in.SetFullPrecision(bytes.size() % 2 == 0);
        light->Read(in);
        UseLight(light);
        delete geom;
    }

    // The pool must drop its pointer to the set before the set is deleted.
    s_pool->SetFactory(nullptr);
    delete set;
    // Both checks have to follow the deletion, because the set's objects hold pool memory and may
    // still be in the ring until then.
    if (eLightInstance::s_pFirstActive) abort();
    if (s_pool->GetAllocator()->GetUsedSize() != baseline) abort();
    return 0;
}
