/*
 * Checks a registry emulation that keeps its keys and values in a text store below the user's
 * configuration folder. Keys appear there as bracketed path lines, values as name, type letter and
 * escaped text. A test usually writes through one TRegistry and reads through another, so what the
 * two share has to pass through the store on disk. Child processes stand in for other programs,
 * and they also hold changes to user id, signals or limits that must not reach the test runner.
 * Other tests write the store by hand or compare its bytes, which makes the text format itself
 * part of what is checked.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/Process.h"
#include "fixtures/TempDir.h"
#include "rtl/Registry.h"

using namespace Zavolant::Rtl;
using Zavolant::Testing::FileMode;
using Zavolant::Testing::ReadWholeFile;
using Zavolant::Testing::RunInChildProcess;
using Zavolant::Testing::RunInChildProcessesAtOnce;
using Zavolant::Testing::ScopedConfigHome;
using Zavolant::Testing::WriteWholeFile;

namespace {

using Lines = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so Home is set up before the body runs and
// torn down after it. Store() has to spell the same path as TRegistry::StoreFileName(); the first
// test compares the two, and the others rely on it when they touch the store directly.
class RegistryTest : public ::testing::Test {
protected:
    ScopedConfigHome Home;
    std::string Store() const { return Home.Path() + "/Zavolant/registry"; }
};

}  // namespace

TEST_F(RegistryTest, StoreFileFollowsXdgConfigHome) {
    EXPECT_EQ(TRegistry::StoreFileName(), Store());
    const char* home = std::getenv("HOME");
    // An empty value counts as unset, and the XDG rules have relative paths ignored, so both must
    // lead to .config below HOME. Taking "relative/path" literally would make the store depend on
    // the current folder.
    for (const char* value : {"", "relative/path"}) {
        setenv("XDG_CONFIG_HOME", value, 1);
        // Without HOME there is no expected path to build, and constructing a std::string from a
        // null pointer is undefined.
        if (home) {
            EXPECT_EQ(TRegistry::StoreFileName(), std::string(home) + "/.config/Zavolant/registry") << value;
        }
    }
    // The loop leaves "relative/path" in the environment of the whole process, so the value from
    // the fixture is put back before the test ends.
    setenv("XDG_CONFIG_HOME", Home.Path().c_str(), 1);
}

// With no configuration folder at all the store is refused, never put in a
// shared folder such as /tmp where other users could read or plant it.
TEST_F(RegistryTest, NoConfigurationFolderRaises) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become a user without a home folder";
    // Giving up root cannot be undone and the environment belongs to the whole process, so this
    // runs in a child. Its exit code tells what happened: 0 for the expected message, 1 if the key
    // opened, 2 for another registry message, 3 if the ids could not be changed. The group is
    // changed before the user, because after setuid the process may no longer change its group.
    const int code = RunInChildProcess([] {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("HOME");
        // A user id without a password-file entry has no home folder.
        if (::setgid(54321) != 0 || ::setuid(54321) != 0) return 3;
        // The constructor is inside the try as well, so the error may come from it or from
        // OpenKey.
        try {
            TRegistry reg;
            reg.OpenKey("\\SOFTWARE\\Zavolant", true);
            return 1;
        } catch (const ERegistryException& e) {
            return std::string(e.Message()).find("registry store") != std::string::npos ? 0 : 2;
        }
    });
    EXPECT_EQ(code, 0);
}

TEST_F(RegistryTest, KeyWithoutValueIsDistinctFromNoKey) {
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(reg.Access(), KEY_ALL_ACCESS);
    EXPECT_FALSE(reg.KeyExists("\\SOFTWARE\\Zavolant"));
    EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\Zavolant", false));
    EXPECT_FALSE(reg.OpenKeyReadOnly("\\SOFTWARE\\Zavolant"));
    EXPECT_FALSE(std::filesystem::exists(Store()));  // failed opens write nothing

    // The second argument asks for the key to be created. The key must reach the store at once and
    // without any value, since the second object below looks for it there.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Zavolant", true));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Zavolant");
    EXPECT_FALSE(reg.ValueExists("ConfigFileName5"));
    // A missing string reads as empty text, so ReadString cannot tell a missing value from an
    // empty one; ValueExists can.
    EXPECT_EQ(reg.ReadString("ConfigFileName5"), "");
    reg.CloseKey();
    EXPECT_FALSE(reg.HasOpenKey());

    // This object shares nothing with reg but the store. The paths differ in case from the one
    // written, so keys must be matched without regard to case.
    TRegistry other(KEY_READ);
    EXPECT_TRUE(other.KeyExists("\\software\\ZAVOLANT"));
    // The parent was never opened by itself; creating SOFTWARE\Zavolant has to make it exist too.
    EXPECT_TRUE(other.KeyExists("\\SOFTWARE"));
    ASSERT_TRUE(other.OpenKeyReadOnly("\\software\\zavolant"));
    TStringList l;
    other.GetValueNames(l);
    EXPECT_EQ(l.Count(), 0);

    // Both the store and its folder are for the owner alone: 0600 is read and write, and 0700 adds
    // the search right a folder needs.
    EXPECT_EQ(FileMode(Store()), 0600u);
    EXPECT_EQ(FileMode(Home.Path() + "/Zavolant"), 0700u);
}

TEST_F(RegistryTest, TypedValuesRoundTrip) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Zavolant", true));
        struct Case {
            const char* Name;
            std::string Value;
        };
        // Several values hold characters that the store uses as syntax: line breaks, the percent
        // sign of escapes, brackets, semicolon and equals sign. The value named Special also ends
        // in a tab and a space, which a reader that trims its lines would lose.
        std::vector<Case> cases = {
            {"Plain", "/home/u/ZAVOConnections5.ini"}, {"Empty", ""},
            {"Lines", "a\nb\r\nc"},                    {"Special", "%20=[x];\\y\t "},
            {"Utf8", "größe ✓"},                        {"with = sign", "v"},
        };
        for (auto& c : cases) reg.WriteString(c.Name, c.Value);
        reg.WriteInteger("Count", -42);
        reg.WriteBool("Flag", true);
        reg.WriteString("Plain", "/replaced.ini");  // replaces the earlier value

        TRegistry reader(KEY_READ);
        ASSERT_TRUE(reader.OpenKeyReadOnly("\\SOFTWARE\\Zavolant"));
        for (auto& c : cases) {
            // Plain was written a second time, so its value in the table is out of date; it is
            // checked on its own below, under a name in other case.
            if (std::string(c.Name) != "Plain") {
                EXPECT_EQ(reader.ReadString(c.Name), c.Value) << c.Name;
            }
        }
        EXPECT_EQ(reader.ReadString("PLAIN"), "/replaced.ini");
        EXPECT_EQ(reader.ReadInteger("count"), -42);
        EXPECT_TRUE(reader.ReadBool("Flag"));
        EXPECT_EQ(reader.GetDataType("Count"), rdInteger);
        EXPECT_EQ(reader.GetDataType("Empty"), rdString);
        EXPECT_EQ(reader.GetDataType("None"), rdUnknown);
        TStringList names;
        reader.GetValueNames(names);
        // Six names from the table plus Count and Flag make eight. The second write of Plain must
        // not add a ninth.
        EXPECT_EQ(names.Count(), 8);
    }
}

// Covers three ways of being refused: a value of another type, an object that may only read, and
// an object with no key open. Reading a missing integer raises, while a missing string gives empty
// text, because no integer could stand for "not there".
TEST_F(RegistryTest, WrongTypesAndReadOnlyWritesRaise) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    reg.WriteInteger("Number", 5);
    reg.WriteString("Text", "x");
    EXPECT_THROW(reg.ReadString("Number"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
    EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);

    // Here the access mask given to the constructor forbids writing, even though the key is opened
    // with plain OpenKey. The readOnly object below has full access and is limited by
    // OpenKeyReadOnly instead; both ways must refuse writes.
    TRegistry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKey("\\K", false));
    try {
        reader.WriteString("Text", "y");
        FAIL() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_NE(e.Message().find("reading only"), std::string::npos) << e.Message();
    }
    // A refused deletion is reported by the result, not by an exception. The read through reg
    // further down shows that neither the write nor the deletion got through.
    EXPECT_FALSE(reader.DeleteValue("Text"));
    TRegistry readOnly;
    ASSERT_TRUE(readOnly.OpenKeyReadOnly("\\K"));
    EXPECT_THROW(readOnly.WriteInteger("Number", 1), ERegistryException);
    EXPECT_EQ(reg.ReadString("Text"), "x");

    TRegistry closed;
    EXPECT_THROW(closed.WriteString("a", "b"), ERegistryException);
    EXPECT_EQ(closed.ReadString("a"), "");
}

TEST_F(RegistryTest, RelativePathsSubkeysAndDeletion) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Top", true));
    // Without a leading backslash the path starts at the open key, here Top, and both missing
    // levels are created in one call.
    ASSERT_TRUE(reg.OpenKey("Child\\Grand", true));  // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Top\\Child\\Grand");
    reg.WriteString("v", "1");
    // Going back to Top by its absolute path matters: otherwise Second would be created below
    // Grand, which is still the open key.
    ASSERT_TRUE(reg.OpenKey("\\Top", false));
    ASSERT_TRUE(reg.OpenKey("Second", true));
    ASSERT_TRUE(reg.OpenKey("\\Top\\", false));
    TStringList keys;
    reg.GetKeyNames(keys);
    // Only direct children are listed, so Grand does not appear although it lies below Child.
    EXPECT_EQ(keys.ToVector(), (Lines{"Child", "Second"}));
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_TRUE(reg.KeyExists("Child"));

    // Deletion takes the whole subtree, so Grand goes with Child, while the sibling Second stays.
    // Deleting the same key again returns false.
    EXPECT_TRUE(reg.DeleteKey("\\TOP\\child"));
    EXPECT_FALSE(reg.KeyExists("\\Top\\Child\\Grand"));
    EXPECT_FALSE(reg.DeleteKey("\\Top\\Child"));
    EXPECT_TRUE(reg.KeyExists("\\Top\\Second"));

    ASSERT_TRUE(reg.OpenKey("\\Top\\Second", false));
    reg.WriteString("a", "1");
    EXPECT_TRUE(reg.DeleteValue("A"));
    EXPECT_FALSE(reg.DeleteValue("A"));
    EXPECT_FALSE(reg.ValueExists("a"));
    EXPECT_TRUE(reg.KeyExists("\\Top\\Second"));  // the key stays without values

    // Under this root even a request to create the key returns false, and Top, which exists for
    // the current user, is not visible.
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKey("\\Top", true));
    EXPECT_FALSE(reg.KeyExists("\\Top"));
}

TEST_F(RegistryTest, CorruptStoreRaisesRegistryError) {
    std::filesystem::create_directories(Home.Path() + "/Zavolant");
    struct Case {
        const char* What;
        std::string Content;
    };
    // Each text has a single defect. The first needs its length of 11 given, since the constructor
    // taking a plain literal would stop at the zero byte: 4 characters of key line, a line break,
    // 5 of value line and the zero. In the last, %5C decodes to a backslash, which separates keys
    // in a path and so cannot be part of one name.
    std::vector<Case> cases = {
        {"not text", std::string("[\\A]\nv=s:x\0", 11)},
        {"value outside a key", "v=s:x\n"},
        {"unknown type", "[\\A]\nv=q:x\n"},
        {"line without '='", "[\\A]\nflag\n"},
        {"bad integer", "[\\A]\nv=i:12a\n"},
        {"bad escape", "[\\A]\nv=s:%G1\n"},
        {"bad key line", "[A]\n"},
        {"key name holding a backslash", "[\\A%5CB]\n"},
    };
    for (auto& c : cases) {
        WriteWholeFile(Store(), c.Content);
        TRegistry reg;
        try {
            // Asking for a key is enough to raise, even where the key line for A is well formed
            // and the damage comes after it.
            reg.KeyExists("\\A");
            ADD_FAILURE() << c.What << ": no error";
        } catch (const ERegistryException& e) {
            EXPECT_NE(e.Message().find(Store()), std::string::npos) << c.What << ": " << e.Message();
        }
    }
}

TEST_F(RegistryTest, HandWrittenStoreIsRead) {
    std::filesystem::create_directories(Home.Path() + "/Zavolant");
    // Mixes what a person may write: a comment, an empty line, CRLF line ends, a space in a key
    // name, an escaped line break and a repeated name.
    WriteWholeFile(Store(), "; comment\r\n\r\n[\\My Soft\\Z]\r\nname=s:a%0Ab\r\nn=i:7\r\nname=s:last\r\n[\\Other]\r\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\my soft\\z"));
    EXPECT_EQ(reg.ReadString("NAME"), "last");  // a repeated name: the last line wins
    EXPECT_EQ(reg.ReadInteger("n"), 7);
    // A lone backslash opens the root. The names come back in the case in which the store spells
    // them, not as they were opened above.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\"));
    TStringList keys;
    reg.GetKeyNames(keys);
    EXPECT_EQ(keys.ToVector(), (Lines{"My Soft", "Other"}));
}

TEST_F(RegistryTest, FailedWriteRaisesAndKeepsTheStore) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\A", true));
    reg.WriteString("v", "1");
    std::string before = ReadWholeFile(Store());
    // Replace the store by a non-empty folder: the final rename must fail.
    std::filesystem::rename(Store(), Store() + ".saved");
    std::filesystem::create_directories(Store() + "/blocker");
    try {
        reg.WriteString("v", "2");
        FAIL() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_NE(e.Message().find(Store()), std::string::npos) << e.Message();
    }
    // The blocking folder is removed and the saved store moved back, so that its bytes can be
    // compared with those from before the failed write.
    std::filesystem::remove_all(Store());
    std::filesystem::rename(Store() + ".saved", Store());
    EXPECT_EQ(ReadWholeFile(Store()), before);
    // Any other entry would be a temporary file left over from the failed write. The lock file is
    // expected to stay.
    Lines entries;
    for (auto& e : std::filesystem::directory_iterator(Home.Path() + "/Zavolant"))
        entries.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Lines{"registry", "registry.lock"}));
}

// What one process writes, another reads at once.
TEST_F(RegistryTest, AnotherProcessSeesWhatOneWrote) {
    // The reader looks before the store has the key, so it has had the chance to keep an answer
    // that the child then makes out of date.
    TRegistry reader(KEY_READ);
    EXPECT_FALSE(reader.KeyExists("\\Shared"));
    ASSERT_EQ(RunInChildProcess([] {
                  TRegistry writer;
                  if (!writer.OpenKey("\\Shared", true)) return 1;
                  writer.WriteString("Path", "/from/child.ini");
                  return 0;
              }),
              0);
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\Shared"));
    EXPECT_EQ(reader.ReadString("Path"), "/from/child.ini");
}

// Texts are byte strings: bytes that are not UTF-8 (a path written by an
// 8-bit program) come back unchanged, in names and key paths too.
TEST_F(RegistryTest, AnyBytesRoundTrip) {
    struct Case {
        const char* What;
        std::string Key;
        std::string Name;
        std::string Value;
    };
    // The cases share one store, and those using key K and name v replace each other's value. A
    // hex escape in a C++ literal takes in every hex digit after it, so a byte followed by a
    // letter from a to f would need the literal split in two.
    std::vector<Case> cases = {
        {"Latin-1 value", "\\K", "v", "/home/j\xF6rg/conn.ini"},
        {"lone continuation bytes", "\\K", "v", "\x80\xBF"},
        {"truncated UTF-8 at the end", "\\K", "v", "ab\xE2\x9C"},
        {"overlong form", "\\K", "v", "\xC0\xAF"},
        {"Latin-1 value name", "\\K", "n\xE4me", "x"},
        {"Latin-1 key", "\\K\xE9y", "v", "y"},
        {"UTF-8 next to a bad byte", "\\K", "v", "\xC3\xA4\xFF\xC3\xB6"},
    };
    for (auto& c : cases) {
        {
            TRegistry writer;
            ASSERT_TRUE(writer.OpenKey(c.Key, true)) << c.What;
            writer.WriteString(c.Name, c.Value);
        }
        TRegistry reader(KEY_READ);
        ASSERT_TRUE(reader.OpenKeyReadOnly(c.Key)) << c.What;
        EXPECT_EQ(reader.ReadString(c.Name), c.Value) << c.What;
        TStringList names;
        reader.GetValueNames(names);
        // Finding the value by name is not enough: the listed name must also come back from its
        // form in the store.
        EXPECT_GE(names.IndexOf(c.Name), 0) << c.What;
    }
}

// Two processes write values at the same time, to one key and to keys of
// their own, while each keeps what it read: every value of both is in the
// store afterwards, and each process saw the other's.
TEST_F(RegistryTest, TwoWritersAtOnceLoseNoValue) {
    constexpr int perWriter = 200;
    // The returned function runs after this call has ended, so it copies Name; the reference would
    // be dangling by then. perWriter is a constant and needs no capture.
    auto writer = [](const std::string& Name) {
        return [Name] {
            TRegistry shared, own;
            if (!shared.OpenKey("\\Shared", true) || !own.OpenKey("\\Own\\" + Name, true)) return 1;
            for (int i = 0; i < perWriter; ++i) {
                shared.WriteString(Name + std::to_string(i), "s" + std::to_string(i));
                own.WriteInteger("v" + std::to_string(i), i);
            }
            // The other writer's values are read, whatever this one kept.
            TStringList names;
            // The count may be anything from 200 to 400, depending on how far the other process
            // has come. Fewer than 200 would mean that this process lost some of its own values.
            shared.GetValueNames(names);
            return names.Count() >= perWriter ? 0 : 2;
        };
    };
    EXPECT_EQ(RunInChildProcessesAtOnce({writer("First"), writer("Second")}), (std::vector<int>{0, 0}));
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Shared"));
    TStringList names;
    reg.GetValueNames(names);
    EXPECT_EQ(names.Count(), 2 * perWriter);
    // Mismatches are counted over 800 reads, 200 texts and 200 integers for each writer, so a
    // broken store gives one failure instead of hundreds.
    int wrong = 0;
    for (const char* name : {"First", "Second"}) {
        for (int i = 0; i < perWriter; ++i)
            wrong += reg.ReadString(name + std::to_string(i)) != "s" + std::to_string(i);
        TRegistry own(KEY_READ);
        ASSERT_TRUE(own.OpenKeyReadOnly(std::string("\\Own\\") + name));
        for (int i = 0; i < perWriter; ++i) wrong += own.ReadInteger("v" + std::to_string(i)) != i;
    }
    EXPECT_EQ(wrong, 0);
}

// What a process read it keeps until the store changes: a change by another
// process, a deletion (which rewrites the store) and a store replaced by
// another program are all seen at the next call.
TEST_F(RegistryTest, KeptStoreFollowsEveryChangeOnDisk) {
    // This object stays open on K through the whole test and is never reopened, so each later read
    // shows whether it noticed the change.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    reg.WriteString("v", "mine");
    ASSERT_EQ(RunInChildProcess([] {
                  TRegistry other;
                  if (!other.OpenKey("\\K", false)) return 1;
                  other.WriteString("v", "theirs");
                  other.WriteString("w", "added");
                  return 0;
              }),
              0);
    EXPECT_EQ(reg.ReadString("v"), "theirs");
    EXPECT_EQ(reg.ReadString("w"), "added");
    ASSERT_EQ(RunInChildProcess([] { return TRegistry().DeleteKey("\\K") ? 0 : 1; }), 0);
    EXPECT_FALSE(reg.KeyExists("\\K"));
    // The open key is gone, yet reading gives empty text, as for any missing value, and does not
    // raise.
    EXPECT_EQ(reg.ReadString("v"), "");

    // Written beside the store and renamed over it, so the path now leads to a different file,
    // which reg had no part in writing.
    const std::string replacement = Store() + ".new";
    WriteWholeFile(replacement, "[\\K]\nv=s:replaced\n");
    std::filesystem::rename(replacement, Store());
    // The open key is found again by its path, although it was deleted and came back in between.
    EXPECT_EQ(reg.ReadString("v"), "replaced");
    reg.WriteString("x", "after");  // appended to the replacement
    EXPECT_EQ(ReadWholeFile(Store()), "[\\K]\nv=s:replaced\nx=s:after\n");
}

// Values are appended as lines; a store whose last line has no line break
// (written by hand) gets one first, and a store that grows by replaced values
// is rewritten compactly now and then, so it stays small.
TEST_F(RegistryTest, AppendedLinesStayReadableAndCompact) {
    std::filesystem::create_directories(Home.Path() + "/Zavolant");
    WriteWholeFile(Store(), "[\\K]\nv=s:by hand");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", false));
    reg.WriteString("w", "1");
    // Without the added line break the new line would run on as "by handw=s:1" and change v. The
    // key line is not repeated, because K is already the last key in the store.
    EXPECT_EQ(ReadWholeFile(Store()), "[\\K]\nv=s:by hand\nw=s:1\n");

    const std::string text(100, 't');
    // Each write takes about 108 bytes as a line, some 325,000 in all if nothing were dropped. The
    // limit of 204,800 can therefore hold only if the store is compacted along the way.
    for (int i = 0; i < 3000; ++i) reg.WriteString("w", text + std::to_string(i));
    EXPECT_LT(std::filesystem::file_size(Store()), 200u * 1024u);
    TRegistry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\K"));
    EXPECT_EQ(reader.ReadString("w"), text + "2999");
    EXPECT_EQ(reader.ReadString("v"), "by hand");
}

// An append cut short (the file size limit stops it, as a full disk would)
// takes the store back to what it was: no half line is left to read as
// damage.
TEST_F(RegistryTest, InterruptedAppendKeepsTheStore) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\K", true));
        reg.WriteString("v", "1");
    }
    const std::string before = ReadWholeFile(Store());
    const int code = RunInChildProcess(
        [&] {
            // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error
            // that the code can handle.
            std::signal(SIGXFSZ, SIG_IGN);
            // Ten bytes of room let an append begin but not finish a line of more than 1000
            // characters. The hard limit is lowered too, which an ordinary process cannot raise
            // again, so this belongs in the child.
            const rlim_t size = static_cast<rlim_t>(before.size()) + 10;
            rlimit limit{size, size};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            TRegistry reg;
            if (!reg.OpenKey("\\K", false)) return 1;
            try {
                reg.WriteString("long", std::string(1000, 'x'));
                return 2;
            } catch (const ERegistryException& e) {
                return std::string(e.Message()).find(Store()) != std::string::npos ? 0 : 3;
            }
        },
        4);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadWholeFile(Store()), before);
    // Equal bytes are not the whole test: a new reader must also parse the store, find the old
    // value and know nothing of the one that failed.
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\K"));
    EXPECT_EQ(reg.ReadString("v"), "1");
    EXPECT_FALSE(reg.ValueExists("long"));
}
