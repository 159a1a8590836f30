// Fonts: registration, reading, copies, reference visiting, the page infos and the
// glyph lookup.
#include "render/eFont.h"

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "core/cStr.h"
#include "render/eFlatDraw.h"
#include "render/eMaterial.h"
#include "render/eTexture.h"

// Registers the font type and its group; the group's flags are derived from the font type's.
cDEFINE_TYPE(eFont, cObject, 64, "Font", "Fonts", "fnt", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eFontGroup, cGroup, 65, nullptr, nullptr, nullptr, 4, cGroup::GetGroupTypeFlags(eFont::Type()));

// A glyph record is 13 bytes on file, whatever it takes in memory.
template <>
struct cBlockForm<eFontCharKern> : cFixedBlockForm<eFontCharKern, eFontCharKern::kStoredSize> {};

void eFontCharKern::Read(cReadBlock& block) {
    unsigned char bytes[kStoredSize];
    if (block.IsDamaged()) return;
    // Taken before the read, because the test after it needs to know whether a whole record was
    // still there.
    const unsigned int before = block.GetBytesLeft();
    block.ReadRaw(kStoredSize, bytes);
    // Cut off by the file's end: the record stays as it was.
    if (block.IsDamaged() || before < kStoredSize) return;
    // The two-byte fields are stored high byte first: 0x01 0x2C gives 300, whatever the machine's
    // byte order.
    character = static_cast<wchar_t>(bytes[0] << 8 | bytes[1]);
    x = static_cast<unsigned short>(bytes[2] << 8 | bytes[3]);
    y = static_cast<unsigned short>(bytes[4] << 8 | bytes[5]);
    width = bytes[6];
    height = bytes[7];
    // The offset and the spacings are signed, so a stored 0xFE means -2; the advance is unsigned
    // and cannot move the pen back.
    yOffset = static_cast<signed char>(bytes[8]);
    leftSpacing = static_cast<signed char>(bytes[9]);
    advance = bytes[10];
    rightSpacing = static_cast<signed char>(bytes[11]);
    page = bytes[12];
}

eFontDraw::eFontDraw() : textColor(255, 255, 255, 255), shadowColor(255, 0, 0, 0), transform(mOCS::Identity()) {}

eFont::eFont(cBase* owner) : cObject(owner) {}

eFont::~eFont() {}

void eFont::AssignCopy(const cBase* source) {
    const eFont* other = dcast<const eFont*>(source);
    if (!other) return;
    cObject::operator=(*other);
    m_nExtraWord = other->m_nExtraWord;
    m_pageMaterials = other->m_pageMaterials;
    m_fLineHeight = other->m_fLineHeight;
    m_fBaselineShift = other->m_fBaselineShift;
    m_glyphs = other->m_glyphs;
    // The page infos come along with the materials they were derived from, so the copy needs no
    // Reset of its own.
    m_pageInfos = other->m_pageInfos;
    m_fallbackChar = other->m_fallbackChar;
    m_maskChar = other->m_maskChar;
    m_nExtraWord2 = other->m_nExtraWord2;
    for (int i = 0; i < 4; ++i) m_fExtraFloats[i] = other->m_fExtraFloats[i];
    m_textFiles = other->m_textFiles;
    m_extraBytes = other->m_extraBytes;
}

