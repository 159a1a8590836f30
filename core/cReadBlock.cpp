// Versioned blocks: framing with checked ends, owned object records, the basic
// big-endian readers, and the writing mirror.
#include "core/cReadBlock.h"

#include <cstring>

#include "core/cBase.h"
#include "core/cEndian.h"
#include "core/cGUID.h"

namespace {

// Frames nested, versioned blocks in a file, for reading and for writing. A reader registers
// itself as the file's current block, checks its stored end against the enclosing block, then
// serves field reads until its destructor steps past the end marker and restores the parent. Field
// reads and counts depend on one state, so once a block is damaged its later reads deliver
// nothing. Owned object records are a type id followed by one nested block, which is why an
// unusable record can be stepped over whole. Blocks must close in reverse order of opening.
inline unsigned long long Align4(unsigned long long x) { return (x + 3) & ~3ull; }

}  // namespace

// --- Reading -----------------------------------------------------------------------------

cReadBlock::cReadBlock(cFile& file, unsigned int, bool flag)
    : m_pFile(&file), m_bFlag(flag), m_pParent(file.m_pBlock) {
    // Registered before any early return, because the destructor restores the parent in every
    // case.
    file.m_pBlock = this;
    // Inside a damaged block nothing is read, not even a header.
    if (!file.IsOpen() || (m_pParent && m_pParent->IsDamaged())) return;

    // Positions are held in 64 bits so that aligning or adding to a stored end near 2^32 cannot
    // wrap to a small number and pass the checks.
    const unsigned long long start = Align4(file.GetCurrentPos());
    const unsigned long long limit = m_pParent ? m_pParent->m_nEnd : file.GetSize();
    const unsigned long long after = start + 12;
    unsigned char header[12] = {};
    bool framed = false;
    if (start <= limit) {
        file.SetCurrentPos(static_cast<unsigned int>(start));
        if (file.Read(header, 12) == 12) {
            framed = true;
            unsigned int end = cGetU32BE(header + 4);
            // The aligned end marker must fit as well. In a 32-byte file with a block at 0, the
            // fields start at 12 and the largest end accepted is 28, whose marker fills bytes 28
            // to 31.
            if (end >= after && Align4(end) + 4 <= limit) {
                m_nEnd = end;
                m_nVersion = cGetU32BE(header + 8);
                m_nRemaining = static_cast<unsigned int>(end - after);
                m_state = kIntact;
                return;
            }
        }
    }
    // The stored end would send readers backwards or out of what encloses the
    // block: go to the enclosing end, where the enclosing block's marker lies. A
    // frame that runs past the file's end, behind a whole start marker, means the
    // file was cut short; anything else is damage.
    if (start + 12 > file.GetSize()) {
        file.NoteFault(cFile::kFaultCutShort);
    } else {
        // If no header was read the buffer is still zero, so the marker test fails and the fault
        // is reported as damage.
        const unsigned long long end = cGetU32BE(header + 4);
        const bool marked = cGetU32BE(header) == kStartMarker;
        file.NoteFault(framed && marked && end >= after && Align4(end) + 4 > file.GetSize() ? cFile::kFaultCutShort
                                                                                            : cFile::kFaultDamaged);
    }
    // The state stays kFrameDamaged, so neither Skip nor the destructor moves the position from
    // here.
    m_nEnd = static_cast<unsigned int>(limit);
    file.SetCurrentPos(m_nEnd);
    // Only the direct parent is marked. Its own end was checked, so it closes there and the blocks
    // around it read on.
    if (m_pParent) m_pParent->MarkDamaged();
}

cReadBlock::~cReadBlock() {
    m_pFile->m_pBlock = m_pParent;
    if (!m_pFile->IsOpen() || m_state == kFrameDamaged) return;
    // A reader that gave up may have stopped anywhere among the fields, so the position is first
    // brought to the checked end.
    if (m_state == kDamaged) m_pFile->SetCurrentPos(m_nEnd);
    m_pFile->SetCurrentPos(static_cast<unsigned int>(Align4(m_pFile->GetCurrentPos())));
    unsigned char marker[4];
    m_pFile->Read(marker, 4);
}

