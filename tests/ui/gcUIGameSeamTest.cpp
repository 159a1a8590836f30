// What the game, a layer below the interface, knows of interface templates without
// their class: the id by which it finds their type record for reading references.
#include <gtest/gtest.h>

#include "core/cType.h"
#include "game/gcGame.h"
#include "ui/gcUITemplate.h"

TEST(gcUIGameSeam, TheGameFindsTheTemplateTypeByItsId) {
    // A mismatch would make every template reference in a game file read as null.
    EXPECT_EQ(cType::GetTypeFromId(gcGame::kUITemplateTypeId), gcUITemplate::Type());
}