bool eFont::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, kVersion);
    const unsigned int version = block.GetVersion();
    // The version is checked before the base object is read, so an unknown layout is skipped
    // without any field being touched.
    if (version < kMinVersion || version > kVersion || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    // The reads follow the order of the file, so a field cannot be moved without changing the
    // format.
    block.Read(m_pageMaterials);
    block.Read(m_fExtraFloats[0]);
    block.Read(m_fLineHeight);
    block.Read(m_nExtraWord);
    block.Read(m_fBaselineShift);
    block.Read(m_glyphs);
    block.Read(m_fallbackChar);
    block.Read(m_maskChar);
    // A version 10 file ends here, and the fields below keep the values they had, in a new font
    // the defaults of the class.
    if (version >= 11) {
        block.Read(m_nExtraWord2);
        block.Read(3, &m_fExtraFloats[1]);
        block.Read(m_extraBytes);
        int count = 0;
        if (block.ReadCount(count, 4) && m_textFiles.SetSize(count, cFilename())) {
            for (int i = 0; i < count && !block.IsDamaged(); ++i) {
                cStr name;
                name.Read(block);
                // The name is passed as an argument and not as the format, so a percent sign in it
                // stays plain text.
                m_textFiles[i] = cFilename("%s", name.Get());
            }
        } else {
            m_textFiles.RemoveAll();
            block.MarkDamaged();
        }
    }
    if (block.IsDamaged()) return false;
    // The page infos are not in the file; they are computed once the materials are known.
    Reset(pool, false);
    return true;
}

void eFont::Reset(cMemPool*, bool) {
    const int pages = m_pageMaterials.GetSize();
    // The infos run parallel to the page materials, and the printer indexes both by a glyph's
    // page. A font whose pages are set in code needs this call before it prints.
    if (!m_pageInfos.SetSize(pages, ePageInfo())) return;
    for (int i = 0; i < pages; ++i) {
        ePageInfo& info = m_pageInfos[i];
        // Cleared first, so a page without a usable texture ends with zero scales and not with
        // those of an earlier texture.
        info = ePageInfo();
        const eMaterial* material = m_pageMaterials[i].Get();
        const eTexture* texture = eFlatDraw::GetDiffuseMap(material);
        if (!texture || texture->GetWidth() == 0 || texture->GetHeight() == 0) continue;
        // The texture's 16-bit dimensions, read unsigned.
        const float w = static_cast<float>(static_cast<unsigned short>(texture->GetWidth()));
        const float h = static_cast<float>(static_cast<unsigned short>(texture->GetHeight()));
        // This turns texels into texture coordinates: on a 256 texel wide page, column 64 becomes
        // 0.25.
        info.texelScale.Set(1.0f / w, 1.0f / h);
        // Linear filtering reaches half a texel beyond the cell: the quad grows by
        // half a unit so the glyph's edge texels are not cut.
        if (texture->GetFilterMode() == eTexture::kFilterLinear) {
            info.halfTexel.Set(0.5f / w, 0.5f / h);
            info.margin.Set(0.5f, 0.5f);
        }
    }
}

void eFont::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                            unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    for (int i = 0; i < m_pageMaterials.GetSize(); ++i)
        cVisitReference(m_pageMaterials[i], mask, this, callback, user, options);
}

void eFont::GetExternalDependencies(cVector<cFilename>& files) const {
    for (int i = 0; i < m_textFiles.GetSize(); ++i) {
        cFilename name("%s/%s.%s", "LocalizedText", m_textFiles[i].Get(), "txt");
        if (name.Get()[0] != 0) files.Add(name);
    }
}

const eFontCharKern* eFont::Find(wchar_t c) const {
    const unsigned int key = static_cast<unsigned short>(c);
    // A binary search, so the glyphs must be in ascending order of their unsigned 16-bit
    // character; SetGlyphs does not sort them. An empty table starts with high at -1 and gives
    // null.
    int low = 0, high = m_glyphs.GetSize() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const unsigned int k = static_cast<unsigned short>(m_glyphs[middle].character);
        if (key < k)
            high = middle - 1;
        else if (key > k)
            low = middle + 1;
        else
            return &m_glyphs[middle];
    }
    return nullptr;
}

const eFontCharKern* eFont::GetKern(wchar_t c) const {
    if (const eFontCharKern* kern = Find(c)) return kern;
    // The fallback is looked up with Find, so a fallback character without a glyph ends in null
    // and not in another fallback. A zero fallback character turns the substitution off.
    return m_fallbackChar != 0 ? Find(m_fallbackChar) : nullptr;
}
