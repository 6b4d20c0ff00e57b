#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/Process.h"
#include "fixtures/TempDir.h"
#include "rtl/IniFiles.h"

using namespace Zavolant::Rtl;
using Zavolant::Testing::FileMode;
using Zavolant::Testing::ReadWholeFile;
using Zavolant::Testing::RunInChildProcess;
using Zavolant::Testing::RunInChildProcessesAtOnce;
using Zavolant::Testing::TempDir;
using Zavolant::Testing::WriteWholeFile;

namespace {

using Lines = std::vector<std::string>;

Lines SectionValues(const TMemIniFile& Ini, const std::string& Section) {
    TStringList l;
    Ini.ReadSectionValues(Section, l);
    return l.ToVector();
}

Lines Sections(const TMemIniFile& Ini) {
    TStringList l;
    Ini.ReadSections(l);
    return l.ToVector();
}

Lines Keys(const TMemIniFile& Ini, const std::string& Section) {
    TStringList l;
    Ini.ReadSection(Section, l);
    return l.ToVector();
}

// Names in the folder other than the given ones (temporary leftovers).
Lines OtherEntries(const std::string& Folder, const Lines& Expected) {
    Lines other;
    for (auto& e : std::filesystem::directory_iterator(Folder)) {
        std::string name = e.path().filename().string();
        if (std::find(Expected.begin(), Expected.end(), name) == Expected.end()) other.push_back(name);
    }
    return other;
}

class IniFileTest : public ::testing::Test {
protected:
    TempDir Dir;
    std::string File = Dir.File("test.ini");
};

}  // namespace

TEST_F(IniFileTest, MissingOrUnnamedFileGivesEmptyObject) {
    for (const std::string& name : {std::string(), Dir.File("absent.ini"), Dir.File("no/such/folder/x.ini")}) {
        TMemIniFile ini(name);
        EXPECT_EQ(ini.FileName(), name);
        EXPECT_TRUE(Sections(ini).empty());
        EXPECT_EQ(ini.ReadString("A", "B", "dflt"), "dflt");
    }
}

TEST_F(IniFileTest, ReadingRules) {
    struct Case {
        const char* What;
        std::string Content;
        Lines SectionNames;
        Lines FirstSectionValues;
    };
    std::vector<Case> cases = {
        {"CRLF", "[A]\r\nk=v\r\nx=y\r\n", {"A"}, {"k=v", "x=y"}},
        {"LF, no final break", "[A]\nk=v", {"A"}, {"k=v"}},
        {"lone CR", "[A]\rk=v\r", {"A"}, {"k=v"}},
        {"BOM", "\xEF\xBB\xBF[A]\nk=v\n", {"A"}, {"k=v"}},
        {"comments and blanks", "; head\n\n[A]\n; c\n   \nk=v\n  ;x=y\n", {"A"}, {"k=v"}},
        {"lines before any section", "k=v\n[A]\nx=y\n", {"A"}, {"x=y"}},
        {"trimmed names and values", "  [ A ]  \n  key  =  some value  \n", {"A"}, {"key=some value"}},
        {"value holding '='", "[A]\nk=a=b\n", {"A"}, {"k=a=b"}},
        {"empty value", "[A]\nk=\n", {"A"}, {"k="}},
        {"line without '=' is a key with empty value", "[A]\nflag\nk=v\n", {"A"}, {"flag=", "k=v"}},
        {"repeated key: all lines kept", "[A]\nk=1\nk=2\n", {"A"}, {"k=1", "k=2"}},
        {"duplicated section merges into the first", "[A]\nk=1\n[B]\nb=1\n[a]\nm=2\n", {"A", "B"}, {"k=1", "m=2"}},
        {"empty section", "[A]\n[B]\nb=1\n", {"A", "B"}, {}},
        {"UTF-8 kept", "[Ä]\nk=größe\n", {"Ä"}, {"k=größe"}},
        {"invalid UTF-8 read as Latin-1", "[A]\nk=gr\xF6\xDF" "e\n", {"A"}, {"k=größe"}},
        {"unclosed bracket is a key", "[A]\n[oops\n", {"A"}, {"[oops="}},
    };
    for (auto& c : cases) {
        WriteWholeFile(File, c.Content);
        TMemIniFile ini(File);
        EXPECT_EQ(Sections(ini), c.SectionNames) << c.What;
        if (!c.SectionNames.empty()) {
            EXPECT_EQ(SectionValues(ini, c.SectionNames[0]), c.FirstSectionValues) << c.What;
        }
    }
}

