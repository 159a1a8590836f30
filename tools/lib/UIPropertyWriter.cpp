// Interface property, initializer and subscriber records.
#include "tools/lib/UIPropertyWriter.h"

namespace fixture {

namespace {

void WriteEntryRecord(DataFileWriter& w, const EntryRef& e) {
    WriteObjRef(w, e.enumeration);
    w.U32(e.sub);
}

// The kind's block with the base block (version 1, the name) inside.
void PropertyHead(DataFileWriter& w, uint32_t type, uint32_t version, const EntryRef& name) {
    // This block is still open on return: the caller adds the kind's own fields and must then call
    // End once. Only the base block below is closed here.
    w.Object(type).Begin(version);
    w.Begin(1);
    WriteEntryRecord(w, name);
    w.End();
}

// Turns a plain entry into a selector with primary code 1, leaving the selector's other fields at
// their defaults.
EntrySel FixedEntry(const EntryRef& e) {
    EntrySel s;
    s.primary = 1;
    s.enumeration = e.enumeration;
    s.sub = e.sub;
    return s;
}

}  // namespace

// The template goes before the widget's sub id, the reverse of the parameter order. The arguments
// are captured by value, so the node does not depend on the caller's entry.
Node PropWidget(const EntryRef& name, int32_t keyType, uint32_t widgetSub, ObjRef widgetTemplate, uint32_t version) {
    return [=](DataFileWriter& w) {
        PropertyHead(w, prop_id::kWidget, version, name);
        w.S32(keyType);
        WriteObjRef(w, widgetTemplate);
        w.U32(widgetSub);
        w.End();
    };
}

Node PropPassThrough(const EntryRef& name, int32_t valueKind, int32_t keyType, const EntryRef& inner,
                     uint32_t templateWidgetSub, uint32_t version) {
    return [=](DataFileWriter& w) {
        PropertyHead(w, prop_id::kPassThrough, version, name);
        w.S32(valueKind).S32(keyType);
        WriteEntryRecord(w, inner);
        // An empty reference holds the template's place, so only the sub id that follows can be
        // chosen by the caller.
        WriteObjRef(w, ObjRef{});
        w.U32(templateWidgetSub);
        w.End();
    };
}

// Has the same layout as PropRelationship, one entry after the head; the type id is what tells the
// two apart.
Node PropVariable(const EntryRef& name, const EntryRef& variable, uint32_t version) {
    return [=](DataFileWriter& w) {
        PropertyHead(w, prop_id::kVariable, version, name);
        WriteEntryRecord(w, variable);
        w.End();
    };
}

Node PropRelationship(const EntryRef& name, const EntryRef& relationship, uint32_t version) {
    return [=](DataFileWriter& w) {
        PropertyHead(w, prop_id::kRelationship, version, name);
        WriteEntryRecord(w, relationship);
        w.End();
    };
}

Node PropString(int widgetPrimary, int widgetSecondary, const EntryRef& property, ObjRef widgetTemplate,
                uint32_t widgetSub, uint32_t version) {
    return [=](DataFileWriter& w) {
        // The adapters do not use PropertyHead because they carry no name entry, so this block is
        // opened and closed here.
        w.Object(prop_id::kString).Begin(version);
        // Two empty version 1 blocks, one inside the other, stand before the fields; each still
        // needs its own End.
        w.Begin(1).Begin(1).End().End();
        WriteDesiredWidget(w, widgetPrimary, widgetSecondary, widgetTemplate, widgetSub);
        WriteEntrySel(w, FixedEntry(property));
        w.End();
    };
}

Node PropObjectRelationship(int widgetPrimary, int widgetSecondary, const EntryRef& property, ObjRef widgetTemplate,
                            uint32_t widgetSub, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(prop_id::kObjectRelationship).Begin(version);
        // Unlike PropString, the base here is a single version 2 block holding a default entry
        // selector. It closes before the widget selector, which belongs to the outer block.
        w.Begin(2);
        WriteEntrySel(w, EntrySel{});
        w.End();
        WriteDesiredWidget(w, widgetPrimary, widgetSecondary, widgetTemplate, widgetSub);
        WriteEntrySel(w, FixedEntry(property));
        w.End();
    };
}

// The three initializers differ only in type id and in how the value after the name is written: a
// float here, an object reference or a string in the next two.
Node InitFloat(const EntryRef& name, float value, uint32_t version) {
    return [=](DataFileWriter& w) {
        PropertyHead(w, prop_id::kInitFloat, version, name);
        w.F32(value);
        w.End();
    };
}

Node InitHandle(const EntryRef& name, ObjRef value, uint32_t version) {
    return [=](DataFileWriter& w) {
        PropertyHead(w, prop_id::kInitHandle, version, name);
        WriteObjRef(w, value);
        w.End();
    };
}

Node InitString(const EntryRef& name, const StringRef& value, uint32_t version) {
    return [=](DataFileWriter& w) {
        PropertyHead(w, prop_id::kInitString, version, name);
        WriteStringRef(w, value);
        w.End();
    };
}

Node GenericSubscriber(int32_t capacity, uint32_t version) {
    return [=](DataFileWriter& w) {
        w.Object(prop_id::kGenericSubscriber).Begin(version);
        // The base block is empty but still has to be written, as the capacity comes after it in
        // the outer block.
        w.Begin(1).End();
        w.S32(capacity);
        w.End();
    };
}

}  // namespace fixture