void cReadBlock::Skip() {
    // A block opened inside a damaged one has an end of 0, and seeking there would throw the
    // reader back to the start of the file.
    if (m_state != kFrameDamaged) m_pFile->SetCurrentPos(m_nEnd);
}

void cReadBlock::MarkDamaged() {
    // Acts once, on an intact block. A frame-damaged block must keep its state, since kDamaged
    // would make the destructor seek to an end that cannot be relied on.
    if (m_state != kIntact) return;
    m_state = kDamaged;
    m_pFile->NoteFault(cFile::kFaultDamaged);
}

unsigned int cReadBlock::GetBytesLeft() const {
    if (m_state != kIntact) return 0;
    unsigned int pos = m_pFile->GetCurrentPos();
    // A position already past the end gives 0 instead of a wrapped, huge difference.
    return pos < m_nEnd ? m_nEnd - pos : 0;
}

unsigned int cReadBlock::ReadBytes(void* dst, unsigned int count) {
    if (m_state != kIntact || !count) return 0;
    return m_pFile->Read(dst, count);
}

bool cReadBlock::ReadWord(unsigned int& value) {
    // Read into a local first, so a short read leaves the caller's value as it was.
    unsigned char b[4];
    if (ReadBytes(b, 4) != 4) return false;
    value = cGetU32BE(b);
    return true;
}

void cReadBlock::ReadRaw(int count, void* dst) {
    if (count > 0) ReadBytes(dst, static_cast<unsigned int>(count));
}

void cReadBlock::Read(unsigned int& value) { ReadWord(value); }

void cReadBlock::Read(int& value) {
    unsigned int v;
    if (ReadWord(v)) value = static_cast<int>(v);
}

void cReadBlock::Read(unsigned short& value) {
    unsigned char b[2];
    if (ReadBytes(b, 2) == 2) value = cGetU16BE(b);
}

void cReadBlock::Read(short& value) {
    unsigned char b[2];
    if (ReadBytes(b, 2) == 2) value = static_cast<short>(cGetU16BE(b));
}

void cReadBlock::Read(cGUID& value) {
    unsigned char b[8];
    if (ReadBytes(b, 8) != 8) return;
    value.a = cGetU32BE(b);
    value.b = cGetU32BE(b + 4);
}

void cReadBlock::Read(bool& value) {
    // Goes through a byte because a bool object may not hold a stored value such as 2.
    unsigned char b;
    if (ReadBytes(&b, 1) == 1) value = b != 0;
}

void cReadBlock::Read(char& value) {
    unsigned char b;
    if (ReadBytes(&b, 1) == 1) value = static_cast<char>(b);
}

void cReadBlock::Read(unsigned char& value) {
    unsigned char b;
    if (ReadBytes(&b, 1) == 1) value = b;
}

void cReadBlock::Read(wchar_t& value) {
    unsigned char b[2];
    if (ReadBytes(b, 2) == 2) value = static_cast<wchar_t>(cGetU16BE(b));
}

void cReadBlock::Read(float& value) {
    unsigned char b[4];
    if (ReadBytes(b, 4) != 4) return;
    const unsigned int bits = cGetU32BE(b);
    memcpy(&value, &bits, sizeof value);
}

// --- Runs ------------------------------------------------------------------------------------

void cReadBlock::ReadRun(int count, unsigned int size, void* dst, cStoreFn store) {
    unsigned char buffer[256];
    // A value larger than the buffer would make perChunk 0, and the loop below would never
    // advance.
    if (size == 0 || size > sizeof buffer) return;
    // Whole values per chunk: 64 for 4-byte values, 128 for 2-byte ones.
    const int perChunk = static_cast<int>(sizeof buffer / size);
    for (int done = 0; done < count;) {
        const int want = count - done < perChunk ? count - done : perChunk;
        const unsigned int got = ReadBytes(buffer, static_cast<unsigned int>(want) * size);
        // Drops a value that was cut off: if 10 words are wanted and 18 bytes arrive, 4 are stored
        // and the run ends.
        const int whole = static_cast<int>(got / size);
        for (int i = 0; i < whole; ++i) store(buffer + i * size, dst, done + i);
        // Short: the file (or the block) has nothing more to give.
        if (whole < want) return;
        done += want;
    }
}

