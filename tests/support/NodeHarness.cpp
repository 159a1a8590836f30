// The script node checks that every node class shares.
#include "tests/support/NodeHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/cType.h"
#include "script/gcEvent.h"
#include "script/gcValOperators.h"

namespace nodeharness {

using namespace fixture;

// Puts a script node class through shared checks, driven by one table row. Nearly every check
// turns the row's node into bytes here, has the scene read them back, and judges the result by a
// number that joins the node's value with the scene's digest. Nodes from ReadNode belong to the
// scene, while those made by Fresh or Copy are deleted by the check that made them. The scene is
// shared state, so it is restored around each measured run.
std::vector<uint8_t> RecordFile(const Node& node) {
    DataFileWriter w;
    w.Begin(1);
    node(w);
    w.End();
    return w.Finish();
}

namespace {

const cType* TypeOf(const NodeRow& row) { return cType::GetTypeFromId(row.id); }

// A node of the row's class as its constructor makes it.
gcExpression* Fresh(const NodeRow& row, NodeScene& scene) {
    // An id with no registered type gives null, which the callers assert on before probing.
    const cType* type = TypeOf(row);
    return type ? static_cast<gcExpression*>(type->New(scene.Pool(), nullptr)) : nullptr;
}

// The node's number and what it did to the scene.
double ProbeOf(NodeScene& scene, const gcExpression* node) {
    // Restoring on both sides keeps the changes of one probe out of the next, so two results can
    // be compared directly.
    scene.Restore();
    const double value = scene.Probe(node) + scene.Digest();
    scene.Restore();
    return value;
}

struct Visit {
    cBase* from;
    cBase* to;
};

void Record(cBase* from, cBase* to, void* user) { static_cast<std::vector<Visit>*>(user)->push_back({from, to}); }

std::vector<Visit> VisitAll(gcExpression* node, cBase* owner) {
    std::vector<Visit> visits;
    // Record gets the vector back through the user pointer and appends one entry per report, so
    // the order of the visit is kept.
    node->VisitReferences(0, owner, &Record, &visits, 0);
    return visits;
}

// Whether the object is owned, through its owners, by the node.
bool OwnedBy(const cBase* object, const cBase* node) {
    // The walk begins at the object's owner, so a node does not count as owned by itself; a null
    // object gives false.
    for (const cBase* o = object ? object->GetOwner() : nullptr; o; o = o->GetOwner())
        if (o == node) return true;
    return false;
}

}  // namespace

void CheckRegistration(const NodeRow& row) {
    SCOPED_TRACE(row.className);
    const cType* type = TypeOf(row);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetName(), row.className);
    EXPECT_STREQ(type->GetFriendlyName(), row.displayName);
    ASSERT_NE(type->GetParent(), nullptr);
    EXPECT_EQ(type->GetParent()->GetTypeId(), row.parentId);
    EXPECT_EQ(type->GetAlignment(), row.alignment);
    // A row with flags 0 expects the parent's flags, so a class that registers its own must state
    // them in the row.
    EXPECT_EQ(type->GetFlags(), row.flags ? row.flags : type->GetParent()->GetFlags());
    EXPECT_FALSE(type->IsAbstract());
    EXPECT_EQ(type->GetDataDirectory(), nullptr);
    EXPECT_EQ(type->GetFileExtension(), nullptr);
}

void CheckWindow(const NodeRow& row, NodeScene& scene) {
    SCOPED_TRACE(row.className);
    const gcExpression* fresh = Fresh(row, scene);
    ASSERT_NE(fresh, nullptr);
    const double defaults = ProbeOf(scene, fresh);
    // A window of 2 to 4 tries versions 1 and 5 here.
    for (uint32_t v : {row.first - 1, row.last + 1}) {
        if (v == 0 && row.first == 1) continue;  // no block of version 0 to speak of
        SCOPED_TRACE(v);
        // The flag starts as the opposite of the expected answer, here and in the loop below, so a
        // reader that leaves it untouched fails the check.
        bool ok = true;
        gcExpression* node = scene.ReadNode(RecordFile(row.write(v)), &ok);
        ASSERT_NE(node, nullptr) << "a refused block still leaves the node";
        EXPECT_FALSE(ok);
        EXPECT_EQ(ProbeOf(scene, node), defaults);
    }
    for (uint32_t v = row.first; v <= row.last; ++v) {
        SCOPED_TRACE(v);
        bool ok = false;
        gcExpression* node = scene.ReadNode(RecordFile(row.write(v)), &ok);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(ok);
        // Older versions need only be read; the newest must also move the number away from the
        // defaults, or the comparisons in the other checks would prove nothing.
        if (v == row.last) {
            EXPECT_NE(ProbeOf(scene, node), defaults) << "the written fields must matter";
        }
    }
    delete fresh;
}

