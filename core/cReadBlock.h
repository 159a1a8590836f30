// Versioned blocks inside a data file: the reader that frames one block and reads
// owned object records, and its writing mirror.
#pragma once
#include <cstdint>
#include <type_traits>

#include "core/cFile.h"

class cBase;
class cGUID;
class cMemPool;
class cType;
template <typename T>
class cArray;
template <typename T>
struct cBlockForm;

// One block being read: start marker, absolute end (the position of the end
// marker), version, fields, end marker, every block starting on a multiple of 4.
// Lives on the reader's stack for exactly the extent of its block.
//
// The end comes from the file, so it is checked: an end below the position after
// the version word, or one whose marker would not fit before the enclosing block's
// end (the file's end for an outermost block), makes the block damaged. A damaged
// block reads nothing, reports kDamagedVersion, which lies outside every reader's
// window, and leaves the position at the enclosing block's end; the enclosing block
// is then damaged too, but its own end was checked, so it closes after its marker.
class cReadBlock {
public:
    static constexpr unsigned int kStartMarker = 0xBBBBBBBBu;
    static constexpr unsigned int kEndMarker = 0xBEBEBEBEu;
    // The type id of an owned record that holds no object.
    static constexpr unsigned int kNoObject = 0xFFFFFFFFu;
    static constexpr unsigned int kDamagedVersion = 0x7FFFFFFFu;
    // Counts read from data stay below 2^30.
    static constexpr int kMaxCount = (1 << 30) - 1;

    // Opens the block at the current position (moved up to a multiple of 4). The
    // version argument is not used: the reader checks GetVersion() itself.
    cReadBlock(cFile& file, unsigned int version = 0, bool = false);
    // Consumes the end marker at the current position moved up to a multiple of 4;
    // it does not seek, so a reader that leaves fields unread calls Skip() first.
    ~cReadBlock();
    cReadBlock(const cReadBlock&) = delete;
    cReadBlock& operator=(const cReadBlock&) = delete;

    // To the end marker, for the destructor to consume.
    void Skip();

    // Reads an owned record's type id and makes `object` an instance of exactly that
    // type, without reading its block: an existing object of that type stays, any
    // other is deleted; no object (0xFFFFFFFF) leaves null; an unregistered or
    // abstract id, or one that is not `expected` or derived from it, consumes the
    // record's block and leaves null. True when a block follows for `object` to read.
    // When not even the type id can be read (a damaged block, the file's end),
    // `object` is left as it was.
    bool CreateBase(cMemPool* pool, cBase* owner, cBase*& object, const cType* expected = nullptr);
    // CreateBase, then the object's own Read; Read's result is not reported.
    void ReadBase(cMemPool* pool, cBase* owner, cBase*& object, const cType* expected = nullptr);
    // The typed form: only records of T or its subclasses are taken.
    template <typename T>
    void ReadBase(cMemPool* pool, cBase* owner, T*& object) {
        cBase* base = object;
        ReadBase(pool, owner, base, T::Type());
        object = static_cast<T*>(base);
    }
    // Steps over one owned record.
    void SkipBase();

    // Reading at the current position, big-endian. A damaged block delivers nothing,
    // and bytes past the file's end are not delivered: the destination keeps what it
    // held.
    void ReadRaw(int count, void* dst);
    void Read(int& value);
    void Read(unsigned int& value);
    void Read(short& value);
    void Read(unsigned short& value);
    void Read(cGUID& value);
    // One byte; any value but 0 is true.
    void Read(bool& value);
    void Read(char& value);
    void Read(unsigned char& value);
    // A 16-bit character (wider on the host, the value is the same).
    void Read(wchar_t& value);
    void Read(float& value);

    // Runs of `count` values in a row; nothing for a count of 0 or less. Only whole
    // values are stored: a run cut off by the file's end leaves the rest as it was.
    void Read(int count, char* values);
    void Read(int count, unsigned char* values);
    void Read(int count, short* values);
    void Read(int count, unsigned short* values);
    void Read(int count, wchar_t* values);
    void Read(int count, int* values);
    void Read(int count, unsigned int* values);
    void Read(int count, float* values);
    // Byte by byte, each normalised as above.
    void Read(int count, bool* values);

