/*
 * These tests check which symbolic links a file write goes through: a chain is followed when its
 * links all belong to the effective user and refused when one of them belongs to somebody else.
 * The fixture supplies a scratch folder with a link and the file behind it. ExpectRefused runs a
 * write and compares the folder before and after, so the link has to be in place before it is
 * called. The table test covers WriteFileAtomically, and the last test puts the ini file, the
 * change lock and the registry store to the same check.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/TempDir.h"
#include "rtl/Files.h"
#include "rtl/IniFiles.h"
#include "rtl/Registry.h"

using namespace Zavolant::Rtl;
using Zavolant::Testing::MakeSymlink;
using Zavolant::Testing::OtherUserId;
using Zavolant::Testing::ReadWholeFile;
using Zavolant::Testing::ScopedConfigHome;
using Zavolant::Testing::TempDir;
using Zavolant::Testing::WriteWholeFile;

namespace {

using Lines = std::vector<std::string>;

// Sorted because directory_iterator gives no fixed order, and two listings are compared with ==.
Lines FolderEntries(const std::string& Folder) {
    Lines names;
    for (auto& e : std::filesystem::directory_iterator(Folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A link planted by another user must not make this (root) process write
// through it; one of its own it follows.
class LinkRuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
    }
    // Must stay ahead of Victim and Link, whose initializers call Dir.File: members are built in
    // the order they are declared.
    TempDir Dir;
    const std::string Victim = Dir.File("victim.txt");
    const std::string Link = Dir.File("link.ini");

    // Write must fail with a message naming Link and another user's link, and
    // leave the victim and the folder as they were.
    void ExpectRefused(const std::function<void()>& Write, const char* What) {
        // Written before the listing is taken, so that the victim's own creation does not count as
        // a change.
        WriteWholeFile(Victim, "untouched\n");
        const Lines before = FolderEntries(Dir.Path());
        try {
            Write();
            // ADD_FAILURE records the failure and carries on, so the checks on the victim and the
            // folder below still run.
            ADD_FAILURE() << What << ": no error";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(Link), std::string::npos) << What << ": " << e.Message();
            EXPECT_NE(e.Message().find("another user"), std::string::npos) << What << ": " << e.Message();
        }
        EXPECT_EQ(ReadWholeFile(Victim), "untouched\n") << What;
        // A temporary file left behind by the refused write would show up here as an extra name.
        EXPECT_EQ(FolderEntries(Dir.Path()), before) << What;
        EXPECT_TRUE(std::filesystem::is_symlink(Link)) << What;
    }
};

}  // namespace

TEST_F(LinkRuleTest, WritesFollowOnlyLinksOfTheirOwnUser) {
    struct Case {
        const char* What;
        // Links made before the write, in order: {target, link, owner}.
        std::vector<std::tuple<std::string, std::string, unsigned>> Links;
        bool Followed;
    };
    const unsigned self = ::geteuid();
    const std::string middle = Dir.File("middle");
    // The relative target "sub/../victim.txt" resolves only if "sub" exists.
    std::filesystem::create_directory(Dir.File("sub"));
    const std::vector<Case> cases = {
        {"own link", {{Victim, Link, self}}, true},
        {"own relative link into a subfolder", {{"sub/../victim.txt", Link, self}}, true},
        {"link of another user", {{Victim, Link, OtherUserId}}, false},
        {"own link to a link of another user", {{Victim, middle, OtherUserId}, {middle, Link, self}}, false},
        {"link of another user to an own link", {{Victim, middle, self}, {middle, Link, OtherUserId}}, false},
        {"chain of own links", {{Victim, middle, self}, {middle, Link, self}}, true},
    };
    for (const Case& c : cases) {
        for (const auto& [target, link, owner] : c.Links) MakeSymlink(target, link, owner);
        if (c.Followed) {
            // The old text makes the check below prove that the write reached the file behind the
            // link.
            WriteWholeFile(Victim, "old\n");
            WriteFileAtomically(Link, "new\n", 0600);
            EXPECT_EQ(ReadWholeFile(Victim), "new\n") << c.What;
            // Replacing Link itself by a regular file would also read back as "new", but only at
            // Link.
            EXPECT_TRUE(std::filesystem::is_symlink(Link)) << c.What;
        } else {
            ExpectRefused([&] { WriteFileAtomically(Link, "[Evil]\nPassword=x\n", 0600); }, c.What);
        }
        // Frees both names for the next case. remove deletes the link, not its target, and a
        // missing "middle" is no error.
        for (const auto& link : {Link, middle}) std::filesystem::remove(link);
    }
}

TEST_F(LinkRuleTest, DanglingOwnLinkCreatesItsTargetAndLoopsFail) {
    const std::string target = Dir.File("sub-new.ini");
    MakeSymlink(target, Link, ::geteuid());
    WriteFileAtomically(Link, "x\n", 0600);
    EXPECT_EQ(ReadWholeFile(target), "x\n");
    std::filesystem::remove(Link);

    // Both links belong to this user, so it is the loop that must raise the error, not the owner
    // rule.
    MakeSymlink(Dir.File("loop2"), Link, ::geteuid());
    MakeSymlink(Link, Dir.File("loop2"), ::geteuid());
    try {
        WriteFileAtomically(Link, "x\n", 0600);
        FAIL() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_NE(e.Message().find(Link), std::string::npos) << e.Message();
    }
}

// Every writer goes through the rule: the connections file, its change
// lock, and the per-user store.
TEST_F(LinkRuleTest, IniFilesAndTheRegistryStoreRefuseForeignLinks) {
    MakeSymlink(Victim, Link, OtherUserId);
    ExpectRefused(
        [&] {
            TMemIniFile ini(Link);
            ini.WriteString("Evil", "Password", "x");
            ini.UpdateFile();
        },
        "TMemIniFile.UpdateFile");
    // The object holds no edits here, and the call must be refused all the same.
    ExpectRefused([&] { TMemIniFile(Link).UpdateChangedSections(); }, "TMemIniFile.UpdateChangedSections");
    ExpectRefused([&] { TFileChangeLock lock(Link, 0600); }, "TFileChangeLock");

    ScopedConfigHome home;
    const std::string store = TRegistry::StoreFileName();
    std::filesystem::create_directories(std::filesystem::path(store).parent_path());
    {
        // Creates a real store holding v=1, which the rename below needs.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\K", true));
        reg.WriteString("v", "1");
    }
    std::filesystem::rename(store, Victim);
    MakeSymlink(Victim, store, OtherUserId);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", false));  // reading is not writing
    try {
        reg.WriteString("v", "2");
        FAIL() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_NE(e.Message().find("another user"), std::string::npos) << e.Message();
    }
    // The refused value must not stay in the object either: it still reads "1", not "2".
    EXPECT_EQ(reg.ReadString("v"), "1");
}