void CheckUnknownNeighbour(const NodeRow& row, NodeScene& scene) {
    SCOPED_TRACE(row.className);
    const Node node = row.write(row.last);
    bool ok = false;
    gcExpression* single = scene.ReadNode(RecordFile(node), &ok);
    ASSERT_NE(single, nullptr);
    scene.Restore();
    const float one = scene.Probe(single);
    const double did = scene.Digest();
    scene.Restore();
    using B = gcValBinaryOp;
    gcEvent* event = nullptr;
    // The event has four actions: set local 0, the unknown one, set local 1, and return their sum.
    // That is why the size must be 4 and slot 1 null.
    const float sum = scene.RunEvent(EventFile(2, {Set(0, Local(0), node), Unknown(), Set(0, Local(1), node),
                                                   Return(Binary(B::kAdd, Local(0), Local(1)))}),
                                     &event);
    const double didTwice = scene.Digest();
    scene.Restore();
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(event->GetActions().GetSize(), 4);
    EXPECT_EQ(event->GetActions().Get(1), nullptr);
    // Doubling a float is exact, so a node worth 0.1 passes without a tolerance.
    EXPECT_EQ(sum, one + one);
    // The digest after two runs must equal that after one, so a row's node has to leave the same
    // state when it is repeated.
    EXPECT_EQ(didTwice, did) << "both ran, acting alike";
}

void CheckCopy(const NodeRow& row, NodeScene& scene) {
    SCOPED_TRACE(row.className);
    bool ok = false;
    gcExpression* source = scene.ReadNode(RecordFile(row.write(row.last)), &ok);
    ASSERT_NE(source, nullptr);
    gcExpression* copy = static_cast<gcExpression*>(source->Copy(scene.Pool(), nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), source->GetType());
    EXPECT_EQ(ProbeOf(scene, copy), ProbeOf(scene, source));
    // Only parts whose owner chain leads to the source are collected; objects that both nodes
    // merely refer to may be shared.
    std::set<cBase*> owned;
    for (const Visit& v : VisitAll(source, nullptr))
        if (OwnedBy(v.to, source)) owned.insert(v.to);
    for (const Visit& v : VisitAll(copy, nullptr)) {
        EXPECT_EQ(owned.count(v.to), 0u) << "the copy shares a part";
        // The owner chain is tested as well, which catches a part of the source that its own visit
        // did not report.
        if (v.to != copy && v.from == copy) {
            EXPECT_FALSE(OwnedBy(v.to, source));
        }
    }
    delete copy;
}

void CheckVisit(const NodeRow& row, NodeScene& scene) {
    SCOPED_TRACE(row.className);
    bool ok = false;
    gcExpression* node = scene.ReadNode(RecordFile(row.write(row.last)), &ok);
    ASSERT_NE(node, nullptr);
    // The address of this local stands in for the owner; Record only stores it and the checks only
    // compare it.
    int owner = 0;
    const std::vector<Visit> visits = VisitAll(node, reinterpret_cast<cBase*>(&owner));
    ASSERT_FALSE(visits.empty());
    EXPECT_EQ(visits[0].from, reinterpret_cast<cBase*>(&owner));
    EXPECT_EQ(visits[0].to, node);
    std::set<cBase*> members;
    // Entry 0 is the node itself. Reports that come from nested objects are skipped, so the row
    // counts direct members only.
    for (size_t i = 1; i < visits.size(); ++i)
        if (visits[i].from == node) {
            EXPECT_TRUE(members.insert(visits[i].to).second) << "reported twice";
        }
    EXPECT_EQ(static_cast<int>(members.size()), row.members);
}

void CheckDamage(const NodeRow& row, NodeScene& scene) {
    SCOPED_TRACE(row.className);
    const gcExpression* fresh = Fresh(row, scene);
    ASSERT_NE(fresh, nullptr);
    const double defaults = ProbeOf(scene, fresh);
    delete fresh;
    const std::vector<uint8_t> good = RecordFile(row.write(row.last));
    // The node's block ends early: the outer block closes where the cut is, so the
    // node's end (and any count inside) runs past what is left. The node must be
    // refused and read as made.
    // The file frame is 8 bytes, the outer block's end field at 12, the node's block at 24.
    for (size_t cut = 28; cut + 8 < good.size(); cut += 4) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(cut));
        const uint32_t end = static_cast<uint32_t>(cut);
        // The end is stored high byte first: a cut at 300 is written as 0, 0, 1, 44.
        for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<uint8_t>(end >> (24 - 8 * i));
        for (uint8_t b : {0xBE, 0xBE, 0xBE, 0xBE, 0, 0, 0, 0}) bytes.push_back(b);
        bool ok = true;
        gcExpression* node = scene.ReadNode(bytes, &ok);
        if (!node) continue;  // not even the type id was there
        EXPECT_FALSE(ok) << "cut at " << cut;
        EXPECT_EQ(ProbeOf(scene, node), defaults) << "cut at " << cut;
    }
    // Flipped bits anywhere: either answer, never an overrun (the sanitizer run sees it).
    for (size_t at = 8; at < good.size(); ++at) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= static_cast<uint8_t>(1u << (at % 8));
        bool ok = false;
        // A node that still loads is also run, since altered fields may only matter then; its
        // number is not compared.
        if (gcExpression* node = scene.ReadNode(bytes, &ok)) ProbeOf(scene, node);
    }
}

// A failed ASSERT returns only from the check it is in, so the later checks still run on the row.
void CheckRow(const NodeRow& row, NodeScene& scene) {
    CheckRegistration(row);
    CheckWindow(row, scene);
    CheckUnknownNeighbour(row, scene);
    CheckCopy(row, scene);
    CheckVisit(row, scene);
    CheckDamage(row, scene);
}

}  // namespace nodeharness
