// Shared mesh records: the video pool, shared owned objects and the arrays kept in
// the graphics processor's byte order.
#include "scene/eMeshShared.h"

#include "core/cBase.h"
#include "core/cReadBlock.h"
#include "platform/eVideo.h"

cMemPool* eGetVideoPool(cMemPool* pool) {
    void* value = nullptr;
    if (!pool || !pool->GetValue(eVideo::GetVideoPoolId(), &value)) return nullptr;
    return static_cast<cMemPool*>(value);
}

eSharedObject::~eSharedObject() { delete object; }

namespace {

template <typename T>
bool ReadRaw16(cReadBlock& block, cArray<T>& array) {
    int count = 0;
    if (!block.ReadCount(count, 2)) {
        array.RemoveAll();
        return false;
    }
    if (!array.SetSize(count, T(0))) {
        array.RemoveAll();
        block.MarkDamaged();
        return false;
    }
    if (count > 0) block.ReadRaw(count * 2, &array[0]);
    return !block.IsDamaged();
}

}  // namespace

bool eReadGXArray(cReadBlock& block, cArray<uint16_t>& array) { return ReadRaw16(block, array); }
bool eReadGXArray(cReadBlock& block, cArray<int16_t>& array) { return ReadRaw16(block, array); }