    // An s32 stored into the enumeration as it is; the reading class checks the range.
    template <typename E>
    void ReadEnum(E& value) {
        static_assert(std::is_enum_v<E>, "ReadEnum reads enumerations");
        int v = static_cast<int>(value);
        Read(v);
        value = static_cast<E>(static_cast<std::underlying_type_t<E>>(v));
    }

    // Values whose stored form lives with their type. The general forms, in
    // core/cBlockReaders.h, read embedded objects (their own Read with the pool that
    // holds them), runs one value after another and dynamic arrays (an s32 count,
    // the array sized to it, then the elements); the math records and colours are
    // specialised in math/mBlockForms.h, the references in core/cBlockReaders.h.
    template <typename T>
    void Read(T& value);
    template <typename T>
    void Read(int count, T* values);
    template <typename T>
    void Read(cArray<T>& array);

    // Moves the position on without reading.
    void SkipBytes(unsigned int count);

    // Reads an s32 count of elements of at least `bytesEach` bytes. A negative
    // count, one of 2^30 or more, or one whose elements cannot fit in what is left
    // of the block damages the block and answers false.
    bool ReadCount(int& count, unsigned int bytesEach);
    // The same test for a count read otherwise.
    bool AcceptCount(int count, unsigned int bytesEach);
    // For readers that find the contents unusable: nothing more is read from the
    // block, and it closes after its end marker.
    void MarkDamaged();

    bool IsDamaged() const { return m_state != kIntact; }
    unsigned int GetVersion() const { return m_nVersion; }
    unsigned int GetEnd() const { return m_nEnd; }
    unsigned int GetRemaining() const { return m_nRemaining; }
    // Bytes from the current position to the end marker; 0 for a damaged block.
    unsigned int GetBytesLeft() const;
    cFile* GetFile() const { return m_pFile; }

private:
    // The stored forms of array elements read whole runs through ReadRun.
    template <typename T>
    friend struct cBlockForm;

    enum eState : unsigned char {
        kIntact,
        kDamaged,       // the end is sound, the contents are not
        kFrameDamaged,  // the end cannot be trusted: the block was left at its enclosing end
    };

    unsigned int ReadBytes(void* dst, unsigned int count);
    // A run of `count` stored values of `size` bytes each, through a bounce buffer so
    // that only whole values are handed to `store` (which puts value i into dst).
    using cStoreFn = void (*)(const unsigned char* src, void* dst, int i);
    void ReadRun(int count, unsigned int size, void* dst, cStoreFn store);
    bool ReadWord(unsigned int& value);
    void SkipOneBlock();

    cFile* m_pFile;
    unsigned int m_nEnd = 0;
    unsigned int m_nRemaining = 0;
    unsigned int m_nVersion = kDamagedVersion;
    [[maybe_unused]] bool m_bFlag;  // given by callers, kept, not used
    eState m_state = kFrameDamaged;
    cReadBlock* m_pParent;
};

// The writing mirror. No file can be created on this platform, so nothing reaches
// the disc, but the layout is complete.
class cWriteBlock {
public:
    // Pads to a multiple of 4, then writes the start marker, a placeholder end and
    // the version.
    cWriteBlock(cFile& file, unsigned int version);
    ~cWriteBlock() { End(); }
    cWriteBlock(const cWriteBlock&) = delete;
    cWriteBlock& operator=(const cWriteBlock&) = delete;

    // Pads the fields to a multiple of 4, stores that position as the end and
    // writes the end marker. Once only; the destructor calls it.
    void End();

    // Big-endian, or little-endian when cFile::s_bSwapEndianess is set.
    void Write(short value);
    void Write(unsigned short value);
    void Write(int value);
    void Write(unsigned int value);
    void Write(const cGUID& value);
    // Bytes as they are.
    void WriteRaw(int count, const void* src);

    cFile* GetFile() const { return m_pFile; }

private:
    cFile* m_pFile;
    unsigned int m_nEndFieldPos;
    bool m_bEnded = false;
};