TEST_F(IniFileTest, LookupsIgnoreLetterCaseAndFirstOccurrenceWins) {
    WriteWholeFile(File, "[Alias]\nDriverName=Sqlite\ndrivername=Other\nCount=12\nHex=$1F\nHex2=0x10\nBad=12x\n"
                         "On=1\nOff=0\n[Empty]\n");
    TMemIniFile ini(File);
    EXPECT_EQ(ini.ReadString("ALIAS", "DRIVERNAME", ""), "Sqlite");
    EXPECT_EQ(ini.ReadString("alias", "missing", "d"), "d");
    EXPECT_EQ(ini.ReadString("nosection", "DriverName", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("Alias", "Count", 0), 12);
    EXPECT_EQ(ini.ReadInteger("Alias", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Alias", "Hex2", 0), 16);
    EXPECT_EQ(ini.ReadInteger("Alias", "Bad", -5), -5);
    EXPECT_EQ(ini.ReadInteger("Alias", "DriverName", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Alias", "On", false));
    EXPECT_FALSE(ini.ReadBool("Alias", "Off", true));
    EXPECT_TRUE(ini.ReadBool("Alias", "Missing", true));
    EXPECT_EQ(Keys(ini, "alias"), (Lines{"DriverName", "drivername", "Count", "Hex", "Hex2", "Bad", "On", "Off"}));
    EXPECT_TRUE(ini.SectionExists("ALIAS"));
    EXPECT_FALSE(ini.SectionExists("Empty"));  // no keys: counts as absent
    EXPECT_TRUE(ini.HasSection("Empty"));
    EXPECT_FALSE(ini.SectionExists("None"));
    EXPECT_TRUE(ini.ValueExists("alias", "COUNT"));
    EXPECT_FALSE(ini.ValueExists("alias", "Nope"));
    EXPECT_FALSE(ini.ValueExists("None", "Count"));

    // Deleting the first line of a repeated key uncovers the next one; a key
    // written again after deletion goes to the end.
    ini.DeleteKey("ALIAS", "DRIVERNAME");
    EXPECT_EQ(ini.ReadString("Alias", "DriverName", ""), "Other");
    ini.WriteString("alias", "DRIVERNAME", "Third");
    EXPECT_EQ(ini.ReadString("Alias", "drivername", ""), "Third");
    ini.DeleteKey("Alias", "drivername");
    ini.DeleteKey("Alias", "Count");
    EXPECT_FALSE(ini.ValueExists("alias", "DriverName"));
    ini.WriteString("Alias", "DriverName", "Back");
    EXPECT_EQ(Keys(ini, "alias"), (Lines{"Hex", "Hex2", "Bad", "On", "Off", "DriverName"}));
    EXPECT_EQ(ini.ReadInteger("Alias", "Hex2", 0), 16);
}

// Sections are found through an index: it must follow erasing, clearing and
// reloading, and a repeated header still continues the first section.
TEST_F(IniFileTest, SectionLookupFollowsEveryChange) {
    TMemIniFile ini(File);
    for (int i = 0; i < 50; ++i) ini.WriteString("S" + std::to_string(i), "k", std::to_string(i));
    ini.EraseSection("s10");
    ini.EraseSection("S0");
    EXPECT_EQ(ini.ReadString("S10", "k", "gone"), "gone");
    for (int i : {1, 11, 49}) EXPECT_EQ(ini.ReadString("s" + std::to_string(i), "K", ""), std::to_string(i));
    ini.WriteString("S10", "k", "again");
    EXPECT_EQ(Sections(ini).back(), "S10");
    EXPECT_EQ(ini.ReadString("S10", "k", ""), "again");
    ini.Clear();
    EXPECT_EQ(ini.ReadString("S1", "k", "none"), "none");

    TStringList lines;
    lines.Add("[A]");
    lines.Add("x=1");
    lines.Add("[b]");
    lines.Add("[a]");
    lines.Add("y=2");
    ini.SetStrings(lines);
    EXPECT_EQ(Sections(ini), (Lines{"A", "b"}));
    EXPECT_EQ(SectionValues(ini, "a"), (Lines{"x=1", "y=2"}));
}

TEST_F(IniFileTest, ReadListsAreClearedFirst) {
    WriteWholeFile(File, "[A]\nk=v\n");
    TMemIniFile ini(File);
    TStringList l{"stale"};
    ini.ReadSectionValues("missing", l);
    EXPECT_EQ(l.Count(), 0);
    l.Add("stale");
    ini.ReadSections(l);
    EXPECT_EQ(l.ToVector(), (Lines{"A"}));
    ini.ReadSection("A", l);
    EXPECT_EQ(l.ToVector(), (Lines{"k"}));
}

TEST_F(IniFileTest, WritingEditsInMemoryAndUpdateFileRewritesWhole) {
    WriteWholeFile(File, "; comment\n[One]\na=1\nb=2\n[Two]\nx=y\n");
    TMemIniFile ini(File);
    ini.WriteString("ONE", "A", "10");  // replaced in place, first spelling kept
    ini.WriteString("One", "c", "3");   // appended
    ini.WriteInteger("Three", "n", -4);  // new section at the end
    ini.WriteBool("Three", "f", true);
    ini.DeleteKey("one", "B");
    ini.DeleteKey("one", "absent");
    ini.EraseSection("two");
    ini.EraseSection("absent");
    EXPECT_EQ(ReadWholeFile(File), "; comment\n[One]\na=1\nb=2\n[Two]\nx=y\n");  // nothing written yet
    ini.UpdateFile();
    EXPECT_EQ(ReadWholeFile(File), "[One]\na=10\nc=3\n\n[Three]\nn=-4\nf=1\n\n");

    TMemIniFile again(File);
    EXPECT_EQ(again.ReadString("one", "a", ""), "10");
    EXPECT_EQ(again.ReadInteger("three", "n", 0), -4);
}

TEST_F(IniFileTest, GetAndSetStrings) {
    TMemIniFile ini("");
    TStringList in;
    in.SetText("[S]\nk = v\n\n;c\n[T]\n");
    ini.SetStrings(in);
    TStringList out;
    ini.GetStrings(out);
    EXPECT_EQ(out.ToVector(), (Lines{"[S]", "k=v", "", "[T]", ""}));
    ini.Clear();
    EXPECT_TRUE(Sections(ini).empty());
}

TEST_F(IniFileTest, RenameWithAndWithoutReload) {
    WriteWholeFile(File, "[A]\nk=1\n");
    std::string other = Dir.File("other.ini");
    WriteWholeFile(other, "[B]\nk=2\n");
    TMemIniFile ini(File);
    ini.Rename(other, false);
    EXPECT_EQ(ini.FileName(), other);
    EXPECT_EQ(Sections(ini), (Lines{"A"}));
    ini.UpdateFile();
    EXPECT_EQ(ReadWholeFile(other), "[A]\nk=1\n\n");
    ini.Rename(File, true);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
    ini.Rename(Dir.File("missing.ini"), true);
    EXPECT_TRUE(Sections(ini).empty());
}

TEST_F(IniFileTest, NewFileGetsMode0600ExistingKeepsItsMode) {
    TMemIniFile ini(File);
    ini.WriteString("A", "Password", "secret");
    ini.UpdateFile();
    EXPECT_EQ(FileMode(File), 0600u);

    ASSERT_EQ(::chmod(File.c_str(), 0644), 0);
    ini.WriteString("A", "k", "v");
    ini.UpdateFile();
    EXPECT_EQ(FileMode(File), 0644u);
    EXPECT_TRUE(OtherEntries(Dir.Path(), {"test.ini"}).empty());
}

TEST_F(IniFileTest, WritingThroughASymlinkReplacesTheTarget) {
    std::string link = Dir.File("link.ini");
    WriteWholeFile(File, "[A]\n");
    ASSERT_EQ(::symlink(File.c_str(), link.c_str()), 0);
    TMemIniFile ini(link);
    ini.WriteString("A", "k", "v");
    ini.UpdateFile();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(File), "[A]\nk=v\n\n");
}

TEST_F(IniFileTest, FileThatIsNotTextRaisesAClearError) {
    WriteWholeFile(File, std::string("[A]\nk=v\0\x01\x02", 11));
    try {
        TMemIniFile ini(File);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message().find(File), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("not a text file"), std::string::npos) << e.Message();
    }
    // A folder in place of the file.
    std::filesystem::create_directory(Dir.File("folder.ini"));
    EXPECT_THROW(TMemIniFile(Dir.File("folder.ini")), EIniFileException);
    EXPECT_THROW(TMemIniFile("/dev/zero"), EIniFileException);
}

TEST_F(IniFileTest, VeryLongLinesWork) {
    std::string value(3 * 1024 * 1024, 'x');
    value[12345] = '=';
    TMemIniFile ini(File);
    ini.WriteString("Long", "k", value);
    ini.UpdateFile();
    TMemIniFile again(File);
    EXPECT_EQ(again.ReadString("long", "K", ""), value);
}

TEST_F(IniFileTest, FailedWriteRaisesAndLeavesNoPartialFile) {
    struct Case {
        const char* What;
        std::string Target;
    };
    // The target became a non-empty folder after reading (so the final rename
    // fails), or sits in a missing folder.
    std::string folder = Dir.File("taken.ini");
    for (auto& c : {Case{"target is a folder", folder}, Case{"missing folder", Dir.File("none/x.ini")},
                    Case{"no file name", ""}}) {
        TMemIniFile ini(c.Target);
        ini.WriteString("A", "k", "v");
        if (c.Target == folder) {
            std::filesystem::create_directory(folder);
            WriteWholeFile(folder + "/inside", "x");
        }
        try {
            ini.UpdateFile();
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EInOutError& e) {
            if (!c.Target.empty()) {
                EXPECT_NE(e.Message().find(c.Target), std::string::npos) << e.Message();
            }
            if (c.Target == folder) {
                EXPECT_NE(e.Message().find("Is a directory"), std::string::npos) << e.Message();
            }
        }
    }
    EXPECT_EQ(ReadWholeFile(folder + "/inside"), "x");
    EXPECT_TRUE(OtherEntries(Dir.Path(), {"taken.ini"}).empty());
}

// A write cut short half-way (the file size limit stops it, as a full disk
// would) leaves the old file whole and no temporary file behind.
TEST_F(IniFileTest, InterruptedWriteKeepsTheOldFile) {
    const std::string old = "[Keep]\nk=old\n";
    WriteWholeFile(File, old);
    const int code = RunInChildProcess(
        [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                TMemIniFile ini(File);
                ini.WriteString("Keep", "k", std::string(64 * 1024, 'n'));
                ini.UpdateFile();
                return 1;  // no error: the limit did not bite
            } catch (const EInOutError& e) {
                return std::string(e.Message()).find(File) != std::string::npos ? 0 : 2;
            }
        },
        3);
    ASSERT_NE(code, -1);  // the child ended normally
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadWholeFile(File), old);
    EXPECT_TRUE(OtherEntries(Dir.Path(), {"test.ini"}).empty());
}

// The change lock of a missing file creates it empty; a write that then
// fails leaves no file behind, as before.
TEST_F(IniFileTest, FailedWriteOfANewFileLeavesNoFile) {
    const int code = RunInChildProcess(
        [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            TMemIniFile ini(File);
            ini.WriteString("New", "k", std::string(64 * 1024, 'n'));
            for (auto write : {&TMemIniFile::UpdateFile, &TMemIniFile::UpdateChangedSections}) {
                try {
                    (ini.*write)();
                    return 1;
                } catch (const EInOutError&) {
                }
            }
            return 0;
        },
        3);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(OtherEntries(Dir.Path(), {}).empty());
}

// A writer killed half-way leaves its temporary file, a full copy of what it
// wrote (passwords included); the next write of the same file removes it.
// Temporary files of a live writer and of other files stay.
TEST_F(IniFileTest, LeftoversOfAKilledWriterGoAtTheNextWrite) {
    WriteWholeFile(File, "[Keep]\nk=old\n");
    const int code = RunInChildProcess([&] {
        rlimit limit{4096, 4096};  // SIGXFSZ kills the writer in the middle of the write
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TMemIniFile ini(File);
        ini.WriteString("Keep", "Password", std::string(64 * 1024, 's'));
        ini.UpdateFile();
        return 0;
    });
    EXPECT_EQ(code, -1);  // killed by the signal
    Lines left = OtherEntries(Dir.Path(), {"test.ini"});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".test.ini.tmp.", 0), 0u) << left[0];

    // pid 1 is alive; "other.ini" is another file.
    const std::string liveWriter = ".test.ini.tmp.1.AbCdEf", otherFile = ".other.ini.tmp.999999999.AbCdEf";
    WriteWholeFile(Dir.File(liveWriter), "x");
    WriteWholeFile(Dir.File(otherFile), "x");
    TMemIniFile ini(File);
    ini.WriteString("Keep", "k", "new");
    ini.UpdateFile();
    Lines after = OtherEntries(Dir.Path(), {"test.ini"});
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (Lines{otherFile, liveWriter}));
    EXPECT_EQ(ReadWholeFile(File), "[Keep]\nk=new\n\n");
}

