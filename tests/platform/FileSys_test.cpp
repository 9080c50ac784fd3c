/*
 * Tests the fsys layer, which presents Windows-style file calls over POSIX: attribute flags,
 * sorted and filtered listings, drive type and free space, copy and move that keep existing
 * targets, atomic writes, and bounded reads of a file's start. Each test works inside its own
 * TempDir. The drive-type classifier is a global hook, so a test that replaces it also resets it
 * before finishing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestUtil.h"
#include "platform/FileSys.h"

namespace {

TEST(FileSys, AttributesFollowTheMapping) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "plain.puk", "x");
    testutil::WriteFile(dir / "locked.puk", "x");
    testutil::WriteFile(dir / ".hidden", "x");
    ASSERT_TRUE(fsys::SetReadOnly(dir / "locked.puk", true));
    // A plain writable file reports only ARCHIVE; write protection reports READONLY, and a name
    // starting with a dot reports HIDDEN.
    EXPECT_EQ(fsys::GetFileAttributes(dir / "plain.puk"), fsys::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(fsys::GetFileAttributes(dir / "locked.puk"), fsys::FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(fsys::GetFileAttributes(dir / ".hidden"), fsys::FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(fsys::GetFileAttributes(dir.Path()) & fsys::FILE_ATTRIBUTE_DIRECTORY, fsys::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(fsys::GetFileAttributes(dir / "missing"), fsys::INVALID_FILE_ATTRIBUTES);
    // Clearing write protection brings the locked file back to ARCHIVE alone.
    ASSERT_TRUE(fsys::SetReadOnly(dir / "locked.puk", false));
    EXPECT_EQ(fsys::GetFileAttributes(dir / "locked.puk"), fsys::FILE_ATTRIBUTE_ARCHIVE);
}

TEST(FileSys, ListingsAreSortedByNameWithoutCase) {
    testutil::TempDir dir;
    for (const char* n : {"b.puk", "A.puk", "c.PUK", "a2.txt", "Б.puk", "а.puk"}) testutil::WriteFile(dir / n, "x");
    std::filesystem::create_directories(dir / "sub");
    std::vector<std::string> names;
    for (const auto& e : fsys::ListDir(dir.Path(), "*.puk")) names.push_back(e.name);
    // The order ignores case within each alphabet, and Latin names come before Cyrillic ones;
    // a2.txt fails the pattern, and the folder sub is left out as well.
    EXPECT_EQ(names, (std::vector<std::string>{"A.puk", "b.puk", "c.PUK", "а.puk", "Б.puk"}));
    auto all = fsys::ListDir(dir.Path());
    // With no pattern, the listing has the six files plus the folder sub, for 7 entries.
    EXPECT_EQ(all.size(), 7u);
    // As under Windows, "*.*" also matches a name that has no dot.
    EXPECT_TRUE(fsys::WildcardMatch("*.*", "noext"));
    // Each ? stands for exactly one character, so six of them match the six digits of 120000.
    EXPECT_TRUE(fsys::WildcardMatch("??????_??.puk", "120000_01.puk"));
    EXPECT_FALSE(fsys::WildcardMatch("*.puk", "x.wav"));
}

TEST(FileSys, DriveTypeIsInjectable) {
    testutil::TempDir dir;
    // A path that does not exist reports DRIVE_NO_ROOT_DIR.
    EXPECT_EQ(fsys::GetDriveType(dir / "no/such/folder"), fsys::DRIVE_NO_ROOT_DIR);
    int real = fsys::GetDriveType(dir.Path());
    EXPECT_TRUE(real == fsys::DRIVE_FIXED || real == fsys::DRIVE_REMOTE || real == fsys::DRIVE_REMOVABLE) << real;
    // Once a classifier is installed, its answer replaces the real one for any path.
    fsys::SetDriveTypeClassifier([](const std::string&) { return fsys::DRIVE_CDROM; });
    EXPECT_EQ(fsys::GetDriveType(dir.Path()), fsys::DRIVE_CDROM);
    // An empty function removes the hook, and the real classification comes back.
    fsys::SetDriveTypeClassifier({});
    EXPECT_EQ(fsys::GetDriveType(dir.Path()), real);
    uint64_t freeBytes = 0, total = 0;
    EXPECT_TRUE(fsys::GetDiskFreeSpace(dir.Path(), freeBytes, total));
    EXPECT_GT(total, 0u);
}

TEST(FileSys, CopiesAndMovesNeverOverwriteUnasked) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "a", "first");
    testutil::WriteFile(dir / "b", "second");
    // When the third argument is true the copy refuses an existing target, and the target keeps
    // its contents.
    EXPECT_FALSE(fsys::CopyFile(dir / "a", dir / "b", true));
    EXPECT_EQ(testutil::ReadFile(dir / "b"), "second");
    EXPECT_TRUE(fsys::CopyFile(dir / "a", dir / "b", false));
    EXPECT_EQ(testutil::ReadFile(dir / "b"), "first");
    // A move never replaces an existing target, whatever the copy flag allowed before it.
    EXPECT_FALSE(fsys::MoveFile(dir / "a", dir / "b"));
    EXPECT_TRUE(fsys::MoveFile(dir / "a", dir / "c"));
    EXPECT_FALSE(fsys::Exists(dir / "a"));
    std::filesystem::create_directories(dir / "folder");
    // DeleteRegularFile refuses a directory and leaves it in place.
    EXPECT_FALSE(fsys::DeleteRegularFile(dir / "folder"));
    EXPECT_TRUE(fsys::IsDirectory(dir / "folder"));
    EXPECT_TRUE(fsys::WriteFileAtomic(dir / "res", "done"));
    EXPECT_EQ(testutil::ReadFile(dir / "res"), "done");
    // After the write succeeds, no temporary file whose name starts with res.tmp is left next to
    // the result.
    EXPECT_EQ(fsys::ListDir(dir.Path(), "res.tmp*").size(), 0u);
}

// Message files and a request program's result are read with a bound, and a
// pipe or a device put in a file's place is refused instead of blocking the reader.
TEST(FileSys, AFilesStartIsReadUpToItsBoundAndOnlyFromARegularFile) {
    testutil::TempDir dir;
    testutil::WriteFile(dir / "short.wav", "abc");
    testutil::WriteFile(dir / "long.wav", std::string(200000, 'x'));
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    std::filesystem::create_directories(dir / "folder.wav");
    struct Case {
        const char* name;
        size_t max;
        bool opens;
        size_t size;
    };
    // The cases cover a file shorter than the bound, one cut off at the bound, a bound larger than
    // the file, a zero bound, and three paths that must not open: an absent file, a FIFO and a
    // directory.
    for (const Case& c : {Case{"short.wav", 1023, true, 3}, Case{"long.wav", 1023, true, 1023},
                          Case{"long.wav", 1000000, true, 200000}, Case{"short.wav", 0, true, 0},
                          Case{"missing.wav", 1023, false, 0}, Case{"pipe.wav", 1023, false, 0},
                          Case{"folder.wav", 1023, false, 0}}) {
        SCOPED_TRACE(std::string(c.name) + " up to " + std::to_string(c.max));
        // Starting the buffer with two bytes shows that the call replaces its contents, and also
        // empties it when it refuses.
        std::vector<uint8_t> out{1, 2};
        EXPECT_EQ(fsys::ReadFileStart(dir / c.name, c.max, out), c.opens);
        EXPECT_EQ(out.size(), c.size);
    }
}

}  // namespace
