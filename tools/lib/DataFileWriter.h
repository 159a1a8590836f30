// Writes data files for tests and host tools: the big-endian frame, nested versioned
// blocks with their end offsets and alignment, owned object records, and names and
// texts in their stored forms, each call adding the next field in file order.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fixture {

constexpr uint32_t kDataMagic = 0xFBBFFBBFu;
constexpr uint32_t kPackedDataMagic = 0xFAAFFAAFu;
constexpr uint32_t kDataPlatform = 3;
constexpr uint32_t kBlockStart = 0xBBBBBBBBu;
constexpr uint32_t kBlockEnd = 0xBEBEBEBEu;
constexpr uint32_t kNoObject = 0xFFFFFFFFu;

class DataFileWriter {
public:
    // Starts a file with its magic word and platform id.
    explicit DataFileWriter(uint32_t magic = kDataMagic, uint32_t platform = kDataPlatform);
    // A writer with no frame, for pieces and for damaged frames.
    static DataFileWriter Bare();

    DataFileWriter& U8(uint8_t v);
    DataFileWriter& U16(uint16_t v);
    DataFileWriter& S16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
    DataFileWriter& U32(uint32_t v);
    DataFileWriter& S32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    DataFileWriter& F32(float v);
    DataFileWriter& Vec3(const std::array<float, 3>& v) { return F32(v[0]).F32(v[1]).F32(v[2]); }
    DataFileWriter& Raw(const void* data, size_t size);
    DataFileWriter& Zeros(size_t count);

    // Opens a block: zero padding to a multiple of 4, the start marker, the end
    // (filled in by End) and the version. `start`, when given, receives the block's
    // position (that of its start marker; the end field is 4 further on).
    DataFileWriter& Begin(uint32_t version, size_t* start = nullptr);
    // Pads the fields to a multiple of 4, stores that position as the block's end
    // and writes the end marker.
    DataFileWriter& End();

    // An owned record: the type id, then the caller writes the object's one block.
    DataFileWriter& Object(uint32_t typeId) { return U32(typeId); }
    DataFileWriter& NoObject() { return U32(kNoObject); }

    // A name: s32 36, the text zero-padded to 36 bytes, s16 length, u16 checksum.
    DataFileWriter& Name(const std::string& text);
    // The object part of a persistent object: a version-2 block holding the name
    // block and the persisted flags.
    DataFileWriter& ObjectBlock(const std::string& name, uint16_t flags = 0);
    // A reference record (version 2): the type id and GUID, no memory size, the name
    // in unpacked files only, then whether the object is loaded now (an external one
    // from its own file). Type 0 writes the null record.
    DataFileWriter& Reference(uint32_t typeId, uint32_t guidA, uint32_t guidB, bool packed = false,
                              const std::string& name = "", bool loadNow = false);
    // A text in its block form: a version-1 block holding an s32 count and the bytes.
    DataFileWriter& Str(const std::string& text);
    // A text in the older form: the 256 bytes of the buffer.
    DataFileWriter& OldStr(const std::string& text);

    size_t Pos() const { return m_bytes.size(); }
    int OpenBlocks() const { return static_cast<int>(m_open.size()); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // Every block closed: appends the trailer word and answers the file.
    std::vector<uint8_t> Finish(uint32_t trailer = 0);

    // The checksum a name of this text carries.
    static uint16_t NameChecksum(const std::string& text);

    // Overwrites a word written earlier: a count known only once its entries are written.
    void Put32At(size_t at, uint32_t v);

private:
    struct NoFrame {};
    explicit DataFileWriter(NoFrame) {}

    std::vector<uint8_t> m_bytes;
    std::vector<size_t> m_open;  // positions of the open blocks' end fields
};

// The object part every persistent object's block starts with (version 2): the name
// block, then the persisted flags.
void WriteObjectBlock(DataFileWriter& w, const std::string& name, uint16_t flags = 0);

// An object file: the outer block holding the header block (version 2 unless
// given: the GUID, the name, the type id, the user data and the memory size) and then the object's
// data written by `body`.
std::vector<uint8_t> ObjectFileBytes(bool packed, uint32_t typeId, uint32_t guidA, uint32_t guidB,
                                     const std::string& name, uint32_t memorySize,
                                     const std::function<void(DataFileWriter&)>& body, int headerVersion = 2,
                                     uint32_t stamp = 0, uint32_t userData = 0);

}  // namespace fixture
