/*
 * Pins the application key table: environments 1 and 2 share one 32-character key, environment 0
 * has a different one, and any index outside the table gives an empty key.
 */
#include <gtest/gtest.h>

#include <climits>

#include "AppKeyTable.h"

namespace {

TEST(AppKeyTable, TheTestEnvironmentsShareAKeyAndProductionHasItsOwn) {
    EXPECT_EQ(AppKeyTable::key(0), QStringLiteral("c0bd970ff7d2da614ad56141b3e2ded5"));
    EXPECT_EQ(AppKeyTable::key(1), QStringLiteral("4b25d7255cf22a8bd8b088752e2fae36"));
    EXPECT_EQ(AppKeyTable::key(2), AppKeyTable::key(1));
    EXPECT_NE(AppKeyTable::key(0), AppKeyTable::key(1));
    for (int env = 0; env < AppKeyTable::kRows; ++env) {
        EXPECT_EQ(AppKeyTable::key(env).size(), 32);
    }
}

TEST(AppKeyTable, AnIndexOutsideTheTableHasNoKey) {
    // Covers a negative index, the first index past the three rows and both integer extremes.
    for (int env : {-1, 3, 64, INT_MAX, INT_MIN}) {
        EXPECT_TRUE(AppKeyTable::key(env).isEmpty()) << env;
    }
}

}  // namespace
