// Data files: a magic word, the target platform id, versioned blocks and a trailer
// word, all big-endian, read through a disc file handle.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/cFileHandle.h"
#include "core/cStr.h"

class cObject;
class cReadBlock;
class cType;

class cFile : public cFileHandle {
public:
    static constexpr unsigned int kMagic = 0xFBBFFBBFu;
    // A packed file carries the objects it references inline.
    static constexpr unsigned int kPackedMagic = 0xFAAFFAAFu;

    enum eFileFlags : unsigned int {
        kOpenedForReading = 0x1,
        kPacked = 0x2,
        kPackLocalized = 0x4,
    };

    // Whether created files are packed, and the value they carry.
    struct cPackedWritesState {
        cPackedWritesState(bool packed, unsigned int value) : packed(packed), value(value) {}
        bool packed;
        unsigned int value;
    };

    cFile();
    // Closes with the trailer word read.
    ~cFile();
    cFile(const cFile&) = delete;
    cFile& operator=(const cFile&) = delete;

    // Opens for reading, double-buffered (a compressed container is unpacked
    // underneath). False, and closed, unless the file holds at least the magic word
    // and the platform id 3. Positioned at 8 on success.
    bool Open(const char* path);
    // Opens for writing; the disc cannot be written here, so always false.
    bool Create(const char* path);
    // Reads the trailer word when asked (a created file steps over it), then closes.
    // Nothing happens to a closed file.
    void Close(bool readTrailer);

    bool IsPacked() const { return (m_nFileFlags & kPacked) != 0; }
    unsigned int GetFileFlags() const { return m_nFileFlags; }
    unsigned int GetPackedWritesValue() const { return m_nPackedWritesValue; }
    // The path given to Open or Create.
    const cStr& GetPath() const { return m_path; }

    // Why a file did not open or read whole: the first fault met, kept for the
    // load's report.
    enum eFault : unsigned char {
        kFaultNone,
        kFaultMissing,   // no such file (or it cannot be opened)
        kFaultNotData,   // too short for a data file's frame, or another platform's
        kFaultCutShort,  // a block reaches past the file's end
        kFaultDamaged,   // a block's frame or fields do not hold together
    };
    eFault GetFault() const { return m_fault; }
    // Where the fault was met, and the type whose block it was in (null when the
    // file was not read for an object).
    unsigned int GetFaultPos() const { return m_nFaultPos; }
    const cType* GetFaultType() const { return m_pFaultType; }
    void NoteFault(eFault fault);
    // One line's worth of the fault ("cut short: ..."), empty without one.
    void DescribeFault(char* out, unsigned int size) const;
    // The type whose block is being read; returns the one it replaces.
    const cType* SetReadingType(const cType* type) {
        const cType* previous = m_pReadingType;
        m_pReadingType = type;
        return previous;
    }

    // Dependencies are kept only in a list someone hands the file; none does here.
    // False without a list, when the object is listed already or the list is full.
    bool AddDependency(const cObject* object);
    const cObject* GetDependency(int i) const { return m_pDependencies[i]; }
    int GetDependencyCount() const { return m_nDependencies; }
    void SetDependencyList(const cObject** list, int capacity);

    // The directory data file names start with (at most 255 characters).
    static void SetDataDirectory(const char* path);

    static cStr s_dataDir;
    static cStr s_dataCacheDir;
    static int s_nTargetPlatformId;
    // Words written through cWriteBlock go out little-endian when set.
    static bool s_bSwapEndianess;
    static bool s_bWritePackLocalized;
    static cPackedWritesState s_packedWritesState;

private:
    friend class cReadBlock;

    unsigned int m_nFileFlags = 0;
    unsigned int m_nPackedWritesValue = 0;
    cStr m_path;
    int m_nDependencies = 0;
    const cObject** m_pDependencies = nullptr;
    int m_nDependencyCapacity = 0;
    // The innermost block being read: blocks check their ends against it.
    cReadBlock* m_pBlock = nullptr;
    eFault m_fault = kFaultNone;
    unsigned int m_nFaultPos = 0;
    unsigned int m_nFaultSize = 0;  // the file's size when the fault was met
    const cType* m_pFaultType = nullptr;
    const cType* m_pReadingType = nullptr;
};

// Small helpers of the file and stream code.
inline unsigned short cSwapEndianess(unsigned short v) { return static_cast<unsigned short>(v >> 8 | v << 8); }
inline short cSwapEndianess(short v) {
    return static_cast<short>(cSwapEndianess(static_cast<unsigned short>(v)));
}
inline unsigned int cSwapEndianess(unsigned int v) {
    return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}
inline int cSwapEndianess(int v) { return static_cast<int>(cSwapEndianess(static_cast<unsigned int>(v))); }

inline unsigned int cFloatToIntBits(float f) {
    unsigned int bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

inline void cSetFlag(unsigned int& flags, unsigned int mask, bool on) {
    if (on)
        flags |= mask;
    else
        flags &= ~mask;
}

inline void cSetFlag(unsigned short& flags, unsigned short mask, bool on) {
    flags = static_cast<unsigned short>(on ? flags | mask : flags & ~mask);
}

// This program's platform id, the one data files must name.
constexpr int cGetCurrentPlatform() { return 3; }
