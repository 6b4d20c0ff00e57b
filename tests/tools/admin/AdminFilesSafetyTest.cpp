// The Administrator never loses what is on disk: a file that cannot be read
// is not adopted, a failed Apply or Save As leaves the file and the working
// copy as they were, what a file cannot hold is refused before anything
// changes, and a key written twice by hand keeps the value the library uses.
// Every step is checked against the bytes on disk.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>

#include <filesystem>
#include <memory>

#include "AdminStrings.h"
#include "AdminTestSupport.h"
#include "FAboutNolt.h"
#include "FDBXAdmin.h"
#include "ZAVODbTables.h"
#include "gui/Dialogs.h"
#include "gui/ValueListEditor.h"
#include "rtl/IniFiles.h"

using namespace Zavolant;
using namespace Zavolant::Admin;
using Zavolant::Testing::ReadWholeFile;
using Zavolant::Testing::WriteWholeFile;

namespace {

const char* const DriversText = "[Installed Drivers]\nSqlite=1\n\n[Sqlite]\nDatabase=\n";

const char* const ConnectionsText =
    "[Sales]\nDriverName=Sqlite\nDatabase=/tmp/sales.db\nUser_Name=ann\nPassword=pw\nBusyTimeout=100\n"
    "ForeignKeys=True\n\n"
    "[Archive]\nDriverName=MySQL\nHostName=localhost\n\n";

// A file that is not text: it holds a NUL byte.
const std::string Unreadable = std::string("[Other]\nDriverName=Sqlite\nDatabase=/tmp/o") + '\0' + ".db\n";

}  // namespace

class AdminFilesSafetyTest : public AdminTest::WindowFixture {
    Q_OBJECT

    QString Status() const { return W->statusBar()->currentMessage(); }
    const Gui::TScriptedDialogs::TQuestion& LastQuestion() const { return FDialogs->Questions().back(); }
    // The working copy as Save As writes it, to a file of its own.
    std::string SavedCopy() {
        const QString target = QString::fromStdString(FProgram->File("copy-" + std::to_string(++FCopies) + ".ini"));
        FDialogs->Answer(Gui::mrOk, target);
        if (!Run("actnSaveAs")) return "(Save As disabled)";
        return ReadWholeFile(target.toStdString());
    }
    int FCopies = 0;

