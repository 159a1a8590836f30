// Planner task data in its stored form.
#include "tools/lib/PlannerWriter.h"

namespace fixture {

namespace {

// Builds planner tasks as nested blocks, each Begin paired with an End, the shared name block
// coming first inside a task. Order is the whole format: fields carry no tags, so moving a call
// shifts what follows it. A compound task writes its methods in place through WriteMethod. The
// file functions run one task through a fresh writer and return what Finish gives.
void TaskBase(DataFileWriter& w, uint32_t version, const std::string& name) {
    w.Begin(version);
    WriteObjectBlock(w, name);
    w.End();
}

}  // namespace

void WritePrimitiveTask(DataFileWriter& w, const PrimitiveTaskData& t) {
    w.Begin(t.version);
    TaskBase(w, t.taskVersion, t.name);
    w.U8(t.useFixedCost ? 1 : 0).F32(t.fixedCost);
    Event(w, 2, t.cost);
    Event(w, 2, t.precondition);
    Event(w, 2, t.operatorEvent);
    w.U8(t.useCompletionInterval ? 1 : 0);
    Event(w, 2, t.completionCheck);
    w.S32(t.completionInterval);
    if (t.version >= 2) w.U8(t.uninterruptible ? 1 : 0);
    w.End();
}

void WriteMethod(DataFileWriter& w, const MethodData& m) {
    w.Object(planner_id::kMethod).Begin(m.version);
    // The name sits in a block of its own whose version stays 1 whatever m.version is.
    w.Begin(1).Name(m.name).End();
    Event(w, 2, m.precondition);
    w.S32(static_cast<int32_t>(m.subtasks.size()));
    for (const ObjRef& r : m.subtasks) WriteObjRef(w, r);
    if (m.version >= 2) {
        w.U8(m.hasSubtaskParameters ? 1 : 0);
        // This count comes from the parameter list alone; nothing here compares it with the number
        // of subtasks.
        w.S32(static_cast<int32_t>(m.parameters.size()));
        for (float p : m.parameters) w.F32(p);
        w.U8(m.loops ? 1 : 0);
        Event(w, 2, m.loopExit);
    }
    w.End();
}

void WriteCompoundTask(DataFileWriter& w, const CompoundTaskData& t) {
    w.Begin(t.version);
    TaskBase(w, t.taskVersion, t.name);
    w.U8(t.takeFirstValidMethod ? 1 : 0);
    w.S32(static_cast<int32_t>(t.methods.size()));
    // An empty slot still counts: {A, nullopt} gives 2, A's record, then the no-object mark.
    for (const std::optional<MethodData>& m : t.methods) {
        if (m)
            WriteMethod(w, *m);
        else
            w.NoObject();
    }
    w.End();
}

std::vector<uint8_t> PrimitiveTaskFile(const PrimitiveTaskData& t) {
    DataFileWriter w;
    WritePrimitiveTask(w, t);
    return w.Finish();
}

std::vector<uint8_t> CompoundTaskFile(const CompoundTaskData& t) {
    DataFileWriter w;
    WriteCompoundTask(w, t);
    return w.Finish();
}

}  // namespace fixture
