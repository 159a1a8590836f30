// Writers of the console, log, trigger, timer, point and data-curve nodes.
#include "tools/lib/SystemNodeWriter.h"

namespace fixture {

// Builds script nodes as closures that hold copies of their arguments and write only when run, so
// a node can outlive what it was made from. Each one writes its object number, opens a versioned
// block, writes the base block of its kind, then its own fields, and closes the block. The fields
// carry no tags, so their order and the version checks alone settle the layout.
Node ConsoleOp(const ConsoleOpData& d) {
    return [=](DataFileWriter& w) {
        w.Object(system_id::kDoConsoleOp).Begin(d.version);
        ActionBase(w);
        w.S32(d.operation);
        if (d.version >= 2) Param(w, d.parameter1);
        // Version 4 takes neither branch: after parameter 1 its block closes at once. Versions 5
        // and 6 add the text fields, and 7 adds the user index after them.
        if (d.version == 3) {
            // A tail of 3 writes A5, A6, A7; zero or a negative tail writes nothing.
            for (int i = 0; i < d.tail; ++i) w.U8(static_cast<uint8_t>(0xA5 + i));
        } else if (d.version >= 5) {
            w.S32(d.textParameter);
            Param(w, d.parameter2);
            Record(w, d.text1);
            Record(w, d.text2);
        }
        if (d.version >= 7) Param(w, d.userIndex);
        w.End();
    };
}

Node LogFileOp(int operation, const Node& fileName, const Node& text, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(system_id::kDoLogFileOp).Begin(version);
        ActionBase(w);
        w.S32(operation);
        if (version >= 2) {
            Record(w, fileName);
        } else {
            // In version 1 the fileName argument is ignored and these fixed words take its place.
            w.Reference(0, 0, 0);
            w.U32(0x10C0u);
        }
        Record(w, text);
        w.End();
    };
}

Node Log(int kind, const std::string& format, const Nodes& arguments, const Node& text, uint32_t version,
         bool terminated) {
    return [=](DataFileWriter& w) {
        w.Object(system_id::kDoLog).Begin(version);
        ActionBase(w);
        // The length counts the zero when it is stored: "ab" gives 3 with it and 2 without.
        // Reading one byte past size() is valid because c_str() ends in a zero.
        const size_t n = format.size() + (terminated ? 1 : 0);
        w.S32(static_cast<int32_t>(n)).Raw(format.c_str(), n);
        w.S32(kind);
        w.S32(static_cast<int32_t>(arguments.size()));
        for (const Node& a : arguments) Record(w, a);
        if (version >= 2) Record(w, text);
        w.End();
    };
}

Node TriggerActivate(int primary, ObjRef named, bool activate, unsigned int mask, int mode, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(system_id::kDoTriggerActivate).Begin(version);
        ActionBase(w);
        WriteDesired(w, 2, primary, named);
        w.U8(activate ? 1 : 0);
        // Version 1 ends after the activate byte, so mask and mode are dropped there.
        if (version >= 2) w.U32(mask).S32(mode);
        w.End();
    };
}

Node TimerActivate(int primary, ObjRef named, bool start, bool reset) {
    return [=](DataFileWriter& w) {
        w.Object(system_id::kDoTimerActivate).Begin(1);
        ActionBase(w);
        WriteDesired(w, 2, primary, named);
        w.U8(start ? 1 : 0).U8(reset ? 1 : 0);
        w.End();
    };
}

Node TriggerVariable(int primary, ObjRef named, int variable) {
    return [=](DataFileWriter& w) {
        w.Object(system_id::kValTriggerVariable).Begin(1);
        LValueBase(w);
        WriteDesired(w, 2, primary, named);
        w.S32(variable);
        w.End();
    };
}

Node PointValue(int source, int component, int primary, ObjRef named) {
    return [=](DataFileWriter& w) {
        w.Object(system_id::kValPointValue).Begin(1);
        ValueBase(w);
        w.S32(source).S32(component);
        WriteDesired(w, 1, primary, named);
        w.End();
    };
}

Node EvaluateGraph(int primary, ObjRef named, const Node& x) {
    return [=](DataFileWriter& w) {
        w.Object(system_id::kValEvaluateGraph).Begin(1);
        ValueBase(w);
        WriteDesired(w, 1, primary, named);
        Param(w, x);
        w.End();
    };
}

}  // namespace fixture