    // Types Text into the cell as a user does: the cell's editor opens with
    // F2, the keys go one by one, Enter commits.
    void TypeInto(Gui::TValueListEditor* Ed, int Row, int Column, const QString& Text) {
        Ed->setFocus();
        Ed->setCurrentCell(Row, Column);
        QTest::keyClick(Ed, Qt::Key_F2);
        auto* line = Ed->viewport()->findChild<QLineEdit*>();
        QVERIFY(line);
        line->selectAll();
        QTest::keyClicks(line, Text);
        QTest::keyClick(line, Qt::Key_Return);
        // Enter commits through a queued call; the closed editor then goes,
        // so the next one is found alone.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase() { SetApplicationTitle("Zavolant Administrator test"); }
    void init() {
        Begin();
        WriteWholeFile(FProgram->File(SDriversFileName), DriversText);
        WriteWholeFile(Connections(), ConnectionsText);
    }
    void cleanup() {
        QApplication::clipboard()->clear();
        End();
    }

    // A name pasted with a line break into the rename prompt is refused
    // before the alias is touched; the prompt comes back with the text.
    void aPastedNameWithALineBreakLeavesTheAliasAsItWas() {
        Gui::SetDialogs(nullptr);  // the real prompt and message box
        Open();
        Select("lbAlias", "Sales");
        QApplication::clipboard()->setText("Sales\nEast");
        QString refusal;
        AdminTest::WhenModal([&refusal](QWidget* prompt) {
            auto* line = prompt->findChild<QLineEdit*>();
            line->selectAll();
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(line, Qt::Key_Return);
            AdminTest::WhenModal([&refusal](QWidget* box) {
                if (auto* message = qobject_cast<QMessageBox*>(box)) refusal = message->text();
                QTest::keyClick(box, Qt::Key_Return);
                AdminTest::WhenModal([](QWidget* again) { QTest::keyClick(again, Qt::Key_Escape); });
            });
        });
        QVERIFY(Run("actnRename"));
        QCOMPARE(refusal, QString(SAliasNameControl));
        QVERIFY(!W->HasPendingChanges());
        QCOMPARE(Items("lbAlias"), (QStringList{"Archive", "Sales"}));
        QCOMPARE(Editor("vlEditor")->RowCount(), 6);
        // Another edit, applied: the file keeps the alias whole.
        Select("lbAlias", "Archive");
        Editor("vlEditor")->SetValues("HostName", "db2");
        QVERIFY(Run("acApply"));
        QCOMPARE(ReadWholeFile(Connections()),
                 std::string("[Sales]\nDriverName=Sqlite\nDatabase=/tmp/sales.db\nUser_Name=ann\nPassword=pw\n"
                             "BusyTimeout=100\nForeignKeys=True\n\n[Archive]\nDriverName=MySQL\nHostName=db2\n\n"));
    }

    // Open Configuration of a file that cannot be read says why and stays on
    // the file in use: caption, list, the target of Apply, the closing question.
    void anUnreadableFileIsNotAdopted() {
        Open();
        const std::string bad = FProgram->File("bad.ini");
        WriteWholeFile(bad, Unreadable);
        const QString caption = W->windowTitle();
        FDialogs->Answer(Gui::mrOk, QString::fromStdString(bad));
        FDialogs->Answer(Gui::mrOk);  // the error box
        QVERIFY(Run("actnOpen"));
        QCOMPARE(LastQuestion().Type, Gui::mtError);
        QVERIFY2(LastQuestion().Text.contains("NUL byte"), qPrintable(LastQuestion().Text));
        QVERIFY(LastQuestion().Text.contains("still \"" + QString::fromStdString(Connections()) + "\""));
        QCOMPARE(W->ConfigFile(), QString::fromStdString(Connections()));
        QCOMPARE(W->windowTitle(), caption);
        QCOMPARE(Items("lbAlias"), (QStringList{"Archive", "Sales"}));

        Select("lbAlias", "Archive");
        Editor("vlEditor")->SetValues("HostName", "db2");
        QVERIFY(Run("acApply"));
        QCOMPARE(ReadWholeFile(bad), Unreadable);
        QVERIFY(ReadWholeFile(Connections()).ends_with("[Archive]\nDriverName=MySQL\nHostName=db2\n\n"));
        // Closing offers the file in use, never the unreadable one.
        FDialogs->Answer(Gui::mrNo);
        QVERIFY(W->close());
        QVERIFY(LastQuestion().Text.contains(QString::fromStdString(Connections())));
    }

    // The recorded file cannot be read at start: nothing that needs a copy
    // works (New no longer crashes), the status bar says why, closing asks
    // nothing, and opening a readable file brings everything back.
    void anUnreadableRecordedFileDisablesWhatNeedsIt() {
        const std::string bad = FProgram->File("bad.ini");
        WriteWholeFile(bad, Unreadable);
        GetConfigFileName(true, "");
        SetConfigFileNameInRegistry(bad);
        FDialogs->Answer(Gui::mrOk);  // the error box of the first load
        Open();
        QVERIFY(!W->HasConnections());
        QCOMPARE(Items("lbAlias"), QStringList{});
        QVERIFY2(Status().startsWith("No connections file is loaded") && Status().contains("NUL byte"),
                 qPrintable(Status()));
        for (const char* name : {"actnNew", "actnSaveAs", "acOpenDB", "actnRename", "actnDelete", "acClone",
                                 "acApply", "acCancel"})
            QVERIFY2(!Act(name)->isEnabled(), name);
        QVERIFY(Act("actnOpen")->isEnabled());
        QTest::keyClick(W.get(), Qt::Key_N, Qt::ControlModifier);  // nothing opens, nothing breaks
        QCOMPARE(FDialogs->Questions().size(), size_t(1));
        // A double click on the empty list repeats why, not "make one with New".
        const QString why = Status();
        W->statusBar()->clearMessage();
        QTest::mouseDClick(List("lbAlias")->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(Status(), why);
        QCOMPARE(ReadWholeFile(bad), Unreadable);

        FDialogs->Answer(Gui::mrOk, QString::fromStdString(Connections()));
        QVERIFY(Run("actnOpen"));
        QVERIFY(W->HasConnections());
        QCOMPARE(Status(), QString());
        QVERIFY(Act("actnNew")->isEnabled());
        W.reset();

        // A first start (nothing recorded) on an unreadable file beside the
        // program: closing does not offer that file for recording.
        FHome.reset();
        FHome = std::make_unique<Testing::ScopedConfigHome>();
        WriteWholeFile(Connections(), Unreadable);
        FDialogs->Answer(Gui::mrOk);
        Open();
        QVERIFY(!W->HasConnections());
        const size_t asked = FDialogs->Questions().size();
        QVERIFY(W->close());
        QCOMPARE(FDialogs->Questions().size(), asked);
        QCOMPARE(ReadWholeFile(Connections()), Unreadable);
    }

    // Keys the file cannot hold are refused in the editor, typed key by key.
    void keysAFileCannotHoldAreRefusedInTheEditor_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("equals sign") << "Data=base" << SKeyEquals;
        QTest::newRow("comment") << ";Database" << SKeyLeading;
        QTest::newRow("section") << "[Database" << SKeyLeading;
        QTest::newRow("blank") << "   " << SKeyEmpty;
        QTest::newRow("taken") << "user_name" << "A key named \"user_name\" exists already.";
    }
    void keysAFileCannotHoldAreRefusedInTheEditor() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Open();
        Select("lbAlias", "Sales");
        Gui::TValueListEditor* ed = Editor("vlEditor");
        TypeInto(ed, 1, 0, typed);
        QCOMPARE(ed->Keys(1), QString("Database"));
        QCOMPARE(Status(), message);
        QVERIFY(!W->AliasChanged());
        // An acceptable key is taken.
        TypeInto(ed, 1, 0, "Path");
        QCOMPARE(ed->Keys(1), QString("Path"));
        QVERIFY(W->AliasChanged());
    }

