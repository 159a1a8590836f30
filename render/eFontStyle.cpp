// Font styles: registration, reading, copies and reference visiting.
#include "render/eFontStyle.h"

#include <cmath>

#include "core/cBlockReaders.h"
#include "core/cReferenceVisitor.h"
#include "math/mBlockForms.h"
#include "render/eFont.h"

// Registers the font style type and its group, and loads, copies and normalises a style. Read
// fills the fields in stored order and then calls Reset, which pairs every font with a positive
// scale. The constructor's colours stay in the slots that the file does not fill.
cDEFINE_TYPE(eFontStyle, cObject, 0xD7E6D82Au, "Font Style", "FontStyles", "fst", 4, cType::kExternal | 0x4u);
cDEFINE_TYPE(eFontStyleGroup, cGroup, 0x1CCC5042u, nullptr, nullptr, nullptr, 4,
             cGroup::GetGroupTypeFlags(eFontStyle::Type()));

eFontStyle::eFontStyle(cBase* owner) : cObject(owner) {
    m_colors[kColorNormal] = eColor(255, 255, 255, 255);
    m_colors[kColorDisabled] = eColor(255, 128, 128, 128);
    m_colors[kColorHighlight] = eColor(255, 255, 255, 0);
    m_colors[kColorSelected] = eColor(255, 0, 255, 255);
    m_colors[kColorShadow] = eColor(255, 0, 0, 0);
}

eFontStyle::~eFontStyle() {}

// A source that is not a font style leaves this one unchanged.
void eFontStyle::AssignCopy(const cBase* source) {
    const eFontStyle* other = dcast<const eFontStyle*>(source);
    if (!other) return;
    cObject::operator=(*other);
    m_nFlags = other->m_nFlags;
    m_fonts = other->m_fonts;
    m_fontScales = other->m_fontScales;
    for (int i = 0; i < kNumColors; ++i) m_colors[i] = other->m_colors[i];
    m_fShadowOffset = other->m_fShadowOffset;
}

// A wrong version or failed base read skips the block. Damage found later also returns false, but
// fields already read keep their new values and Reset is not run.
bool eFontStyle::Read(cFile& file, cMemPool* pool) {
    cReadBlock block(file, 1);
    if (block.GetVersion() != 1 || !cObject::Read(file, pool)) {
        block.Skip();
        return false;
    }
    block.Read(m_nFlags);
    block.Read(m_fonts);
    block.Read(m_fontScales);
    int count = 0;
    if (block.ReadCount(count, 4)) {
        // The style has five slots: further colours are read past and dropped.
        for (int i = 0; i < count && !block.IsDamaged(); ++i) {
            // With 3 stored colours, slots 3 and 4 keep their values; with 7, the last two must
            // still be consumed so that the shadow offset is read from its own place.
            eColor colour = i < kNumColors ? m_colors[i] : eColor();
            block.Read(colour);
            if (i < kNumColors) m_colors[i] = colour;
        }
    }
    block.Read(m_fShadowOffset);
    if (block.IsDamaged()) return false;
    Reset(pool, false);
    return true;
}

void eFontStyle::Reset(cMemPool*, bool) {
    // Added entries start at 0 so that the loop turns them into 1: three fonts with scales {2, 0}
    // end as {2, 1, 1}.
    if (!m_fontScales.SetSize(m_fonts.GetSize(), 0.0f)) return;
    // Compared quietly: a damaged file may hold a NaN, which becomes 1 as well.
    for (int i = 0; i < m_fontScales.GetSize(); ++i)
        if (!std::isgreater(m_fontScales[i], 0.0f)) m_fontScales[i] = 1.0f;
}

void eFontStyle::VisitReferences(unsigned int mask, cBase* from, void (*callback)(cBase*, cBase*, void*), void* user,
                                 unsigned int options) {
    cObject::VisitReferences(mask, from, callback, user, options);
    // Fonts are reported with this style as the referrer; `from` goes only to the base call.
    for (int i = 0; i < m_fonts.GetSize(); ++i) cVisitReference(m_fonts[i], mask, this, callback, user, options);
}
