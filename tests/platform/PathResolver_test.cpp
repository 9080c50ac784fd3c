/*
 * Tests path::Resolve, which turns program paths written with backslashes, doubled separators or
 * any case into the existing spelling on disk. It also tests IsSafeName, ResolveInside and the
 * path string helpers. ResolveInside combines the other two: it resolves a relative name below a
 * folder and refuses any result that would lead out of that folder, including through a symbolic
 * link. The fixture builds a small tree of folders and one file in a fresh TempDir for each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestUtil.h"
#include "platform/PathResolver.h"

namespace {

class PathResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tree has ZVUK/20261214, dbfs with Speak.DBF, and a Cyrillic folder, so case matching
        // can be checked for Latin and Cyrillic names.
        std::filesystem::create_directories(dir / "ZVUK/20261214");
        std::filesystem::create_directories(dir / "dbfs");
        std::filesystem::create_directories(dir / "Отчёты");
        testutil::WriteFile(dir / "dbfs/Speak.DBF", "x");
    }
    testutil::TempDir dir;
};

TEST_F(PathResolverTest, ResolvesProgramPaths) {
    const std::string r = dir.Path();
    struct Case {
        std::string in, want;
    } cases[] = {
        {r + "\\zvuk\\20261214\\", r + "/ZVUK/20261214/"},           // backslashes, case of an existing folder
        {r + "\\\\dbfs\\\\speak.dbf", r + "/dbfs/Speak.DBF"},        // doubled separators, case of a file
        {r + "/dbfs /speak.dbf  ", r + "/dbfs/Speak.DBF"},           // trailing blanks of names
        {r + "\\zvuk\\20261215\\123456.puk", r + "/ZVUK/20261215/123456.puk"},  // missing part keeps its spelling
        {r + "\\ОТЧЁТЫ\\a.txt", r + "/Отчёты/a.txt"},                // Cyrillic folder matched without case
        {r + "\\NEW\\Zvuk", r + "/NEW/Zvuk"},                        // nothing matched after a missing folder
    };
    // Each input must resolve to exactly the expected string, including a trailing separator when
    // the input has one.
    for (const auto& c : cases) EXPECT_EQ(path::Resolve(c.in), c.want) << c.in;
}

TEST_F(PathResolverTest, PrefersTheExactSpelling) {
    std::filesystem::create_directories(dir / "zvuk");
    EXPECT_EQ(path::Resolve(dir.Path() + "/zvuk"), dir.Path() + "/zvuk");
    EXPECT_EQ(path::Resolve(dir.Path() + "/ZVUK"), dir.Path() + "/ZVUK");
    // With both ZVUK and zvuk present, an exact spelling wins; for Zvuk, the bytewise first of the
    // matches that ignore case is taken, which is ZVUK.
    EXPECT_EQ(path::Resolve(dir.Path() + "/Zvuk"), dir.Path() + "/ZVUK");  // first by name among the others
}

TEST(SafeName, RefusesWhatCouldLeaveItsFolder) {
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"speak.dbf", true}, {"Иванов И.И.", true}, {"a b", true},       {"", false},
        {".", false},        {"..", false},         {".. ", false},       {"a/b", false},
        {"a\\b", false},     {"/etc", false},       {"\\etc", false},     {"   ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(path::IsSafeName(c.name), c.safe) << '"' << c.name << '"';
    // A NUL byte inside the name is refused, and the explicit length keeps it in the string.
    EXPECT_FALSE(path::IsSafeName(std::string("a\0b", 3)));
    // Bytes that are no valid UTF-8 are no name: over-long forms of "\", "/"
    // and NUL, a surrogate, a value above U+10FFFF, a Latin-1 byte.
    for (const char* bytes : {"x\xC1\x9Cy", "x\xC0\xAFy", "n\xC0\x80ul", "a\xE0\x80\xAF", "s\xED\xA0\x80",
                              "b\xF4\x90\x80\x80", "M\xFCller"})
        EXPECT_FALSE(path::IsSafeName(bytes)) << bytes;
    // The same name written with a well-formed two-byte UTF-8 sequence is accepted.
    EXPECT_TRUE(path::IsSafeName("M\xC3\xBCller"));
}

TEST_F(PathResolverTest, ResolveInsideKeepsNamesInTheirFolder) {
    const std::string zvuk = dir.Path() + "/zvuk";
    struct Case {
        const char* rel;
        bool ok;
        std::string want;
    } cases[] = {
        {"20261214\\120000_01.puk", true, dir.Path() + "/ZVUK/20261214/120000_01.puk"},
        {"20261214/120000_01.puk", true, dir.Path() + "/ZVUK/20261214/120000_01.puk"},
        {"..\\dbfs\\speak.dbf", false, ""},
        {"20261214\\..\\..\\x", false, ""},
        {"/etc/passwd", false, ""},
        {"\\etc\\passwd", false, ""},
        {"C:\\x.puk", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        std::string out, why;
        // A refusal must also fill the reason string; a relative name may use either kind of
        // separator.
        EXPECT_EQ(path::ResolveInside(zvuk, c.rel, out, &why), c.ok) << c.rel;
        if (c.ok) {
            EXPECT_EQ(out, c.want) << c.rel;
        } else {
            EXPECT_FALSE(why.empty()) << c.rel;
        }
    }
}

TEST_F(PathResolverTest, ResolveInsideRefusesALinkOutOfTheFolder) {
    testutil::TempDir outside;
    // The link sits inside ZVUK but points to another temporary folder, so its name passes every
    // check except the one against leaving the folder.
    ASSERT_EQ(symlink(outside.Path().c_str(), (dir.Path() + "/ZVUK/escape").c_str()), 0);
    std::string out;
    EXPECT_FALSE(path::ResolveInside(dir.Path() + "/zvuk", "escape\\file.puk", out));
}

TEST(PathHelpers, TrailingSeparatorAndParts) {
    EXPECT_EQ(path::WithTrailingSeparator("/data/root"), "/data/root/");
    EXPECT_EQ(path::WithTrailingSeparator("/data/root/"), "/data/root/");
    EXPECT_EQ(path::WithTrailingSeparator("C:\\root\\"), "C:\\root\\");
    EXPECT_EQ(path::WithTrailingSeparator(""), "");
    EXPECT_EQ(path::FileName("a\\b/c.puk"), "c.puk");
    EXPECT_EQ(path::DirName("a\\b/c.puk"), "a\\b");
    // Joining keeps only one separator between the two parts when both of them supply one.
    EXPECT_EQ(path::Join("/a/", "/b"), "/a/b");
}

}  // namespace