// Files other than connections files take the process's usual mode: 0666
// less the umask. An existing file keeps its own.
TEST_F(IniFileTest, UmaskModeFollowsTheUmask) {
    struct Case {
        mode_t Umask;
        unsigned Expected;
    };
    for (auto c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}}) {
        std::string name = Dir.File("packet-" + std::to_string(c.Umask) + ".xml");
        mode_t before = ::umask(c.Umask);
        WriteFileAtomically(name, "<x/>", UmaskFileMode);
        ::umask(before);
        EXPECT_EQ(FileMode(name), c.Expected) << std::oct << c.Umask;
    }
    std::string kept = Dir.File("packet-18.xml");
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    WriteFileAtomically(kept, "<y/>", UmaskFileMode);
    EXPECT_EQ(FileMode(kept), 0640u);
}

// What cannot be written back as one "key=value" line is refused before it
// reaches memory, so that UpdateFile never writes a file that reads back
// differently (a line break would start a new key or section, a NUL would
// make the file unreadable).
TEST_F(IniFileTest, WritesThatCannotRoundTripRaise) {
    struct Case {
        const char* What;
        std::string Section;
        std::string Key;
        std::string Value;
    };
    std::vector<Case> cases = {
        {"LF in value", "A", "k", "x\n[Evil]\nk=v"},
        {"CR in value", "A", "k", "x\ry"},
        {"NUL in value", "A", "k", std::string("a\0b", 3)},
        {"LF in key", "A", "k\nz", "v"},
        {"'=' in key", "A", "k=z", "v"},
        {"key starting with ';'", "A", ";k", "v"},
        {"key starting with '['", "A", "[k]", "v"},
        {"LF in section", "A\nB", "k", "v"},
    };
    for (auto& c : cases) {
        TMemIniFile ini(File);
        try {
            ini.WriteString(c.Section, c.Key, c.Value);
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EIniFileException& e) {
            EXPECT_NE(e.Message().find(File), std::string::npos) << c.What << ": " << e.Message();
        }
        EXPECT_TRUE(Sections(ini).empty()) << c.What;
    }

    // Texts that do round trip are taken as they are.
    struct Good {
        std::string Section;
        std::string Key;
        std::string Value;
    };
    std::vector<Good> good = {
        {"A", "k", ""},          {"A b", "User Name", "a=b;c [d]"}, {"[x", "k;", "v"}, {"Ä", "größe", "ü"},
        {"A]", "", "empty key"}, {"", "k", "empty section"},
    };
    for (auto& g : good) {
        TMemIniFile ini(File);
        ini.WriteString(g.Section, g.Key, g.Value);
        ini.UpdateFile();
        TMemIniFile again(File);
        EXPECT_EQ(again.ReadString(g.Section, g.Key, "missing"), g.Value) << g.Section << "/" << g.Key;
    }

    // Outer blanks are not part of a name or value: they are trimmed when the
    // file is read again, as for any hand-written file.
    TMemIniFile ini(File);
    ini.WriteString(" S ", " k ", " v ");
    ini.UpdateFile();
    EXPECT_EQ(TMemIniFile(File).ReadString("S", "k", ""), "v");
}

