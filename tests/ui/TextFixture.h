// Text widget tests: fonts made in code whose glyphs all share one size, font styles
// read from their records, and text box, edit box and marquee records.
#pragma once
#include <string>
#include <vector>

#include "render/eFont.h"
#include "render/eFontStyle.h"
#include "render/eMaterial.h"
#include "tests/ui/UIFixture.h"
#include "tools/lib/FontWriter.h"
#include "ui/gcUIEditBox.h"
#include "ui/gcUIMarquee.h"

namespace uitest {

class TextUITest : public UITest {
protected:
    // A font on one page where every printable ASCII glyph is `advance` wide and
    // `height` high, moves the pen by its width and sits at the page's corner; the
    // line is `height` high. The page's material may be null: then it only measures.
    eFont* Font(float advance, float height, ObjRef* ref, cHandleT<eMaterial> page = {}) {
        const cGUID guid(kGuid, nextGuid++);
        auto* f = static_cast<eFont*>(set->CreateObject(eFont::Type(), guid, false, 0, false));
        EXPECT_NE(f, nullptr);
        cArray<cHandleT<eMaterial>> pages;
        pages.InsertAt(0, page);
        f->SetPageMaterials(pages);
        cArray<eFontCharKern> glyphs;
        for (wchar_t c = 32; c < 127; ++c) {
            eFontCharKern k;
            k.character = c;
            k.width = static_cast<unsigned char>(advance);
            k.height = static_cast<unsigned char>(height);
            k.advance = static_cast<unsigned char>(advance);
            glyphs.InsertAt(glyphs.GetSize(), k);
        }
        f->SetGlyphs(glyphs);
        f->SetLineHeight(height);
        f->Reset(&pool, false);
        f->SetFlags(cObject::kLoaded);
        if (ref) *ref = {eFont::Type()->GetTypeId(), guid.a, guid.b};
        return f;
    }
    // A style of those fonts, scales and colours (0xAARRGGBB), read from its record.
    eFontStyle* Style(const std::vector<ObjRef>& fonts, const std::vector<float>& scales,
                      const std::vector<uint32_t>& colours, ObjRef* ref, uint32_t flags = 0) {
        render::FontStyleDesc d;
        d.flags = flags;
        for (const ObjRef& f : fonts) d.fonts.push_back(render::Ref{f.type, f.a, f.b});
        d.scales = scales;
        d.colours = colours;
        fixture::DataFileWriter w;
        render::WriteFontStyle(w, d);
        const std::string name = "style" + std::to_string(files++) + ".fst";
        disc.Write(name, w.Finish());
        const cGUID guid(kGuid, nextGuid++);
        auto* s = static_cast<eFontStyle*>(set->CreateObject(eFontStyle::Type(), guid, false, 0, false));
        EXPECT_NE(s, nullptr);
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()) && s->Read(file, &pool));
        s->Reset(&pool, false);
        s->SetFlags(cObject::kLoaded);
        if (ref) *ref = {eFontStyle::Type()->GetTypeId(), guid.a, guid.b};
        return s;
    }
    // A table of these strings (sub-handles index | 1 << 16) read from its block.
    gcStringTable* Table(const std::vector<std::u16string>& texts, ObjRef* ref) {
        fixture::StringTableData t;
        for (size_t k = 0; k < texts.size(); ++k) {
            fixture::StringData d;
            d.text = texts[k];
            d.sub = Sub(static_cast<int>(k));
            t.strings.push_back(d);
        }
        fixture::DataFileWriter w;
        fixture::WriteStringTable(w, t);
        const std::string name = "table" + std::to_string(files++) + ".dat";
        disc.Write(name, w.Finish());
        const cGUID guid(kGuid, nextGuid++);
        auto* table = static_cast<gcStringTable*>(set->CreateObject(gcStringTable::Type(), guid, false, 0, false));
        EXPECT_NE(table, nullptr);
        cFile file;
        EXPECT_TRUE(file.Open(name.c_str()) && table->Read(file, &pool));
        table->SetFlags(cObject::kLoaded);
        if (ref) *ref = {gcStringTable::Type()->GetTypeId(), guid.a, guid.b};
        return table;
    }
    // A text widget of the kind with the style, a buffer and a window.
    static WidgetData Text(uint32_t kind, const char* name, int index, const ObjRef& style, uint16_t buffer,
                           std::array<float, 2> minSize = {0, 0}, std::array<float, 2> maxSize = {0, 0}) {
        WidgetData d = W(kind, name, index);
        d.fontStyle = style;
        d.bufferLength = buffer;
        d.minSize = minSize;
        d.maxSize = maxSize;
        return d;
    }
    // The live text widget of the only child of the root.
    template <typename T = gcUITextBoxInstance>
    static T* Only(gcUITemplateInstance* i) {
        return i ? dcast<T*>(i->GetRoot().GetChildByIndex(0)) : nullptr;
    }
};

}  // namespace uitest
