// The data-file writer: big-endian fields appended in order, blocks closed by
// filling in their end fields.
#include "tools/lib/DataFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fixture {

namespace {

// Stops the process at the faulty call, so a caller's mistake never ends up as a malformed file.
[[noreturn]] void Misuse(const char* what) {
    fprintf(stderr, "DataFileWriter: %s\n", what);
    abort();
}

}  // namespace

// These 8 bytes count towards Pos, so block ends are offsets from the start of the file, magic
// word included.
DataFileWriter::DataFileWriter(uint32_t magic, uint32_t platform) { U32(magic).U32(platform); }

// Positions start at 0 here, so block ends are relative to the piece itself. Raw does not adjust
// them when the bytes are copied into another writer.
DataFileWriter DataFileWriter::Bare() { return DataFileWriter(NoFrame{}); }

DataFileWriter& DataFileWriter::U8(uint8_t v) {
    m_bytes.push_back(v);
    return *this;
}

DataFileWriter& DataFileWriter::U16(uint16_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }

DataFileWriter& DataFileWriter::U32(uint32_t v) {
    return U8(static_cast<uint8_t>(v >> 24)).U8(static_cast<uint8_t>(v >> 16)).U8(static_cast<uint8_t>(v >> 8)).U8(
        static_cast<uint8_t>(v));
}

DataFileWriter& DataFileWriter::F32(float v) {
    uint32_t bits;
    // Copies the bit pattern, so the float goes out high byte first like any word: 1.0f becomes 3F
    // 80 00 00.
    memcpy(&bits, &v, 4);
    return U32(bits);
}

DataFileWriter& DataFileWriter::Raw(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return *this;
}

DataFileWriter& DataFileWriter::Zeros(size_t count) {
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
}

DataFileWriter& DataFileWriter::Begin(uint32_t version, size_t* start) {
    // The outer remainder keeps an aligned position from gaining 4 bytes: position 10 gets 2
    // zeros, position 12 none.
    Zeros((4 - Pos() % 4) % 4);
    if (start) *start = Pos();
    U32(kBlockStart);
    // Taken after the start marker, so it is the end field's own position, which End patches.
    // Blocks nest, so the last one opened is closed first.
    m_open.push_back(Pos());
    return U32(0).U32(version);
}

DataFileWriter& DataFileWriter::End() {
    if (m_open.empty()) Misuse("End without Begin");
    Zeros((4 - Pos() % 4) % 4);
    // The stored end is where the end marker begins. An empty block at position 0 has its end
    // field at 4 and its version at 8, and stores 12.
    Put32At(m_open.back(), static_cast<uint32_t>(Pos()));
    m_open.pop_back();
    return U32(kBlockEnd);
}

DataFileWriter& DataFileWriter::Name(const std::string& text) {
    // The limit of 35 leaves at least one zero byte after the text in the 36-byte field.
    if (text.size() > 35) Misuse("a name holds at most 35 characters");
    uint8_t padded[36] = {};
    memcpy(padded, text.data(), text.size());
    return S32(36).Raw(padded, 36).S16(static_cast<int16_t>(text.size())).U16(NameChecksum(text));
}

DataFileWriter& DataFileWriter::ObjectBlock(const std::string& name, uint16_t flags) {
    // The flags take 2 bytes, so End adds 2 zeros after them. Started on a multiple of 4, the
    // whole block takes 80 bytes.
    return Begin(2).Begin(1).Name(name).End().U16(flags).End();
}

DataFileWriter& DataFileWriter::Reference(uint32_t typeId, uint32_t guidA, uint32_t guidB, bool packed,
                                          const std::string& name, bool loadNow) {
    // Kind 0 with the type id after the version; kind -1 is no object.
    S16(typeId ? 0 : -1).S16(2).U32(typeId);
    // The null record stops after 8 bytes, with no GUID, name or load byte.
    if (!typeId) return *this;
    U32(guidA).U32(guidB).U32(0);
    // The name form takes 44 bytes, so a record is 65 bytes unpacked and 21 packed.
    if (!packed) Name(name);
    return U8(loadNow ? 1 : 0);
}

DataFileWriter& DataFileWriter::Str(const std::string& text) {
    // The count excludes End's padding, and no terminator is written: 5 characters are followed by
    // 3 zeros.
    return Begin(1).S32(static_cast<int32_t>(text.size())).Raw(text.data(), text.size()).End();
}

DataFileWriter& DataFileWriter::OldStr(const std::string& text) {
    if (text.size() > 255) Misuse("an old-form text holds at most 255 characters");
    uint8_t buffer[256] = {};
    memcpy(buffer, text.data(), text.size());
    return Raw(buffer, 256);
}

std::vector<uint8_t> DataFileWriter::Finish(uint32_t trailer) {
    // An open block would still have 0 in its end field.
    if (!m_open.empty()) Misuse("Finish with blocks open");
    U32(trailer);
    return m_bytes;
}

uint16_t DataFileWriter::NameChecksum(const std::string& text) {
    // Characters weighted 7 and 3 alternately, taken as signed bytes.
    uint32_t sum = 0;
    // "AB" gives 65 * 7 + 66 * 3 = 653. A byte of 0xFF counts as -1, and negative sums wrap before
    // being cut to 16 bits.
    for (size_t i = 0; i < text.size() && i < 36; ++i)
        sum += static_cast<uint32_t>(static_cast<int8_t>(text[i]) * (i % 2 ? 3 : 7));
    return static_cast<uint16_t>(sum);
}

void DataFileWriter::Put32At(size_t at, uint32_t v) {
    // The four bytes must already have been written, since this neither grows the buffer nor
    // checks the position.
    m_bytes[at] = static_cast<uint8_t>(v >> 24);
    m_bytes[at + 1] = static_cast<uint8_t>(v >> 16);
    m_bytes[at + 2] = static_cast<uint8_t>(v >> 8);
    m_bytes[at + 3] = static_cast<uint8_t>(v);
}

void WriteObjectBlock(DataFileWriter& w, const std::string& name, uint16_t flags) {
    w.Begin(2).Begin(1).Name(name).End().U16(flags).End();
}

std::vector<uint8_t> ObjectFileBytes(bool packed, uint32_t typeId, uint32_t guidA, uint32_t guidB,
                                     const std::string& name, uint32_t memorySize,
                                     const std::function<void(DataFileWriter&)>& body, int headerVersion,
                                     uint32_t stamp, uint32_t userData) {
    DataFileWriter w(packed ? kPackedDataMagic : kDataMagic);
    w.Begin(1);
    size_t header = 0;
    w.Begin(static_cast<uint32_t>(headerVersion), &header);
    // No dependency table: the field names its own position.
    w.S32(static_cast<int32_t>(header + 12)).U32(stamp).U32(guidA).U32(guidB).Name(name).U32(typeId).U32(userData);
    if (headerVersion >= 2) w.U32(memorySize);
    w.End();
    // The body runs inside the outer block and must close every block it opens, or the End below
    // would close the wrong one.
    if (body) body(w);
    w.End();
    return w.Finish();
}

}  // namespace fixture