// Two processes add aliases to one connections file at the same time, each
// one section per write, as two Administrators applying: every alias of both
// is in the file afterwards.
TEST_F(IniFileTest, TwoWritersAtOnceLoseNoSection) {
    constexpr int perWriter = 200;
    auto writer = [&](const std::string& Prefix) {
        return [this, Prefix] {
            TMemIniFile ini(File);
            for (int i = 0; i < perWriter; ++i) {
                ini.WriteString(Prefix + std::to_string(i), "DriverName", "Sqlite");
                ini.UpdateChangedSections();
            }
            return 0;
        };
    };
    EXPECT_EQ(RunInChildProcessesAtOnce({writer("First"), writer("Second")}), (std::vector<int>{0, 0}));
    TMemIniFile ini(File);
    Lines missing;
    for (const char* prefix : {"First", "Second"})
        for (int i = 0; i < perWriter; ++i)
            if (ini.ReadString(prefix + std::to_string(i), "DriverName", "") != "Sqlite")
                missing.push_back(prefix + std::to_string(i));
    EXPECT_EQ(missing.size(), 0u) << "lost, for one: " << (missing.empty() ? "" : missing[0]);
    EXPECT_EQ(Sections(ini).size(), 2u * perWriter);
    EXPECT_TRUE(OtherEntries(Dir.Path(), {"test.ini"}).empty());
}

