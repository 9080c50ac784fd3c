#include <gtest/gtest.h>

#include "platform/qt/PasswordHash.h"

namespace {

TEST(PasswordHash, StoredFormFitsTheFieldAndVerifies) {
    const std::string stored = password::Hash("  Секрет1 ");
    ASSERT_EQ(stored.size(), 15u);
    EXPECT_EQ(stored[0], '$');
    EXPECT_EQ(stored.find(' '), std::string::npos);
    EXPECT_FALSE(password::NeedsRehash(stored));
    // Trimmed at both ends, case-sensitive.
    EXPECT_TRUE(password::Verify(stored, "Секрет1"));
    EXPECT_TRUE(password::Verify(stored + "  ", " Секрет1"));
    EXPECT_FALSE(password::Verify(stored, "секрет1"));
    EXPECT_FALSE(password::Verify(stored, "Секрет"));
    EXPECT_FALSE(password::Verify(stored, ""));
}

TEST(PasswordHash, SaltMakesEachStoredFormDifferent) {
    const std::string a = password::Hash("same");
    const std::string b = password::Hash("same");
    EXPECT_NE(a, b);
    EXPECT_TRUE(password::Verify(a, "same"));
    EXPECT_TRUE(password::Verify(b, "same"));
}

TEST(PasswordHash, ClearTextFromAnOlderInstallation) {
    EXPECT_TRUE(password::NeedsRehash("  old "));
    EXPECT_TRUE(password::Verify("  old ", "old"));
    EXPECT_FALSE(password::Verify("old", "olds"));
    EXPECT_FALSE(password::Verify("old", "ol"));
}

// A stored value is taken as hashed only in the exact hashed form: "$", then 14
// characters of the base64 alphabet. Anything else is an older clear-text
// password, however it begins, and is compared as it stands.
TEST(PasswordHash, OnlyTheExactHashedFormIsTakenAsHashed) {
    const char* const clear[] = {
        "$ecret",           // a clear password that begins with "$"
        "$",                //
        "$abcdefghijklm",   // 14 characters
        "$abcdefghijkl!n",  // 15, but "!" is no base64 character
        "$abc defghijklm",  // 15, with a blank inside
        "#abcdefghijklmn",  // 15, without the "$"
    };
    for (const char* c : clear) {
        EXPECT_TRUE(password::NeedsRehash(c)) << c;
        EXPECT_TRUE(password::Verify(c, c)) << c;
        EXPECT_TRUE(password::Verify(std::string("  ") + c + " ", c)) << c;
        EXPECT_FALSE(password::Verify(c, "other")) << c;
    }
    for (int i = 0; i < 20; ++i) {
        const std::string stored = password::Hash("pw" + std::to_string(i));
        EXPECT_FALSE(password::NeedsRehash(stored)) << stored;
        EXPECT_FALSE(password::Verify(stored, stored)) << stored;
    }
}

TEST(PasswordHash, EmptyAndDamagedStoredValues) {
    EXPECT_EQ(password::Hash("   "), "");
    EXPECT_TRUE(password::IsEmpty("   "));
    EXPECT_FALSE(password::NeedsRehash(""));
    // A damaged hashed value (cut, or changed) matches nothing.
    const std::string stored = password::Hash("pw");
    EXPECT_FALSE(password::Verify(stored.substr(0, 14), "pw"));
    std::string changed = stored;
    changed[14] = changed[14] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(password::Verify(changed, "pw"));
    // The stored hash itself is not a password.
    EXPECT_FALSE(password::Verify(stored, stored));
}

}  // namespace
