// Set-up the string tests share: tables read from their blocks into the selection
// data set under chosen GUIDs, so that references in scripts and in other tables
// find them.
#pragma once
#include <string>

#include "core/cLanguage.h"
#include "script/gcStringTable.h"
#include "tests/script/SelectionFixture.h"

namespace stringtest {

using namespace selecttest;
using fixture::StringData;
using fixture::StringRef;
using fixture::StringTableData;

class StringTest : public SelectionTest {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        language = cLanguage::s_textLanguage;
        // References read inside tables resolve through the tables' own pool.
        objects.SetFactory(set);
    }
    void TearDown() override {
        cLanguage::s_textLanguage = language;
        objects.SetFactory(nullptr);
        SelectionTest::TearDown();
    }

    // A table with test GUID n read from the block `t` states; `ok` gets Read's answer.
    gcStringTable* Table(unsigned int n, const StringTableData& t, bool* ok = nullptr);
    gcStringTable* Table(unsigned int n, const std::vector<std::u16string>& texts);
    // Reads the bytes as the table's block.
    bool ReadInto(gcStringTable* table, const std::vector<uint8_t>& bytes);

    static StringData Text(const std::u16string& text, uint32_t sub) {
        StringData s;
        s.text = text;
        s.sub = sub;
        return s;
    }
    // Sub-handle of slot i with salt 2i + 3: each slot its own salt.
    static uint32_t Sub(int i) { return (static_cast<uint32_t>(2 * i + 3) << 16) | static_cast<uint32_t>(i); }
    StringRef Ref(unsigned int n, uint32_t sub) const { return {R<gcStringTable>(n), sub}; }

    cLanguage::cLanguages language = cLanguage::kEnglish;
};

std::wstring W(const gcString* s);

}  // namespace stringtest