// A whole-file write would undo what another writer did since the file was
// read: it is refused, and the file keeps the other writer's content. Read
// again, the same object writes.
TEST_F(IniFileTest, WholeFileWriteIsRefusedWhenTheFileChanged) {
    struct Case {
        const char* What;
        const char* Before;  // nullptr: no file
        const char* After;   // nullptr: removed
    };
    for (const Case& c : {Case{"another writer's change", "[A]\nk=1\n", "[A]\nk=1\n\n[B]\nk=2\n\n"},
                          Case{"a comment added by hand", "[A]\nk=1\n", "; note\n[A]\nk=1\n"},
                          Case{"created since", nullptr, "[B]\nk=2\n"},
                          Case{"removed since", "[A]\nk=1\n", nullptr}}) {
        std::filesystem::remove(File);
        if (c.Before) WriteWholeFile(File, c.Before);
        TMemIniFile ini(File);
        ini.WriteString("Mine", "k", "v");
        std::filesystem::remove(File);
        if (c.After) WriteWholeFile(File, c.After);
        try {
            ini.UpdateFile();
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EIniFileChanged& e) {
            EXPECT_NE(e.Message().find(File), std::string::npos) << c.What << ": " << e.Message();
            EXPECT_NE(e.Message().find("changed on disk"), std::string::npos) << c.What << ": " << e.Message();
        }
        EXPECT_EQ(std::filesystem::exists(File), c.After != nullptr) << c.What;
        if (c.After) {
            EXPECT_EQ(ReadWholeFile(File), c.After) << c.What;
        }
        EXPECT_TRUE(OtherEntries(Dir.Path(), c.After ? Lines{"test.ini"} : Lines{}).empty()) << c.What;

        ini.Rename(File, true);
        ini.WriteString("Mine", "k", "v");
        ini.UpdateFile();
        ini.WriteString("Mine", "k", "w");  // its own writes do not count as changes
        ini.UpdateFile();
        EXPECT_EQ(TMemIniFile(File).ReadString("Mine", "k", ""), "w") << c.What;
    }
}

