// Stream forms of references: handles travel as their object's key, keys and the
// two GUID words as 32-bit unsigned fields in short form.
#include "core/cGUID.h"
#include "core/cHandle.h"
#include "core/cManager.h"
#include "core/cObject.h"
#include "core/cStream.h"

void cGUID::Write(cOutStream& out) const {
    out.Write(static_cast<unsigned int>(a), 32, true);
    out.Write(static_cast<unsigned int>(b), 32, true);
}

void cGUID::Read(cInStream& in) {
    unsigned int hi = 0;
    unsigned int lo = 0;
    in.Read(hi, 32, true);
    in.Read(lo, 32, true);
    a = hi;
    b = lo;
}

void cHandle::Write(cOutStream& out) const { out.Write(cObjectKey(Get()).GetValue(), 32, true); }

void cHandle::Read(cInStream& in) {
    unsigned int key = 0;
    in.Read(key, 32, true);
    cObject* object = key ? cManager::Find(cObjectKey(key)) : nullptr;
    // Only loaded objects count: the sender means the data, not a placeholder.
    if (object && object->IsLoaded()) {
        m_nHandle = object->GetHandle().GetValue();
        return;
    }
    m_nHandle = 0;
    if (key) in.SetUnresolvedReference(true);
}

void cHandle::ReadOfType(cInStream& in, const cType* expected) {
    Read(in);
    if (m_nHandle && !ResolvesTo(expected)) {
        m_nHandle = 0;
        in.SetUnresolvedReference(true);
    }
}

void cOutStream::Write(const cHandle& handle) { handle.Write(*this); }
void cOutStream::Write(const cObjectKey& key) { Write(key.GetValue(), 32, true); }
void cOutStream::Write(const cGUID& guid) { guid.Write(*this); }

void cInStream::Read(cHandle& handle) { handle.Read(*this); }

void cInStream::Read(cObjectKey& key) {
    unsigned int value = 0;
    Read(value, 32, true);
    key = cObjectKey(value);
}

void cInStream::Read(cGUID& guid) { guid.Read(*this); }