    // A row the file cannot hold fails Apply before the copy is touched:
    // the file and the copy (as Save As writes it) keep all six lines, and
    // the editor keeps the edit.
    void anApplyRefusedForARowChangesNeitherFileNorCopy() {
        Open();
        Select("lbAlias", "Sales");
        Gui::TValueListEditor* ed = Editor("vlEditor");
        ed->SetValues("User_Name", "bob");
        ed->SetValues("Password", "line\nbreak");
        FDialogs->Answer(Gui::mrOk);
        QVERIFY(Run("acApply"));
        QCOMPARE(LastQuestion().Type, Gui::mtError);
        QCOMPARE(LastQuestion().Text, "Row 4: " + QString(SValueLineBreak));
        QCOMPARE(ReadWholeFile(Connections()), std::string(ConnectionsText));
        QVERIFY(W->AliasChanged());
        QCOMPARE(ed->RowCount(), 6);
        QCOMPARE(SavedCopy(), std::string(ConnectionsText));
    }

    // A write that fails (the file has become a folder) leaves the copy as
    // it was, so a later Save As does not carry half an Apply.
    void aFailedWriteLeavesTheCopyAsItWas() {
        Open();
        Select("lbAlias", "Sales");
        Editor("vlEditor")->SetValues("Database", "/tmp/new.db");
        std::filesystem::remove(Connections());
        std::filesystem::create_directory(Connections());
        FDialogs->Answer(Gui::mrOk);
        QVERIFY(Run("acApply"));
        QCOMPARE(LastQuestion().Type, Gui::mtError);
        QVERIFY(W->AliasChanged());
        QCOMPARE(Editor("vlEditor")->Values("Database"), QString("/tmp/new.db"));
        QCOMPARE(SavedCopy(), std::string(ConnectionsText));
    }

    // After a Save As that failed, Apply still writes the file in use.
    void aFailedSaveAsLeavesTheFileInUse() {
        Open();
        const QString caption = W->windowTitle();
        const QString target = QString::fromStdString(FProgram->File("missing/folder.ini"));
        FDialogs->Answer(Gui::mrOk, target);
        FDialogs->Answer(Gui::mrOk);
        QVERIFY(Run("actnSaveAs"));
        QCOMPARE(LastQuestion().Type, Gui::mtError);
        QCOMPARE(W->ConfigFile(), QString::fromStdString(Connections()));
        QCOMPARE(W->windowTitle(), caption);
        QVERIFY(!W->HasPendingChanges());

        Select("lbAlias", "Archive");
        Editor("vlEditor")->SetValues("HostName", "db2");
        QVERIFY(Run("acApply"));
        QVERIFY(!W->HasPendingChanges());
        QVERIFY(ReadWholeFile(Connections()).ends_with("[Archive]\nDriverName=MySQL\nHostName=db2\n\n"));
        QVERIFY(!std::filesystem::exists(target.toStdString()));
    }

    // A key written twice by hand: the editor shows the first value, the one
    // the library reads, notes the dropped line, and Apply keeps that value.
    void aKeyWrittenTwiceKeepsTheValueInUse() {
        WriteWholeFile(Connections(), "[Dup]\nDriverName=Sqlite\nDatabase=/tmp/first.db\nHostName=h\n"
                                      "DATABASE=/tmp/second.db\n");
        Open();
        Select("lbAlias", "Dup");
        Gui::TValueListEditor* ed = Editor("vlEditor");
        QCOMPARE(ed->Strings(), (QStringList{"DriverName=Sqlite", "Database=/tmp/first.db", "HostName=h"}));
        QCOMPARE(Status(), QString(SDuplicateKeys).arg("Dup", "\"DATABASE\""));
        QCOMPARE(Rtl::TMemIniFile(Connections()).ReadString("Dup", "Database", ""), std::string("/tmp/first.db"));
        ed->SetValues("HostName", "h2");
        QVERIFY(Run("acApply"));
        QCOMPARE(ReadWholeFile(Connections()),
                 std::string("[Dup]\nDriverName=Sqlite\nDatabase=/tmp/first.db\nHostName=h2\n\n"));
    }
};

QTEST_MAIN(AdminFilesSafetyTest)
#include "AdminFilesSafetyTest.moc"
