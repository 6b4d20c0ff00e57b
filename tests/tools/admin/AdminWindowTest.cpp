// The Administrator's main window over real files: alias and driver editing,
// Apply, Cancel, Open and Save As, the recorded connections file, closing,
// the enabling rules and the context menus.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTest>
#include <QTimer>
#include <QEventLoop>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "AdminFiles.h"
#include "AdminStrings.h"
#include "AdminTestSupport.h"
#include "FAboutNolt.h"
#include "FDBXAdmin.h"
#include "ZAVODbTables.h"
#include "gui/ActionList.h"
#include "gui/Dialogs.h"
#include "gui/Help.h"
#include "gui/ValueListEditor.h"

using namespace Zavolant;
using namespace Zavolant::Admin;
using Zavolant::Testing::ReadWholeFile;
using Zavolant::Testing::WriteWholeFile;

namespace {

// The drivers file of each test, with four cases built in. Bare is listed but has no section,
// mssql is listed in small letters while its section is "[MSSQL]", "[Notes]" belongs to no listed
// driver and must survive an Apply, and the comment on top is what a rewrite drops. Several tests
// compare the whole file text, so a change here must be repeated in them.
const char* const DriversText =
    "; delivered with the program\n"
    "[Installed Drivers]\nSqlite=1\nMySQL=1\nmssql=1\nBare=1\n\n"
    "[Sqlite]\nDatabase=\nSqlite TransIsolation=readcommitted\n\n"
    "[MySQL]\nHostName=localhost\nUser_Name=root\nPassword=\nVendorLib=libmariadb.so\n\n"
    "[MSSQL]\nHostName=db\nMSSQL TransIsolation=readcommitted\nOS Authentication=False\n\n"
    "[Notes]\nkept=yes\n";

// Sales stands before Archive in the file while the alias list shows them sorted, so the tests can
// tell file order from list order. Both aliases carry a DriverName, and Archive has the password
// that the masking test looks for.
const char* const ConnectionsText =
    "; my aliases\n"
    "[Sales]\nDriverName=Sqlite\nDatabase=/tmp/sales.db\n\n"
    "[Archive]\nDriverName=MySQL\nHostName=localhost\nPassword=secret\n";

}  // namespace

// Qt Test runs init() before and cleanup() after each test function, and also around each row of a
// data-driven one, so every run starts with fresh copies of both files. init() opens no window: a
// test calls Open() itself, after it has changed the files or the recorded path as it needs.
// Scripted answers are queued before the command or close that asks, and are used up in order; the
// questions asked are then read back from FDialogs.
class AdminWindowTest : public AdminTest::WindowFixture {
    Q_OBJECT

    std::string Drivers() const { return FProgram->File(SDriversFileName); }

    // Gives null when the window has no tab widget of that name; callers use the result unchecked,
    // so the name must exist.
    QTabWidget* Tabs(const char* Name) const { return W->findChild<QTabWidget*>(Name); }
    // Reads the text of a label found by object name, which must exist since the result of the
    // search is not checked.
    QString Header(const char* Name) const { return W->findChild<QLabel*>(Name)->text(); }
    // Turns to a left page by the object name of its widget, not by its caption or position. The
    // update pass is run by hand because no event loop turns between two statements of a test, and
    // titles and enabled states are compared right afterwards.
    void ShowPage(const char* Tab) {
        QTabWidget* tabs = Tabs("pcDatabases");
        tabs->setCurrentWidget(tabs->findChild<QWidget*>(Tab));
        W->UpdateActions();
    }
    // Index counts from 0 in the order the dialogs were asked since init(), including error boxes.
    QString Question(int Index) const { return FDialogs->Questions().at(static_cast<size_t>(Index)).Text; }
    // The configuration path recorded for this user, read from the test's own store. It is empty
    // when the key exists without a value.
    std::string Recorded() const { return GetConfigFileName(false, ""); }

private slots:
    // The title set here is the first part of each window title that the tests compare.
    void initTestCase() { SetApplicationTitle("Zavolant Administrator test"); }

    // Begin() has to come first: it creates the program folder from which Drivers() and
    // Connections() build their paths.
    void init() {
        Begin();
        WriteWholeFile(Drivers(), DriversText);
        WriteWholeFile(Connections(), ConnectionsText);
    }
    void cleanup() { End(); }

    // ------------------------------------------------------------ start and close

    void firstStartUsesTheFileBesideTheProgramAndRecordsItOnYes() {
        // Nothing has been recorded yet, so the window falls back on the connections file in the
        // program folder.
        Open();
        QCOMPARE(W->ConfigFile(), QString::fromStdString(Connections()));
        QCOMPARE(W->windowTitle(), "Zavolant Administrator test " + W->ConfigFile());
        QCOMPARE(Items("lbAlias"), (QStringList{"Archive", "Sales"}));
        // The list is sorted without regard to letter case, which puts mssql before MySQL. The
        // radio buttons of the driver dialog count in the same order: gbItem0 is Bare and gbItem3
        // is Sqlite.
        QCOMPARE(Items("lbDrivers"), (QStringList{"Bare", "mssql", "MySQL", "Sqlite"}));
        QCOMPARE(Recorded(), std::string());  // the key exists now, without value
        QCOMPARE(W->size(), QSize(1024, 768));

        // The answer must be queued before close(), which asks the question and returns only after
        // it is answered.
        FDialogs->Answer(Gui::mrYes);
        QVERIFY(W->close());
        QCOMPARE(FDialogs->Questions().size(), size_t(1));
        QCOMPARE(Question(0), "Do you wan't to make \"" + W->ConfigFile() +
                                  "\" file as the new configuration file for this machine?");
        QCOMPARE(FDialogs->Questions()[0].Type, Gui::mtWarning);

        // Another process reads the recorded path.
        int pipeFd[2];
        // The pipe is made before the fork so that both processes hold its ends; the child sends
        // back the path it read.
        QCOMPARE(::pipe(pipeFd), 0);
        // The child makes no Qt Test checks and leaves through _exit, so it runs none of the exit
        // handlers or static destructors copied from the parent. Should the fork fail, the parent
        // closes the only write end, reads nothing, and the comparison below fails.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFd[0]);
            std::string path;
            // An exception must not leave this block, or the child would go on running the test as
            // a second copy of it. The word "error" matches no path, so the parent's comparison
            // reports the failure.
            try {
                path = GetConfigFileName(false, "");
            } catch (...) {
                path = "error";
            }
            // The result is taken only to quiet the compiler: a failed or short write shows in the
            // parent as a path that does not match.
            [[maybe_unused]] auto n = ::write(pipeFd[1], path.data(), path.size());
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        char buffer[4096];
        // One read is enough, as the child sends a short path in a single write. If the child
        // writes nothing, its exit closes the last write end and the read returns 0 instead of
        // waiting.
        const ssize_t n = ::read(pipeFd[0], buffer, sizeof buffer);
        ::close(pipeFd[0]);
        ::waitpid(child, nullptr, 0);
        // A failed read gives -1, which must not become a huge unsigned length, so anything not
        // above 0 counts as an empty string.
        QCOMPARE(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), Connections());