// UpdateChangedSections puts in what this object changed and keeps what the
// file holds now everywhere else.
TEST_F(IniFileTest, ChangedSectionsMergeWithTheFileAsItIsNow) {
    WriteWholeFile(File, "[Edited]\nk=old\n[Erased]\nk=1\n[Theirs]\nk=old\n[Both]\nk=old\n[Renamed]\nk=r\n"
                         "[Cased]\nk=c\n");
    TMemIniFile mine(File);
    mine.WriteString("Edited", "k", "mine");
    mine.EraseSection("Erased");
    mine.WriteString("Added", "k", "mine");
    mine.WriteString("Both", "k", "mine");
    mine.EraseSection("Renamed");
    mine.WriteString("NewName", "k", "r");
    mine.EraseSection("Cased");
    mine.WriteString("CASED", "k", "c");
    {
        TMemIniFile theirs(File);
        theirs.WriteString("Theirs", "k", "theirs");
        theirs.WriteString("Both", "k", "theirs");
        theirs.WriteString("TheirNew", "k", "theirs");
        theirs.UpdateChangedSections();
    }
    mine.UpdateChangedSections();
    const std::string expected = "[Edited]\nk=mine\n\n[Theirs]\nk=theirs\n\n[Both]\nk=mine\n\n"
                                 "[TheirNew]\nk=theirs\n\n[Added]\nk=mine\n\n[NewName]\nk=r\n\n[CASED]\nk=c\n\n";
    EXPECT_EQ(ReadWholeFile(File), expected);
    // The object holds what it wrote, and so may write whole again.
    EXPECT_EQ(Sections(mine), (Lines{"Edited", "Theirs", "Both", "TheirNew", "Added", "NewName", "CASED"}));
    EXPECT_EQ(mine.ReadString("Theirs", "k", ""), "theirs");
    mine.UpdateFile();

    // After Rename without reload the content replaces the other file's.
    const std::string other = Dir.File("other.ini");
    WriteWholeFile(other, "[Edited]\nk=mine\n[Foreign]\nk=1\n");
    mine.Rename(other, false);
    mine.UpdateChangedSections();
    EXPECT_EQ(Sections(TMemIniFile(other)),
              (Lines{"Edited", "Theirs", "Both", "TheirNew", "Added", "NewName", "CASED"}));
}
