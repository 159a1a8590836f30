// Data files: opening by the frame's magic word and platform id, the trailer on
// close, and the (inert here) write path.
#include "core/cFile.h"

#include <cstdio>

#include "core/cEndian.h"
#include "core/cType.h"

cStr cFile::s_dataDir;
cStr cFile::s_dataCacheDir;
int cFile::s_nTargetPlatformId = cGetCurrentPlatform();
bool cFile::s_bSwapEndianess = false;
bool cFile::s_bWritePackLocalized = false;
cFile::cPackedWritesState cFile::s_packedWritesState(false, 0);

cFile::cFile() {}

cFile::~cFile() { Close(true); }

// Position and size can only be taken while the handle is open, so a fault noted after the close,
// as every fault in Open is, carries 0 for both. Call this before closing when the place matters.
// Later faults are dropped, because they tend to follow from the first.
void cFile::NoteFault(eFault fault) {
    if (m_fault != kFaultNone) return;
    m_fault = fault;
    m_nFaultPos = IsOpen() ? GetCurrentPos() : 0;
    m_nFaultSize = IsOpen() ? GetSize() : 0;
    m_pFaultType = m_pReadingType;
}

void cFile::DescribeFault(char* out, unsigned int size) const {
    if (!out || size == 0) return;
    // The type is null when the file was not being read for an object; the message then says
    // "data" instead.
    const char* type = m_pFaultType ? m_pFaultType->GetName() : "data";
    switch (m_fault) {
    case kFaultNone: out[0] = '\0'; break;
    case kFaultMissing: snprintf(out, size, "missing"); break;
    case kFaultNotData: snprintf(out, size, "not a data file of this console"); break;
    case kFaultCutShort:
        snprintf(out, size, "cut short: a block of %s runs past the end (%u bytes)", type, m_nFaultSize);
        break;
    case kFaultDamaged:
        snprintf(out, size, "damaged: a block of %s does not hold together (byte %u of %u)", type, m_nFaultPos,
                 m_nFaultSize);
        break;
    }
}

bool cFile::Open(const char* path) {
    if (IsOpen()) Close(false);
    m_path.Set("%s", path ? path : "");
    // Close leaves the fault in place so that it can still be reported after the file is gone; it
    // is cleared here, before the next file can note its own.
    m_fault = kFaultNone;
    m_nFaultPos = 0;
    m_nFaultSize = 0;
    m_pFaultType = nullptr;
    if (!path || !cFileHandle::Open(path, kDoubleBuffered)) {
        NoteFault(kFaultMissing);
        return false;
    }

    // A file too short for the platform id reads as a mismatch.
    unsigned char frame[8] = {};
    // The base Read cuts at the end of the file, so a 6-byte file passes the size test but
    // delivers 6 bytes instead of 8 and is refused.
    if (GetSize() < 4 || cFileHandle::Read(frame, 8) != 8) {
        cFileHandle::Close();
        NoteFault(kFaultNotData);
        return false;
    }
    unsigned int magic = cGetU32BE(frame);
    unsigned int platform = cGetU32BE(frame + 4);
    if ((magic != kMagic && magic != kPackedMagic) || platform != static_cast<unsigned int>(cGetCurrentPlatform())) {
        // The base Close is enough here: m_nFileFlags is still 0 and no trailer is due.
        cFileHandle::Close();
        NoteFault(kFaultNotData);
        return false;
    }
    m_nFileFlags = kOpenedForReading | (magic == kPackedMagic ? kPacked : 0u);
    return true;
}

bool cFile::Create(const char* path) {
    if (IsOpen()) Close(false);
    m_path.Set("%s", path ? path : "");
    unsigned int flags = kCompressOnClose | (s_bSwapEndianess ? kSwapOnCompress : 0u);
    if (!path || !cFileHandle::Create(path, flags)) return false;

    const bool packed = s_packedWritesState.packed;
    unsigned char frame[8];
    auto put = [](unsigned char* at, unsigned int v) { s_bSwapEndianess ? cPutU32LE(at, v) : cPutU32BE(at, v); };
    put(frame, packed ? kPackedMagic : kMagic);
    put(frame + 4, static_cast<unsigned int>(s_nTargetPlatformId));
    Write(frame, 8);
    m_nFileFlags = (packed ? kPacked : 0u) | (s_bWritePackLocalized ? kPackLocalized : 0u);
    m_nPackedWritesValue = s_packedWritesState.value;
    return true;
}

// The trailer is taken from the current position and its value is not checked, so the step only
// consumes it. At the end of the file the read delivers nothing and the close goes on.
void cFile::Close(bool readTrailer) {
    if (!IsOpen()) return;
    if (m_nFileFlags & kOpenedForReading) {
        if (readTrailer) {
            unsigned char trailer[4];
            cFileHandle::Read(trailer, 4);
        }
    } else if (IsWriting()) {
        SetCurrentPos(GetCurrentPos() + 4);
    }
    cFileHandle::Close();
    m_nFileFlags = 0;
}

// The search is linear and entries keep the order in which they were added, so an index stays
// valid until SetDependencyList starts the count again.
bool cFile::AddDependency(const cObject* object) {
    if (!m_pDependencies) return false;
    for (int i = 0; i < m_nDependencies; ++i)
        if (m_pDependencies[i] == object) return false;
    if (m_nDependencies >= m_nDependencyCapacity) return false;
    m_pDependencies[m_nDependencies++] = object;
    return true;
}

// The array remains the caller's: it is neither copied nor freed here, so it must live as long as
// the file uses it. A null list or a negative capacity gives capacity 0.
void cFile::SetDependencyList(const cObject** list, int capacity) {
    m_pDependencies = list;
    m_nDependencyCapacity = list && capacity > 0 ? capacity : 0;
    m_nDependencies = 0;
}

void cFile::SetDataDirectory(const char* path) { s_dataDir.Set("%s", path ? path : ""); }