        // The next start asks nothing at closing.
        W.reset();
        // The recorded path now equals the file in use, so the count of questions stays at the one
        // from the first closing.
        Open();
        QVERIFY(W->close());
        QCOMPARE(FDialogs->Questions().size(), size_t(1));
    }

    void aRecordedPathDifferingInLetterCaseStillAsksAndNoRecordsNothing() {
        GetConfigFileName(true, "");
        std::string upper = Connections();
        // Despite the variable's name, the file name is put in small letters here. The 16 is the
        // length of "ZAVOConnections5", and rfind takes the last occurrence so that the folder
        // part stays as it is.
        upper.replace(upper.rfind("ZAVOConnections5"), 16, "zavoconnections5");
        SetConfigFileNameInRegistry(upper);
        // On a file system that minds letter case this is a second file beside the first. Its
        // single alias Other shows which of the two the window has read.
        WriteWholeFile(upper, "[Other]\nDriverName=Sqlite\n");
        Open();
        QCOMPARE(Items("lbAlias"), QStringList{"Other"});
        // Open Configuration switches to the file beside the program.
        FDialogs->Answer(Gui::mrOk, QString::fromStdString(Connections()));
        QVERIFY(Run("actnOpen"));
        QCOMPARE(Items("lbAlias"), (QStringList{"Archive", "Sales"}));
        // No leaves the record alone: the path in use differs from the recorded one in letter
        // case, which is enough for the question but must not change the record unasked.
        FDialogs->Answer(Gui::mrNo);
        QVERIFY(W->close());
        QCOMPARE(FDialogs->Questions().back().Type, Gui::mtWarning);
        QCOMPARE(Recorded(), upper);
    }

    void closingWithChangesPendingAsksToApplyDiscardOrStay() {
        Open();
        Select("lbAlias", "Sales");
        Editor("vlEditor")->SetValues("Database", "/tmp/other.db");
        // Read after the edit, so it also holds what the file had before any Apply; an edit lives
        // in the window until then.
        const std::string before = ReadWholeFile(Connections());

        // The three answers to the same question are tried in turn. Cancel comes first because it
        // leaves both the window and the pending edit in place for the next attempt.
        FDialogs->Answer(Gui::mrCancel);  // stay
        QVERIFY(!W->close());
        QVERIFY(W->isVisible());
        QVERIFY(W->AliasChanged());
        QCOMPARE(Question(0), QString(SApplyBeforeClosing));

        // Two answers are needed, since closing asks twice: first what to do with the changes,
        // then whether to record the file.
        FDialogs->Answer(Gui::mrNo);   // discard
        FDialogs->Answer(Gui::mrNo);   // do not record
        QVERIFY(W->close());
        QCOMPARE(ReadWholeFile(Connections()), before);

        // The first window was closed but still exists; it is destroyed before a new one reads the
        // files again.
        W.reset();
        Open();
        Select("lbAlias", "Sales");
        Editor("vlEditor")->SetValues("Database", "/tmp/other.db");
        // Yes writes the edit before the second question is asked, and refusing to record the path
        // does not undo that.
        FDialogs->Answer(Gui::mrYes);  // apply
        FDialogs->Answer(Gui::mrNo);
        QVERIFY(W->close());
        QVERIFY(ReadWholeFile(Connections()).find("Database=/tmp/other.db") != std::string::npos);
    }

    void aMissingRegistryKeyAtClosingIsShownAndTheWindowStays() {
        Open();
        // Open() has created the key, so it is removed only now; the failure then happens at
        // closing and not at the start.
        std::filesystem::remove_all(FHome->Path() + "/Zavolant/registry");
        FDialogs->Answer(Gui::mrOk);
        // An error while reading the record keeps the window open. Question(0) being the error
        // text shows that nothing else was asked before it.
        QVERIFY(!W->close());
        QCOMPARE(FDialogs->Questions().back().Type, Gui::mtError);
        QVERIFY(Question(0).startsWith("Cannot read Windows registry parameter"));
    }

    // ------------------------------------------------------------ aliases

    void editingAnAliasAndApplyWritesTheConnectionsFileOnly() {
        Open();
        // Both the time and the text are kept: a rewrite with the same content would show in the
        // time alone.
        const auto driversTime = std::filesystem::last_write_time(Drivers());
        const std::string driversBefore = ReadWholeFile(Drivers());
        Select("lbAlias", "Sales");
        QCOMPARE(Header("stConfiguration"), QString("Configuration Parameters of Connection \"Sales\""));
        // Filling the editor on selection must not count as an edit, or choosing an alias would at
        // once block the list and enable Apply.
        QVERIFY(!W->AliasChanged());
        Gui::TValueListEditor* ed = Editor("vlEditor");
        // The rows come in the order of the file's lines, not sorted.
        QCOMPARE(ed->Strings(), (QStringList{"DriverName=Sqlite", "Database=/tmp/sales.db"}));
        ed->SetValues("Database", "/tmp/new.db");
        // A new row goes last in the editor and so becomes the last line of the section in the
        // file.
        ed->InsertRow("BusyTimeout", "100");
        QVERIFY(W->AliasChanged());
        QVERIFY(Run("acApply"));
        QVERIFY(!W->HasPendingChanges());
        // Comments are gone, sections are separated by one empty line.
        QCOMPARE(ReadWholeFile(Connections()),
                 std::string("[Sales]\nDriverName=Sqlite\nDatabase=/tmp/new.db\nBusyTimeout=100\n\n"
                             "[Archive]\nDriverName=MySQL\nHostName=localhost\nPassword=secret\n\n"));
        QCOMPARE(ReadWholeFile(Drivers()), driversBefore);
        QVERIFY(std::filesystem::last_write_time(Drivers()) == driversTime);
    }

    // Another Administrator (or program) adds an alias and edits one while
    // this window is open: Apply writes this window's edit and keeps theirs.
    void applyKeepsWhatAnotherWriterAddedMeanwhile() {
        Open();
        Select("lbAlias", "Sales");
        // The edit is made before the other writer comes in, so the window's copy of the file is
        // already out of date when Apply runs.
        Editor("vlEditor")->SetValues("Database", "/tmp/new.db");
        {
            // A separate file object plays the other writer. UpdateChangedSections() puts its two
            // changes on disk before the block ends, so Apply meets them there.
            Rtl::TMemIniFile other(Connections());
            other.WriteString("Added", "DriverName", "Sqlite");
            other.WriteString("Archive", "HostName", "elsewhere");
            other.UpdateChangedSections();
        }
        QVERIFY(Run("acApply"));
        // The result is a merge by section: Sales comes from this window, while Archive, not
        // edited here, has the other writer's HostName, and Added stays at the end. Writing back
        // the window's whole copy would have lost both foreign changes.
        QCOMPARE(ReadWholeFile(Connections()),
                 std::string("[Sales]\nDriverName=Sqlite\nDatabase=/tmp/new.db\n\n"
                             "[Archive]\nDriverName=MySQL\nHostName=elsewhere\nPassword=secret\n\n"
                             "[Added]\nDriverName=Sqlite\n\n"));
    }

    void cancelReadsTheConnectionsFileAgain() {
        Open();
        Select("lbAlias", "Sales");
        Editor("vlEditor")->SetValues("Database", "x");
        // Cancel drops the selection along with the edit, so the alias has to be selected again
        // before its stored value can be compared.
        QVERIFY(Run("acCancel"));
        QVERIFY(!W->HasPendingChanges());
        QCOMPARE(W->GetSelectedAlias(), QString());
        QVERIFY(!Editor("vlEditor")->isEnabled());  // keeps its rows, disabled
        Select("lbAlias", "Sales");
        QCOMPARE(Editor("vlEditor")->Values("Database"), QString("/tmp/sales.db"));
    }

    void newAliasTakesTheDriversDefaultsAndTheTypedName() {
        Open();
        // The handler is set up before the command, because the command waits inside the driver
        // dialog until something answers it. That dialog is a real window driven by clicks,
        // whereas the name prompt after it takes its answer from FDialogs.
        AdminTest::WhenModal([](QWidget* w) {
            QCOMPARE(w->windowTitle(), QString("Select Driver for new Alias"));
            w->findChild<QRadioButton*>("gbItem2")->click();  // MySQL (the list's order)
            w->findChild<QPushButton*>("bbOK")->click();
        });
        FDialogs->Answer(Gui::mrOk, "Shop");
        QVERIFY(Run("actnNew"));
        // The title shows that the alias is first made under the driver's name and then offered
        // for renaming.
        QCOMPARE(FDialogs->Questions().back().Title, QString("Rename Alias MySQL"));
        QCOMPARE(FDialogs->Questions().back().Text, QString("Alias Name:"));
        QCOMPARE(W->GetSelectedAlias(), QString("Shop"));
        QVERIFY(W->AliasChanged());
        // The driver's parameters are copied in their order, empty ones included, and DriverName
        // is added after them.
        QCOMPARE(Editor("vlEditor")->Strings(),
                 (QStringList{"HostName=localhost", "User_Name=root", "Password=", "VendorLib=libmariadb.so",
                              "DriverName=MySQL"}));
        QVERIFY(Run("acApply"));
        const std::string text = ReadWholeFile(Connections());
        // A new alias is written as the last section of the file. What stands before it is not
        // compared here.
        QVERIFY(text.ends_with("[Shop]\nHostName=localhost\nUser_Name=root\nPassword=\nVendorLib=libmariadb.so\n"
                               "DriverName=MySQL\n\n"));
    }

    void newWithThePromptCancelledKeepsTheDriversNameOrAFreeOne() {
        Open();
        // Both rounds choose the Sqlite driver. In the first the name Sqlite is free; the first
        // round's Apply makes it taken, so the second gets "Sqlite_2".
        for (const QString expected : {"Sqlite", "Sqlite_2"}) {
            AdminTest::WhenModal([](QWidget* w) {
                w->findChild<QRadioButton*>("gbItem3")->click();
                w->findChild<QPushButton*>("bbOK")->click();
            });
            // Cancelling the name prompt does not take back the new alias; it merely keeps the
            // name it was given.
            FDialogs->Answer(Gui::mrCancel);
            QVERIFY(Run("actnNew"));
            QCOMPARE(W->GetSelectedAlias(), expected);
            QCOMPARE(Editor("vlEditor")->Strings(),
                     (QStringList{"Database=", "Sqlite TransIsolation=readcommitted", "DriverName=Sqlite"}));
            // Apply has to run inside the loop: New is disabled while a change is pending, so
            // Run() would return false in the second round.
            QVERIFY(Run("acApply"));
        }
        // The existing alias kept its own lines.
        Select("lbAlias", "Sales");
        // Sales uses the same driver, so its Database would show it if the driver's empty default
        // had been written over an existing alias.
        QCOMPARE(Editor("vlEditor")->Values("Database"), QString("/tmp/sales.db"));
    }

    void newExitedInTheDriverDialogChangesNothing() {
        Open();
        // No answer is queued for the name prompt, since leaving the driver dialog ends the
        // command before it.
        AdminTest::WhenModal([](QWidget* w) { w->findChild<QPushButton*>("bbCancel")->click(); });
        QVERIFY(Run("actnNew"));
        QVERIFY(!W->HasPendingChanges());
        QCOMPARE(Items("lbAlias").size(), 2);
    }

    void cloneRenameAndDelete() {
        Open();
        Select("lbAlias", "Sales");
        // Clone under its own name does nothing.
        FDialogs->Answer(Gui::mrOk, "Sales");
        QVERIFY(Run("acClone"));
        QCOMPARE(FDialogs->Questions().back().Title, QString("Save Sales as"));
        QCOMPARE(FDialogs->Questions().back().Text, QString("New Name"));
        QVERIFY(!W->HasPendingChanges());
        FDialogs->Answer(Gui::mrOk, "Sales2");
        QVERIFY(Run("acClone"));
        QCOMPARE(W->GetSelectedAlias(), QString("Sales2"));
        // Each change is applied before the next command, because Clone, Rename and Delete are
        // disabled while one is pending.
        QVERIFY(Run("acApply"));
        // Renaming to the name in other letter case moves the section to the end.
        Select("lbAlias", "Sales");
        // A name that differs from the alias's own only in letter case is accepted, though the
        // same likeness to another alias is refused, as the "another alias" rows further down
        // show.
        FDialogs->Answer(Gui::mrOk, "sales");
        QVERIFY(Run("actnRename"));
        QVERIFY(Run("acApply"));
        // The rename removes the old section and adds a new one, so [sales] now follows [Sales2],
        // although Sales was first in the file at the start.
        QCOMPARE(ReadWholeFile(Connections()),
                 std::string("[Archive]\nDriverName=MySQL\nHostName=localhost\nPassword=secret\n\n"
                             "[Sales2]\nDriverName=Sqlite\nDatabase=/tmp/sales.db\n\n"
                             "[sales]\nDriverName=Sqlite\nDatabase=/tmp/sales.db\n\n"));
        // Delete asks nothing; Cancel brings the alias back; Apply removes it.
        const size_t asked = FDialogs->Questions().size();
        Select("lbAlias", "Archive");
        QCOMPARE(Header("stConfiguration"), QString("Configuration Parameters of Connection \"Archive\""));
        QVERIFY(Run("actnDelete"));
        // The count is unchanged, so Delete put no question; until Apply, Cancel is the way back.
        QCOMPARE(FDialogs->Questions().size(), asked);
        // With letter case ignored, sales is a beginning of Sales2 and therefore comes first.
        QCOMPARE(Items("lbAlias"), (QStringList{"sales", "Sales2"}));
        QCOMPARE(Editor("vlEditor")->RowCount(), 0);
        QCOMPARE(Header("stConfiguration"), QString());  // names no deleted alias
        QVERIFY(Run("acCancel"));
        QCOMPARE(Items("lbAlias"), (QStringList{"Archive", "sales", "Sales2"}));
        Select("lbAlias", "Archive");
        QVERIFY(Run("actnDelete"));
        QVERIFY(Run("acApply"));
        QVERIFY(ReadWholeFile(Connections()).find("Archive") == std::string::npos);
    }

    // Each of the eleven names is tried with both commands, which gives 22 rows. The command is
    // part of the row's name so that a failure tells which one let the name through.
    void refusedAliasNamesAreExplainedAndAskedAgain_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QString taken = "An alias named \"%1\" exists already.";
        for (const char* command : {"acClone", "actnRename"}) {
            QTest::addRow("%s empty", command) << command << "" << SAliasNameEmpty;
            QTest::addRow("%s bracket", command) << command << "a[b" << SAliasNameBrackets;
            QTest::addRow("%s closing bracket", command) << command << "ab]" << SAliasNameBrackets;
            QTest::addRow("%s leading blank", command) << command << " ab" << SAliasNameBlanks;
            QTest::addRow("%s trailing blank", command) << command << "ab " << SAliasNameBlanks;
            // Archive exists, so the comparison ignores letter case. The message quotes the name
            // as typed, "ARCHIVE", and not as stored.
            QTest::addRow("%s another alias", command) << command << "ARCHIVE" << taken.arg("ARCHIVE");
            // What cannot stand on the section's line of the file.
            QTest::addRow("%s line break", command) << command << "Sal\nes" << SAliasNameControl;
            // A carriage return at the end is reported as a control character and not as a
            // trailing blank, which fixes the order in which the two rules are seen.
            QTest::addRow("%s carriage return", command) << command << "Sales\r" << SAliasNameControl;
            // The string is joined from parts because a NUL inside a plain literal would end its
            // conversion to QString, leaving just "Sa".
            QTest::addRow("%s NUL", command) << command << QString("Sa") + QChar(0) + "les" << SAliasNameControl;
            QTest::addRow("%s tab", command) << command << "Sa\tles" << SAliasNameControl;
            // U+2028 is a separator and not a control character in Unicode, so a check for control
            // characters alone would let it pass.
            QTest::addRow("%s line separator", command) << command << QString("Sa") + QChar(0x2028) + "les"
                                                        << SAliasNameControl;
        }
    }
    void refusedAliasNamesAreExplainedAndAskedAgain() {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QFETCH(QString, message);
        Open();
        Select("lbAlias", "Sales");
        // The three answers follow the dialogs in order: the prompt with the bad name, the error
        // box, and the prompt shown again, which is cancelled to end the command.
        FDialogs->Answer(Gui::mrOk, name);
        FDialogs->Answer(Gui::mrOk);  // the error box
        FDialogs->Answer(Gui::mrCancel);  // the prompt again, with the refused text
        QVERIFY(Run(qPrintable(command)));
        const auto& q = FDialogs->Questions();
        // Exactly three questions mean that the name was refused once and that nothing more was
        // asked after the cancelled prompt.
        QCOMPARE(q.size(), size_t(3));
        QCOMPARE(q[1].Text, message);
        QCOMPARE(q[1].Type, Gui::mtError);
        // The second prompt starts with the refused text, spaces and control characters included,
        // so that the user can correct it instead of typing it anew.
        QCOMPARE(q[2].Value, name);
        QVERIFY(!W->HasPendingChanges());
        QCOMPARE(Items("lbAlias"), (QStringList{"Archive", "Sales"}));
        // The alias keeps its parameters, and the next Apply writes it.
        Select("lbAlias", "Archive");
        Editor("vlEditor")->SetValues("HostName", "db2");
        QVERIFY(Run("acApply"));
        // Sales must still be the first section, unchanged. If the refused command had already
        // removed or renamed it in memory, this Apply would carry that to the file.
        QVERIFY(ReadWholeFile(Connections()).starts_with("[Sales]\nDriverName=Sqlite\nDatabase=/tmp/sales.db\n\n"));
    }

    void editingAidsOfTheParameterRows_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("pickList");
        // These are the expected choices in the order in which the editor offers them; the
        // comparison minds the order.
        const QStringList iso{"dirtyread", "readcommitted", "repeatableread"};
        const QStringList sw{"False", "True"};
        QTest::newRow("VendorLib") << "VendorLib" << true << QStringList{};
        // Small letters give the same result, so the keys are matched without regard to letter
        // case.
        QTest::newRow("vendorlib") << "vendorlib" << true << QStringList{};
        QTest::newRow("LibraryName") << "LibraryName" << true << QStringList{};
        QTest::newRow("GetDriverFunc") << "GetDriverFunc" << true << QStringList{};
        QTest::newRow("VendorName") << "VendorName" << true << QStringList{};
        QTest::newRow("isolation") << "MSSQL TransIsolation" << false << iso;
        QTest::newRow("OS Authentication") << "OS Authentication" << false << sw;
        QTest::newRow("Prepared") << "Prepared" << false << sw;
        QTest::newRow("LongStrings") << "LongStrings" << false << sw;
        QTest::newRow("EnableBCD") << "EnableBCD" << false << sw;
        QTest::newRow("FetchAll") << "FetchAll" << false << sw;
        QTest::newRow("Multiple Transaction") << "Multiple Transaction" << false << sw;
        QTest::newRow("Trim Char") << "Trim Char" << false << sw;
        QTest::newRow("TrimFixedChar") << "TrimFixedChar" << false << sw;
        // This key fits both rules, and its list is the isolation levels followed by the two
        // switch values: five entries. The plus binds tighter than <<, so the joined list is
        // passed as one value.
        QTest::newRow("both lists") << "Prepared TransIsolation" << false << iso + sw;
        QTest::newRow("plain") << "HostName" << false << QStringList{};
    }
    void editingAidsOfTheParameterRows() {
        QFETCH(QString, key);
        // Both functions are static and need no window, so this test never calls Open().
        QTEST(TfmDBXAdmin::IsReadOnlyKey(key), "readOnly");
        QTEST(TfmDBXAdmin::PickListOf(key), "pickList");
    }

    void aliasAndDriverEditorsApplyTheAidsAndMaskPasswords() {
        Open();
        Select("lbAlias", "Archive");
        Gui::TValueListEditor* ed = Editor("vlEditor");
        // The row is looked up by key, so the test does not depend on where Password stands in the
        // section.
        const int row = ed->FindRow("Password");
        // The mask has eight characters and "secret" has six. Only the displayed text is masked;
        // the row's value stays readable to the code that applies it.
        QCOMPARE(ed->DisplayText(row, 1), QString("********"));  // a fixed mask: not the length
        QCOMPARE(ed->ValueAt(row), QString("secret"));
        ShowPage("tsDrivers");
        Select("lbDrivers", "mssql");  // its section is "[MSSQL]"
        Gui::TValueListEditor* dr = Editor("vlDriver");
        QCOMPARE(dr->Strings(),
                 (QStringList{"HostName=db", "MSSQL TransIsolation=readcommitted", "OS Authentication=False"}));
        // ItemProps counts rows from 0, so 1 is the isolation row and 2 is "OS Authentication" in
        // the list compared just above.
        QCOMPARE(dr->ItemProps(1).PickList, (QStringList{"dirtyread", "readcommitted", "repeatableread"}));
        QCOMPARE(dr->ItemProps(2).PickList, (QStringList{"False", "True"}));
        Select("lbDrivers", "MySQL");
        QVERIFY(dr->ItemProps(dr->FindRow("VendorLib")).ReadOnly);
    }

    // ------------------------------------------------------------ drivers

    void driverEditsApplyToTheDriversFileOnly() {
        Open();
        // The counterpart of the alias test: here the connections file must come through an Apply
        // unchanged.
        const std::string connectionsBefore = ReadWholeFile(Connections());
        ShowPage("tsDrivers");
        // The title names the file that the left page edits, so it changes with the page.
        QCOMPARE(W->windowTitle(), "Zavolant Administrator test " + W->DriversFile());
        QCOMPARE(Header("stDatabases"), QString("Configuration parameters"));
        Select("lbDrivers", "Bare");  // listed, without a section
        QCOMPARE(Header("stConfiguration"), QString("Configuration Parameters of Driver \"Bare\""));
        // A driver without a section gives an empty editor and no error, and a row can still be
        // added to it.
        QCOMPARE(Editor("vlDriver")->RowCount(), 0);
        Editor("vlDriver")->InsertRow("HostName", "h");
        QVERIFY(W->DriverChanged());
        // The list is locked by the update pass and not by the edit itself. Locking it keeps the
        // user from moving to another driver with this one's changes pending.
        W->UpdateActions();
        QVERIFY(!List("lbDrivers")->isEnabled());
        QVERIFY(Run("acApply"));
        QCOMPARE(ReadWholeFile(Connections()), connectionsBefore);
        // The existing sections keep their order and text, "[Notes]" included, the leading comment
        // is gone, and "[Bare]" is created at the end for its first parameter.
        QCOMPARE(ReadWholeFile(Drivers()),
                 std::string("[Installed Drivers]\nSqlite=1\nMySQL=1\nmssql=1\nBare=1\n\n"
                             "[Sqlite]\nDatabase=\nSqlite TransIsolation=readcommitted\n\n"
                             "[MySQL]\nHostName=localhost\nUser_Name=root\nPassword=\nVendorLib=libmariadb.so\n\n"
                             "[MSSQL]\nHostName=db\nMSSQL TransIsolation=readcommitted\nOS Authentication=False\n\n"
                             "[Notes]\nkept=yes\n\n[Bare]\nHostName=h\n\n"));
        // Cancel after an edit reads the file again and selects no driver.
        Select("lbDrivers", "Sqlite");
        Editor("vlDriver")->SetValues("Database", "changed");
        QVERIFY(Run("acCancel"));
        QCOMPARE(W->GetSelectedDriver(), QString());
        Select("lbDrivers", "Sqlite");
        // The file has "Database=" with no value, so an empty string shows that "changed" was
        // dropped.
        QCOMPARE(Editor("vlDriver")->Values("Database"), QString());
    }

    void aMissingDriversFileGivesNoDriversAndNewOffersNothing() {
        // Removed before Open(), because the window reads the drivers when it is created.
        std::filesystem::remove(Drivers());
        Open();
        QCOMPARE(Items("lbDrivers"), QStringList{});
        // With no driver to choose, OK ends the command without a name prompt, so no answer is
        // queued for one.
        AdminTest::WhenModal([](QWidget* w) { w->findChild<QPushButton*>("bbOK")->click(); });
        QVERIFY(Run("actnNew"));
        QVERIFY(!W->HasPendingChanges());
        Select("lbAlias", "Sales");
        Editor("vlEditor")->SetValues("Database", "d");
        // Apply writes just the file whose data changed; otherwise it would leave a new, empty
        // drivers file here.
        QVERIFY(Run("acApply"));
        QVERIFY(!std::filesystem::exists(Drivers()));  // no driver data changed
    }

    // ------------------------------------------------------------ files

    void saveAsWritesTheAppliedCopyToANewPrivateFile() {
        Open();
        Select("lbAlias", "Sales");
        // Left pending on purpose: the saved file must show the value from the last applied state,
        // "/tmp/sales.db", and not this one.
        Editor("vlEditor")->SetValues("Database", "unapplied");
        const QString target = QString::fromStdString(FProgram->File("copy.ini"));
        FDialogs->Answer(Gui::mrOk, target);
        QVERIFY(Run("actnSaveAs"));
        QCOMPARE(FDialogs->Questions().back().Kind, Gui::TScriptedDialogs::TQuestion::Save);
        // The dialog starts from the file now in use.
        QCOMPARE(FDialogs->Questions().back().Value, QString::fromStdString(Connections()));
        QCOMPARE(FDialogs->Questions().back().Text, QString(SConfigFilter));
        QCOMPARE(ReadWholeFile(target.toStdString()),
                 std::string("[Sales]\nDriverName=Sqlite\nDatabase=/tmp/sales.db\n\n"
                             "[Archive]\nDriverName=MySQL\nHostName=localhost\nPassword=secret\n\n"));
        // Mode 0600 lets the owner alone read and write the file, which matters because it
        // contains passwords in plain text.
        QCOMPARE(Testing::FileMode(target.toStdString()), 0600u);
        QCOMPARE(W->ConfigFile(), target);
        QCOMPARE(W->windowTitle(), "Zavolant Administrator test " + target);
        // After saving, the window works on the new file, and the pending edit has not come along.
        QVERIFY(!W->AliasChanged());
    }

    void openingAMissingFileGivesAnEmptyListAndApplyCreatesIt() {
        Open();
        const QString target = QString::fromStdString(FProgram->File("new.ini"));
        // The file does not exist, which Open Configuration accepts as an empty list; nothing is
        // created until Apply.
        FDialogs->Answer(Gui::mrOk, target);
        QVERIFY(Run("actnOpen"));
        QCOMPARE(Items("lbAlias"), QStringList{});
        // OK is pressed without a choice, so the dialog's preselected driver is taken: Bare, the
        // first in the list.
        AdminTest::WhenModal([](QWidget* w) { w->findChild<QPushButton*>("bbOK")->click(); });
        FDialogs->Answer(Gui::mrOk, "First");
        QVERIFY(Run("actnNew"));  // Bare: no defaults
        QVERIFY(Run("acApply"));
        QCOMPARE(ReadWholeFile(target.toStdString()), std::string("[First]\nDriverName=Bare\n\n"));
        QCOMPARE(Testing::FileMode(target.toStdString()), 0600u);
    }

    void aFileThatCannotBeCreatedIsShownAndStaysPending() {
        Open();
        // The folder "missing" does not exist either. Opening still works, because the path is
        // first needed for writing at Apply.
        const QString target = QString::fromStdString(FProgram->File("missing/folder.ini"));
        FDialogs->Answer(Gui::mrOk, target);
        QVERIFY(Run("actnOpen"));
        AdminTest::WhenModal([](QWidget* w) { w->findChild<QPushButton*>("bbOK")->click(); });
        FDialogs->Answer(Gui::mrOk, "First");
        QVERIFY(Run("actnNew"));
        // Answers the error box that the failed Apply shows.
        FDialogs->Answer(Gui::mrOk);
        // Run() reports that the command was enabled and triggered, not that it succeeded; the
        // checks below show the failure.
        QVERIFY(Run("acApply"));
        QCOMPARE(FDialogs->Questions().back().Type, Gui::mtError);
        QCOMPARE(FDialogs->Questions().back().Text,
                 "Cannot create file \"" + target + "\". No such file or directory");
        // The edit survives the failed write, so the user can still try again or cancel.
        QVERIFY(W->AliasChanged());
        W->UpdateActions();
        QVERIFY(Act("acApply")->isEnabled());
        QVERIFY(Act("acCancel")->isEnabled());
    }

    void aReadOnlyProgramFolderKeepsTheFilesPerUser() {
        QVERIFY(FolderWritable(FProgram->Folder()));
        // /proc refuses new files even to root, so this check also holds when the tests run with
        // full rights.
        QVERIFY(!FolderWritable("/proc/"));
        // The second argument tells whether the program folder can be written. Passing false plays
        // the read-only case without changing the folder's permissions.
        const std::string folder = AdminDataFolder(FProgram->Folder(), false);
        QCOMPARE(folder, FHome->Path() + "/Zavolant/");
        // The copies equal the installed files to the byte, comments included, so they are copied
        // and not read and written again as settings.
        QCOMPARE(ReadWholeFile(folder + SDriversFileName), std::string(DriversText));
        QCOMPARE(ReadWholeFile(folder + SConnectionsFileName), std::string(ConnectionsText));
        QCOMPARE(Testing::FileMode(folder + SConnectionsFileName), 0600u);
        // Seeded once: the user's copies are not replaced by the installed ones.
        WriteWholeFile(folder + SDriversFileName, "[Installed Drivers]\nMine=1\n");
        // Called for its effect: a second call would overwrite the user's file if the copying were
        // not limited to files that do not exist yet.
        AdminDataFolder(FProgram->Folder(), false);
        QCOMPARE(ReadWholeFile(folder + SDriversFileName), std::string("[Installed Drivers]\nMine=1\n"));
        // With a writable program folder, that folder itself is used and no per-user copy comes
        // into play.
        QCOMPARE(AdminDataFolder(FProgram->Folder(), true), FProgram->Folder());
    }

    void helpBesideTheProgramElseInTheToolsFolder() {
        Open();
        const QString folder = QString::fromStdString(FProgram->Folder());
        // The path in the tools folder is given even though no such file exists in this temporary
        // place.
        QCOMPARE(Gui::ApplicationHelp().HelpFile(), folder + "../tools/help/ZAVOAdmin.html");
        W.reset();
        // The help file is written while no window exists, since the next Open() is what looks for
        // it again.
        WriteWholeFile(FProgram->File("ZAVOAdmin.html"), "<html></html>");
        Open();
        QCOMPARE(Gui::ApplicationHelp().HelpFile(), folder + "ZAVOAdmin.html");
        QList<QUrl> opened;
        // Stands in for the system's way of showing a page and notes each address. It holds a
        // reference to the local list, so it must be replaced before the list goes out of scope.
        Gui::ApplicationHelp().Opener = [&opened](const QUrl& Url) {
            opened << Url;
            return true;
        };
        QVERIFY(Run("actnContents"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].fragment(), QString("topic10"));
        // With no program to show it, Contents and F1 say where the file is.
        Gui::ApplicationHelp().Opener = [](const QUrl&) { return false; };
        // One answer for each of the two messages, from Contents and from F1.
        FDialogs->Answer(Gui::mrOk);
        FDialogs->Answer(Gui::mrOk);
        QVERIFY(Run("actnContents"));
        QTest::keyClick(Editor("vlEditor"), Qt::Key_F1);
        Gui::ApplicationHelp().Opener = nullptr;
        QCOMPARE(FDialogs->Questions().size(), size_t(2));
        for (const auto& q : FDialogs->Questions())
            QVERIFY2(q.Text.contains("\"" + folder + "ZAVOAdmin.html\""), qPrintable(q.Text));
        QCOMPARE(Gui::HelpContextOf(Editor("vlEditor")), 50);
        QCOMPARE(Gui::HelpContextOf(Editor("vlDriver")), 65);
        QCOMPARE(Gui::HelpContextOf(W->findChild<QWidget*>("tsStrutture")), 60);
        QCOMPARE(Gui::HelpContextOf(List("lbAlias")), 20);
    }

    // ------------------------------------------------------------ rules and menus

    void enablingRules_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("controls");
        // These four commands stay enabled in each state of the table, even with changes pending.
        const QStringList always{"actnOpen", "actnSaveAs", "actnAbout", "actnContents"};
        QTest::newRow("databases, nothing selected")
            << "none" << QStringList{"actnNew", "acWindowClose"} + always << QStringList{"lbAlias", "lbDrivers"};
        QTest::newRow("alias selected")
            << "alias"
            << QStringList{"acOpenDB", "actnNew", "actnDelete", "actnRename", "acClone", "acWindowClose"} + always
            << QStringList{"lbAlias", "lbDrivers", "vlEditor"};
        // With an edit pending, the commands that would change or leave the alias are disabled,
        // Exit included, and the alias list is locked. The driver list stays enabled, as it lies
        // on the page that cannot be reached now.
        QTest::newRow("alias edit pending") << "aliasEdit" << QStringList{"acApply", "acCancel"} + always
                                            << QStringList{"lbDrivers", "vlEditor"};
        QTest::newRow("configuration, driver selected")
            << "driver" << QStringList{"actnNew", "acWindowClose"} + always << QStringList{"lbAlias", "lbDrivers", "vlDriver"};
        QTest::newRow("driver edit pending") << "driverEdit" << QStringList{"acApply", "acCancel"} + always
                                             << QStringList{"lbAlias", "vlDriver"};
    }
    void enablingRules() {
        QFETCH(QString, state);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, controls);
        Open();
        // The prefix covers both the plain and the edit state: "aliasEdit" selects Sales here and
        // changes it on the next line.
        if (state.startsWith("alias")) Select("lbAlias", "Sales");
        if (state == "aliasEdit") Editor("vlEditor")->SetValues("Database", "x");
        if (state.startsWith("driver")) {
            ShowPage("tsDrivers");
            Select("lbDrivers", "Sqlite");
        }
        if (state == "driverEdit") Editor("vlDriver")->SetValues("Database", "x");
        W->UpdateActions();
        QStringList actual;
        for (const char* name : {"acOpenDB", "acCloseDB", "actnNew", "actnDelete", "actnRename", "acClone", "acApply",
                                 "acCancel", "acWindowClose", "actnOpen", "actnSaveAs", "actnAbout", "actnContents"})
            if (Act(name)->isEnabled()) actual << name;
        // Both lists are sorted, so the rows above may name the commands in any order. The
        // controls further down are not sorted and must be listed in the order of that loop.
        actual.sort();
        enabled.sort();
        QCOMPARE(actual, enabled);
        QStringList shown;
        for (const char* name : {"lbAlias", "lbDrivers", "vlEditor", "vlDriver"})
            if (W->findChild<QWidget*>(name)->isEnabled()) shown << name;
        QCOMPARE(shown, controls);
        // The left page changes only with nothing pending.
        QTabWidget* left = Tabs("pcDatabases");
        const int page = left->currentIndex();
        // There are two pages, so 1 - page is the other one: from 0 to 1 or from 1 to 0. With an
        // edit pending the window has to put the old page back.
        left->setCurrentIndex(1 - page);
        QCOMPARE(left->currentIndex(), W->HasPendingChanges() ? page : 1 - page);
        // The Data structure tab shows only while a database is open.
        QTabWidget* right = Tabs("pcConfiguration");
        QVERIFY(!right->isTabVisible(right->indexOf(right->findChild<QWidget*>("tsStrutture"))));
    }

    void tabsAndHeadersFollowTheLeftPage() {
        Open();
        QTabWidget* right = Tabs("pcConfiguration");
        // Collects the captions of the visible right-hand tabs from left to right. It is called
        // again after each page change.
        auto visible = [right] {
            QStringList tabs;
            for (int i = 0; i < right->count(); ++i)
                if (right->isTabVisible(i)) tabs << right->tabText(i);
            return tabs;
        };
        QCOMPARE(visible(), QStringList{"Definition"});
        QCOMPARE(Header("stDatabases"), QString("All Database Aliases"));
        QCOMPARE(Header("stConfiguration"), QString());
        ShowPage("tsDrivers");
        QCOMPARE(visible(), QStringList{"Driver Parameters"});
        QCOMPARE(right->currentWidget()->objectName(), QString("tsDriverValues"));
        ShowPage("tsDatabases");
        QCOMPARE(right->currentWidget()->objectName(), QString("tsRiepilogo"));
        QCOMPARE(W->windowTitle(), "Zavolant Administrator test " + W->ConfigFile());
    }

    void contextMenusListTheToolBarsCommands() {
        Open();
        Select("lbAlias", "Sales");
        // The menu is filled by calling the popup handler directly, so no menu opens and waits for
        // the mouse.
        W->pmActionsPopup();
        auto* pmActions = W->findChild<QMenu*>("pmActions");
        QCOMPARE(DisplayedMenuItems(pmActions), (QStringList{"Open", "-", "New", "Rename", "Delete", "Clone as..."}));
        Editor("vlEditor")->SetValues("Database", "x");
        // The update pass must run before the menu is built, since the menu follows the state of
        // the tool bar's commands. With an edit pending, that leaves Cancel and Apply, without
        // separators.
        W->UpdateActions();
        W->pmActionsPopup();
        QCOMPARE(DisplayedMenuItems(pmActions), (QStringList{"Cancel", "Apply"}));
        W->pmEditorPopup();
        auto* pmEditor = W->findChild<QMenu*>("pmEditor");
        QCOMPARE(DisplayedMenuItems(pmEditor), (QStringList{"Cut", "Copy", "Paste"}));
        // A hidden bar gives nothing.
        W->findChild<QWidget*>("toEdit")->hide();
        W->pmEditorPopup();
        QCOMPARE(DisplayedMenuItems(pmEditor), QStringList{});
    }

    void actionsAndMainMenu() {
        Open();
        struct Row {
            const char* Name;
            const char* Caption;
            const char* Hint;
            const char* Key;
        };
        // One row for each command: object name, caption, hint and shortcut. An empty key means
        // that the command must have no shortcut.
        const Row rows[] = {{"acOpenDB", "Open", "Open Database", ""},
                            {"acCloseDB", "Close", "Close Database", ""},
                            {"actnNew", "New", "New Database Alias", "Ctrl+N"},
                            {"actnDelete", "Delete", "Delete Database Alias", "Ctrl+D"},
                            {"actnRename", "Rename", "Rename Database Alias", "Ctrl+M"},
                            {"acClone", "Clone as...", "Clone Database Alias", "Ctrl+S"},
                            {"acApply", "Apply", "Apply changes", "F10"},
                            {"acCancel", "Cancel", "Cancel changes", "F9"},
                            {"actnOpen", "Open Configuration...", "Open Configuration file", ""},
                            {"actnSaveAs", "Save Configuration As...", "Save Configuration File", ""},
                            {"acWindowClose", "Exit", "Exit from Tessaroc", ""},
                            {"acEditCut", "Cut", "Cut", "Ctrl+X"},
                            {"acEditCopy", "Copy", "Copy", "Ctrl+C"},
                            {"acEditPaste", "Paste", "Paste", "Ctrl+V"},
                            {"acEditSelectAll", "Select All", "Select All", "Ctrl+A"},
                            {"acEditUndo", "Undo", "Undo edit", "Ctrl+Z"},
                            {"actnAbout", "About", "About Tessaroc", ""},
                            {"actnContents", "Contents", "", ""}};
        for (const Row& r : rows) {
            QAction* a = Act(r.Name);
            // Checked before use, and the message gives the missing command's name, since the rows
            // share these lines.
            QVERIFY2(a, r.Name);
            QCOMPARE(a->text(), QString(r.Caption));
            // The hint is compared with the status tip; a command without a tool tip counts as
            // having an empty hint.
            QCOMPARE(a->toolTip().isEmpty() ? QString() : a->statusTip(), QString(r.Hint));
            QCOMPARE(a->shortcut(), QKeySequence(r.Key));
        }
        QStringList menus;
        for (QAction* top : W->findChild<QMenuBar*>("CBXMainMenu")->actions()) {
            // The colon marks a menu's own caption, so one flat list can show both where each menu
            // begins and the order of its items.
            menus << top->text() + ":";
            for (QAction* a : top->menu()->actions()) menus << (a->isSeparator() ? "-" : a->text());
        }
        QCOMPARE(menus, (QStringList{"Object:", "Open", "Close", "-", "New", "Delete", "Rename", "Apply", "Cancel",
                                     "Clone as...", "-", "Open Configuration...", "Save Configuration As...", "Exit",
                                     "Edit:", "Undo", "-", "Cut", "Copy", "Paste", "-", "Select All", "Help:",
                                     "Contents", "About"}));
    }

    // An untouched window does no work: over a quiet second of the real
    // event loop nothing repaints, and the update pass, which runs when the
    // loop is about to wait, runs only as often as the loop wakes.
    void anIdleWindowDoesNotRepaint_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("databases") << "tsDatabases";
        QTest::newRow("configuration") << "tsDrivers";
    }
    void anIdleWindowDoesNotRepaint() {
        QFETCH(QString, page);
        Open();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
        ShowPage(qPrintable(page));
        Select(page == "tsDatabases" ? "lbAlias" : "lbDrivers", page == "tsDatabases" ? "Sales" : "Sqlite");
        // A list has no blinking text cursor, which would repaint by itself and spoil the count.
        List("lbAlias")->setFocus();
        // Runs a real event loop for the given time, so timers, paint requests and the update pass
        // happen as they do in use.
        auto runLoop = [](int Milliseconds) {
            QEventLoop loop;
            QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
            loop.exec();
        };
        // Installed on the application, the filter sees the events of all its widgets. It returns
        // false to let each event go on to its receiver, so counting does not change what is
        // painted.
        struct PaintCounter : QObject {
            int Paints = 0;
            bool eventFilter(QObject*, QEvent* E) override {
                if (E->type() == QEvent::Paint || E->type() == QEvent::UpdateRequest) ++Paints;
                return false;
            }
        } counter;
        qApp->installEventFilter(&counter);
        // What showing the window queued is painted first (on a busy machine
        // that may take a while): until a fifth of a second passes quietly.
        for (int i = 0; i < 25; ++i) {
            counter.Paints = 0;
            runLoop(200);
            if (counter.Paints == 0) break;
        }
        // Set to zero again because the loop can also end after its last round with paints still
        // counted.
        counter.Paints = 0;
        const int passes = W->ActionList()->PassCount();
        runLoop(1000);
        // Taken off before the checks, which return from the function when they fail.
        qApp->removeEventFilter(&counter);
        QCOMPARE(counter.Paints, 0);
        // Up to three passes are allowed in the second, since other events may wake the loop. A
        // window that keeps waking itself would show far more.
        QVERIFY2(W->ActionList()->PassCount() - passes <= 3,
                 qPrintable(QString::number(W->ActionList()->PassCount() - passes) + " passes"));
    }

    // Each tool button tells its state at a glance: disabled, its picture
    // differs in a good share of its pixels and is faded to less than half
    // its opacity. The edit commands draw their own pictures, not the
    // style's arrows.
    void toolButtonsShowTheirState() {
        Open();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
        // Otherwise the update pass could set the enabled state again while the loop below
        // switches it by hand.
        W->ActionList()->SetAutoUpdate(false);
        // The share of the picture's pixels that differ plainly.
        auto changed = [](const QImage& A, const QImage& B) {
            int count = 0, all = 0;
            for (int y = 0; y < A.height(); ++y)
                for (int x = 0; x < A.width(); ++x) {
                    const QRgb a = A.pixel(x, y), b = B.pixel(x, y);
                    ++all;
                    if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 90)
                        ++count;
                }
            // An empty picture gives 0 and so fails the check for 8 per cent. Of the 256 pixels in
            // a 16 by 16 picture, 21 must differ: 20 would give 7 after rounding down.
            return all ? 100 * count / all : 0;
        };
        for (const char* bar : {"toMain", "toEdit"})
            for (QAction* a : W->findChild<QToolBar*>(bar)->actions()) {
                if (a->isSeparator()) continue;
                // Sets the state and asks the icon for the matching mode. Both pictures are
                // brought to the same pixel format, so their alpha values can be added up alike.
                auto picture = [a](bool Enabled) {
                    a->setEnabled(Enabled);
                    return a->icon().pixmap(16, Enabled ? QIcon::Normal : QIcon::Disabled).toImage().convertToFormat(
                        QImage::Format_ARGB32);
                };
                const QImage on = picture(true), off = picture(false);
                QVERIFY2(changed(on, off) >= 8, qPrintable(a->objectName() + ": " +
                                                            QString::number(changed(on, off)) + "% differs"));
                // Adds the alpha of all pixels. A fully opaque 16 by 16 picture gives 256 times
                // 255, or 65280, so its disabled form must stay below 32640.
                auto opacity = [](const QImage& I) {
                    qint64 sum = 0;
                    for (int y = 0; y < I.height(); ++y)
                        for (int x = 0; x < I.width(); ++x) sum += qAlpha(I.pixel(x, y));
                    return sum;
                };
                QVERIFY2(opacity(off) * 2 < opacity(on), qPrintable(a->objectName() + " is not faded"));
            }
        // The style's own arrows serve as pictures that none of the edit commands may show.
        const QImage arrows[] = {W->style()->standardIcon(QStyle::SP_ArrowRight).pixmap(16).toImage(),
                                 W->style()->standardIcon(QStyle::SP_ArrowDown).pixmap(16).toImage(),
                                 W->style()->standardIcon(QStyle::SP_ArrowBack).pixmap(16).toImage()};
        for (const char* name : {"acEditCut", "acEditCopy", "acEditPaste", "acEditSelectAll", "acEditUndo"})
            for (const QImage& arrow : arrows) QVERIFY2(Act(name)->icon().pixmap(16).toImage() != arrow, name);
        // Rename has a picture of its own, with a disabled form of its own.
        QVERIFY(Act("actnRename")->icon().pixmap(16).toImage() !=
                W->style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16).toImage());
    }

    void editCommandsActOnTheFocusedField() {
        Open();
        Select("lbAlias", "Sales");
        Gui::TValueListEditor* ed = Editor("vlEditor");
        ed->setFocus();
        // Row 1, column 1 is the value of Database; row 0 holds DriverName.
        ed->setCurrentCell(1, 1);
        ed->editItem(ed->item(1, 1));
        // Lets the in-place editor take the keyboard focus, because the edit commands act on
        // whichever field has it.
        QApplication::processEvents();
        // Gives null when the focus is nowhere or on another kind of widget, which the next check
        // catches before the pointer is used.
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(line);
        W->UpdateActions();
        QVERIFY(Act("acEditSelectAll")->isEnabled());
        // Nothing has been typed yet, so there is nothing to undo.
        QVERIFY(!Act("acEditUndo")->isEnabled());
        Act("acEditSelectAll")->trigger();
        // Cut depends on a selection, and its enabled state follows only with an update pass; the
        // same holds for Undo and Paste after the cut.
        W->UpdateActions();
        QVERIFY(Act("acEditCut")->isEnabled());
        Act("acEditCut")->trigger();
        QCOMPARE(line->text(), QString());
        W->UpdateActions();
        QVERIFY(Act("acEditUndo")->isEnabled());
        QVERIFY(Act("acEditPaste")->isEnabled());
        Act("acEditPaste")->trigger();
        // The cut went to the clipboard and comes back whole, so the field ends with the text it
        // began with.
        QCOMPARE(line->text(), QString("/tmp/sales.db"));
    }
};

// Creates the QApplication that the widgets need and runs the class's private slots. The .moc file
// is included below it because a class with Q_OBJECT that is defined in a .cpp file needs its
// generated code in the same file.
QTEST_MAIN(AdminWindowTest)
#include "AdminWindowTest.moc"