namespace {

// Converts value by value, since T may be wider than the two stored bytes, as wchar_t is on the
// host.
template <typename T>
void StoreHalf(const unsigned char* src, void* dst, int i) {
    static_cast<T*>(dst)[i] = static_cast<T>(cGetU16BE(src));
}
template <typename T>
void StoreWord(const unsigned char* src, void* dst, int i) {
    static_cast<T*>(dst)[i] = static_cast<T>(cGetU32BE(src));
}
void StoreFloat(const unsigned char* src, void* dst, int i) {
    const unsigned int bits = cGetU32BE(src);
    memcpy(static_cast<float*>(dst) + i, &bits, sizeof bits);
}
void StoreBool(const unsigned char* src, void* dst, int i) { static_cast<bool*>(dst)[i] = *src != 0; }

}  // namespace

// Single bytes have no order to convert, so these two runs go straight into the destination.
void cReadBlock::Read(int count, char* values) { ReadRaw(count, values); }
void cReadBlock::Read(int count, unsigned char* values) { ReadRaw(count, values); }
void cReadBlock::Read(int count, short* values) { ReadRun(count, 2, values, StoreHalf<short>); }
void cReadBlock::Read(int count, unsigned short* values) { ReadRun(count, 2, values, StoreHalf<unsigned short>); }
void cReadBlock::Read(int count, wchar_t* values) { ReadRun(count, 2, values, StoreHalf<wchar_t>); }
void cReadBlock::Read(int count, int* values) { ReadRun(count, 4, values, StoreWord<int>); }
void cReadBlock::Read(int count, unsigned int* values) { ReadRun(count, 4, values, StoreWord<unsigned int>); }
void cReadBlock::Read(int count, float* values) { ReadRun(count, 4, values, StoreFloat); }
void cReadBlock::Read(int count, bool* values) { ReadRun(count, 1, values, StoreBool); }

void cReadBlock::SkipBytes(unsigned int count) {
    if (m_state != kIntact || !count) return;
    // Summed in 64 bits: from position 100, a count of 0xFFFFFFF0 would otherwise wrap round to
    // 84.
    unsigned long long to = static_cast<unsigned long long>(m_pFile->GetCurrentPos()) + count;
    // Past the file's end there is nothing to land on.
    if (to > m_pFile->GetSize()) to = m_pFile->GetSize();
    m_pFile->SetCurrentPos(static_cast<unsigned int>(to));
}

bool cReadBlock::AcceptCount(int count, unsigned int bytesEach) {
    if (m_state != kIntact) return false;
    // With 100 bytes left and 12 bytes each, 8 elements pass (96) and 9 damage the block (108).
    // Passing this test before sizing an array keeps a bad count from asking for more elements
    // than the block can hold.
    if (count < 0 || count > kMaxCount ||
        static_cast<unsigned long long>(count) * bytesEach > GetBytesLeft()) {
        MarkDamaged();
        return false;
    }
    return true;
}

bool cReadBlock::ReadCount(int& count, unsigned int bytesEach) {
    unsigned int v;
    if (!ReadWord(v)) {
        MarkDamaged();
        return false;
    }
    // A stored word of 2^31 or more turns negative here and is refused; count is written only
    // after the test passes.
    if (!AcceptCount(static_cast<int>(v), bytesEach)) return false;
    count = static_cast<int>(v);
    return true;
}

// --- Owned object records ---------------------------------------------------------------------

void cReadBlock::SkipOneBlock() {
    // The nested block's destructor consumes the end marker, leaving the position at the next
    // record. If its frame is bad, its constructor damages this block.
    cReadBlock skipped(*m_pFile, 0);
    skipped.Skip();
}

