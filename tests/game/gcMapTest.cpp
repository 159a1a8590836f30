// The map's object requests in bit streams: type id, GUID and mask, each in short
// form; reading finds the type again and leaves no object.
#include <gtest/gtest.h>

#include "core/cNamed.h"
#include "core/cStream.h"
#include "game/gcMap.h"

namespace {

TEST(gcMapObjectLoad, TravelsAsTypeIdGUIDAndMask) {
    gcMap::cObjectLoad sent;
    sent.m_pType = cNamed::Type();  // id 2
    sent.m_guid = cGUID(0, 0x1234);
    sent.m_nReferenceMask = 0x40000;
    gcMap::cObjectLoad none;  // no type: id 0

    unsigned char buffer[32] = {};
    cOutStream out(buffer, sizeof buffer, false);
    sent.Write(out);
    // 33 bits for the id, 2 for the GUID's zero word, 33 for its second, 33 for the mask.
    EXPECT_EQ(out.GetCurrentOffset(), 33 + 2 + 33 + 33);
    none.Write(out);
    EXPECT_EQ(out.GetCurrentOffset(), 101 + 2 + 2 + 2 + 2);

    cInStream in(buffer, sizeof buffer);
    gcMap::cObjectLoad got;
    got.m_pObject = reinterpret_cast<cObject*>(&got);  // anything: reading clears it
    got.Read(in);
    EXPECT_EQ(got.m_pType, cNamed::Type());
    EXPECT_EQ(got.m_pObject, nullptr);
    EXPECT_EQ(got.m_guid, cGUID(0, 0x1234));
    EXPECT_EQ(got.m_nReferenceMask, 0x40000u);
    got.Read(in);
    EXPECT_EQ(got.m_pType, nullptr);
    EXPECT_EQ(got.m_guid, cGUID());
    EXPECT_FALSE(in.IsUnderflow());
}

}  // namespace
