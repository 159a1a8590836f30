// Writes interface properties, their initializers, the generic subscriber and the
// two script adapters over properties, as owned records (type id, then blocks).
#pragma once
#include <cstdint>

#include "tools/lib/ScriptWriter.h"

namespace fixture {

namespace prop_id {
constexpr uint32_t kWidget = 2762228238u;
constexpr uint32_t kPassThrough = 2762228239u;
constexpr uint32_t kVariable = 4225795729u;
constexpr uint32_t kRelationship = 2889147609u;
constexpr uint32_t kString = 600657255u;
constexpr uint32_t kObjectRelationship = 1439960444u;
constexpr uint32_t kInitFloat = 2907220148u;
constexpr uint32_t kInitHandle = 1110233169u;
constexpr uint32_t kInitString = 100469770u;
constexpr uint32_t kGenericSubscriber = 515;
}  // namespace prop_id

// `version` is the kind's own block; the base block inside is always version 1.
Node PropWidget(const EntryRef& name, int32_t keyType, uint32_t widgetSub, ObjRef widgetTemplate = {},
                uint32_t version = 1);
Node PropPassThrough(const EntryRef& name, int32_t valueKind, int32_t keyType, const EntryRef& inner,
                     uint32_t templateWidgetSub, uint32_t version = 1);
Node PropVariable(const EntryRef& name, const EntryRef& variable, uint32_t version = 1);
Node PropRelationship(const EntryRef& name, const EntryRef& relationship, uint32_t version = 1);

// The adapters: a widget selector (primary, secondary, named widget) and a fixed
// property entry.
Node PropString(int widgetPrimary, int widgetSecondary, const EntryRef& property, ObjRef widgetTemplate = {},
                uint32_t widgetSub = 0, uint32_t version = 1);
Node PropObjectRelationship(int widgetPrimary, int widgetSecondary, const EntryRef& property,
                            ObjRef widgetTemplate = {}, uint32_t widgetSub = 0, uint32_t version = 1);

Node InitFloat(const EntryRef& name, float value, uint32_t version = 1);
Node InitHandle(const EntryRef& name, ObjRef value, uint32_t version = 1);
Node InitString(const EntryRef& name, const StringRef& value, uint32_t version = 1);

Node GenericSubscriber(int32_t capacity, uint32_t version = 2);

}  // namespace fixture