bool cReadBlock::CreateBase(cMemPool* pool, cBase* owner, cBase*& object, const cType* expected) {
    unsigned int id;
    if (!ReadWord(id)) return false;
    if (id == kNoObject) {
        delete object;
        object = nullptr;
        return false;
    }
    const cType* type = cType::GetTypeFromId(id);
    if (!type || type->IsAbstract() || (expected && !type->IsDerivedFrom(expected))) {
        // A record always holds exactly one block, whatever its type.
        SkipOneBlock();
        delete object;
        object = nullptr;
        return false;
    }
    // The exact type is required, not a derived one. The object is kept, so pointers to it stay
    // valid while its fields are read again.
    if (object && object->GetType() == type) return true;
    delete object;
    object = type->New(pool, owner);
    if (!object) {
        // The record's block is still in the file, so it is consumed even though nothing can read
        // it.
        SkipOneBlock();
        return false;
    }
    return true;
}

void cReadBlock::ReadBase(cMemPool* pool, cBase* owner, cBase*& object, const cType* expected) {
    if (!CreateBase(pool, owner, object, expected)) return;
    // The previous type is put back afterwards because objects may own others, and their reads
    // nest.
    const cType* outer = m_pFile->SetReadingType(object->GetType());
    object->Read(*m_pFile, pool);
    m_pFile->SetReadingType(outer);
}

void cReadBlock::SkipBase() {
    unsigned int id;
    // An empty record is the id alone, with no block after it to step over.
    if (ReadWord(id) && id != kNoObject) SkipOneBlock();
}

// --- Writing -----------------------------------------------------------------------------------

namespace {

void WriteWord(cFile& file, unsigned int v) {
    unsigned char b[4];
    cFile::s_bSwapEndianess ? cPutU32LE(b, v) : cPutU32BE(b, v);
    file.Write(b, 4);
}

void WriteHalf(cFile& file, unsigned short v) {
    unsigned char b[2];
    // Swapping and then writing big-endian gives little-endian bytes: 0x1234 becomes 0x3412 and is
    // stored as 34 12.
    cPutU16BE(b, cFile::s_bSwapEndianess ? cSwapEndianess(v) : v);
    file.Write(b, 2);
}

void Pad4(cFile& file) {
    static const unsigned char zeros[4] = {};
    unsigned int pos = file.GetCurrentPos();
    // Writes 0 to 3 zeros: 3 at position 13, none at 12.
    file.Write(zeros, static_cast<unsigned int>(Align4(pos) - pos));
}

}  // namespace

cWriteBlock::cWriteBlock(cFile& file, unsigned int version) : m_pFile(&file) {
    Pad4(file);
    // Taken after padding, so it is the position of the end word just behind the start marker. A
    // block begun at 13 starts at 16 and has its end word at 20.
    m_nEndFieldPos = file.GetCurrentPos() + 4;
    WriteWord(file, cReadBlock::kStartMarker);
    WriteWord(file, 0);
    WriteWord(file, version);
}

void cWriteBlock::End() {
    if (m_bEnded) return;
    // Set so that the destructor does not write a second end marker after an explicit End.
    m_bEnded = true;
    cFile& file = *m_pFile;
    Pad4(file);
    // Taken after padding, so the stored end is the marker's own position. A block at 16 with one
    // int has its field at 28 and its end at 32.
    unsigned int end = file.GetCurrentPos();
    // Only a file being written can seek back; without one the position still
    // advances as the layout says.
    if (file.IsWriting()) {
        file.SetCurrentPos(m_nEndFieldPos);
        WriteWord(file, end);
        // Back to the end, or the marker would overwrite the version word.
        file.SetCurrentPos(end);
    }
    WriteWord(file, cReadBlock::kEndMarker);
}

void cWriteBlock::Write(short value) { WriteHalf(*m_pFile, static_cast<unsigned short>(value)); }
void cWriteBlock::Write(unsigned short value) { WriteHalf(*m_pFile, value); }
void cWriteBlock::Write(int value) { WriteWord(*m_pFile, static_cast<unsigned int>(value)); }
void cWriteBlock::Write(unsigned int value) { WriteWord(*m_pFile, value); }

void cWriteBlock::Write(const cGUID& value) {
    WriteWord(*m_pFile, value.a);
    WriteWord(*m_pFile, value.b);
}

void cWriteBlock::WriteRaw(int count, const void* src) {
    if (count > 0) m_pFile->Write(src, static_cast<unsigned int>(count));
}
