// The Data Pump's window on its own: controls and their names, actions with
// their captions, hints and enabling rules page by page, the alias lists
// read from a connections file, the table lists' moves, the close question,
// the report dataset with its XML file, and the About box.
#include <QAction>
#include <QFile>
#include <QUrl>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "FAboutDataPump.h"
#include "FWizardPump.h"
#include "PumpFixture.h"
#include "ZAVODbTables.h"
#include "datasnap/DBClient.h"
#include "dbx/drivers/Drivers.h"
#include "fixtures/TempDir.h"
#include "gui/Dialogs.h"
#include "gui/Help.h"
#include "gui/VersionInfo.h"

using namespace Zavolant;
using namespace Zavolant::Gui;

namespace {

// Binary mode keeps CR LF and all other bytes as they are on disk, so callers can compare exact
// content. A file that cannot be opened gives an empty string, not an exception, and shows up as a
// failed comparison in the caller.
std::string ReadAll(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The texts come in row order, so one comparison with a list checks both which items are there and
// how they are sorted.
QStringList Items(const QListWidget* List) {
    QStringList out;
    for (int i = 0; i < List->count(); ++i) out << List->item(i)->text();
    return out;
}

}  // namespace

// These tests call UseAliases and not MakeDatabases: they have alias definitions to read but no
// tables prepared and no scratch database requested, hence no EndSuite here. Each test builds its
// own window and reaches the page it needs by setting the page index, without the connections that
// Next would open.
class WizardTest : public PumpTesting::PumpFixture {
    Q_OBJECT

    // Aliases "beta", "Alpha" and "gamma" (SQLite files), gamma with a password.
    void UseAliases() {
        Dbx::Drivers::RegisterAllDrivers();
        // Same order as in MakeDatabases: the library is finalized, the file is written, then its
        // name is set. The folder is a new one for each test, so the file name has to be set again
        // each time.
        ZAVODbTablesFinalize();
        const std::string file = FDir->File("connections.ini");
        // The sections are out of order on purpose: a list in file order would begin with beta,
        // while the tests expect Alpha first. Only gamma has a password, so the mask and a
        // parameter list without a password can both be checked.
        Testing::WriteWholeFile(file, "[beta]\nDriverName=Sqlite\nDatabase=" + FDir->File("b.db") +
                                          "\n[Alpha]\nDriverName=Sqlite\nDatabase=" + FDir->File("a.db") +
                                          "\n[gamma]\nDriverName=Sqlite\nDatabase=" + FDir->File("g.db") +
                                          "\nPassword=secret\n");
        SetCustomConfigFileName(file);
    }

private slots:
    // Begin has to run first, because UseAliases writes into the folder that Begin creates.
    void init() {
        Begin();
        UseAliases();
    }
    // Runs after the test function has returned, also after a failed check, so the test's local
    // window is already destroyed when the library is finalized and the folder removed.
    void cleanup() { End(); }

    void theWindowHasItsPagesAndControls() {
        TfmWizardPump w;
        QCOMPARE(w.size(), QSize(814, 645));
        QCOMPARE(w.minimumSize(), QSize(430, 400));
        QCOMPARE(w.windowTitle(), QString("Zavolant Data pump tool test - Select Source Alias"));
        QVERIFY(w.PageControl->tabBar()->isHidden());
        // Names and captions are parallel lists: entry i of both belongs to page i. With the tab
        // bar hidden, the caption reaches the user through the window title, which ends with it.
        const QStringList pages{"tsSourceAlias", "tsTargetAlias", "tsTables", "tsMappings", "tsReport"};
        const QStringList captions{"Select Source Alias", "Select Target Alias", "Select Tables to Move",
                                   "Inspect or Modify Items", "Report"};
        QCOMPARE(w.PageControl->count(), 5);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(w.PageControl->widget(i)->objectName(), pages[i]);
            QCOMPARE(w.PageControl->tabText(i), captions[i]);
        }
        // The search goes through all levels of children, so moving a control to another parent
        // does not fail here, but renaming it does. The name is also the failure message and tells
        // which control was not found.
        for (const char* name : {"lbAlias", "vlEditor", "lbDest", "vlDest", "gbSourceTables", "lbSourceTables",
                                 "paTableButtons", "lbTargetTables", "DBGrid1", "paData", "gbPK", "edCommitCount",
                                 "gbFieldsMapping", "MemoFieldMappings", "rgBatchMode", "DBGrid2", "DBMemoError",
                                 "paBottom", "ProgressBar", "paButtons", "MemoSource", "MemoDest", "MemoTables",
                                 "MemoMappings", "MemoResult", "MainMenu"})
            QVERIFY2(w.findChild<QWidget*>(name), name);
        QCOMPARE(w.edCommitCount->text(), QString("100"));
        QVERIFY(w.ProgressBar->isHidden());
        QVERIFY(!w.vlEditor->isEnabled());
        QVERIFY(w.MemoSource->font().bold() && w.MemoResult->font().bold());
        QVERIFY(w.MemoDest->toPlainText().startsWith("Select an Alias from the Taget Alias Names list"));
        // The bottom buttons, left to right, show their actions' captions.
        QStringList shown;
        for (auto* b : {w.StopButton, w.BackButton, w.NextButton, w.UpsizeButton, w.HomeButton, w.ExitButton})
            shown << b->text();
        // The ampersands belong to the button text and mark the keyboard mnemonic, so a changed
        // mnemonic fails here as well as a changed word.
        QCOMPARE(shown, (QStringList{"Stop", "&Back", "&Next", "&Upsize", "Home", "&Exit"}));
        // The menu: File (Load Connection File, Save Report, -, Exit), Help (Contents, About...).
        QList<QAction*> menus = w.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QString("&File"));
        QStringList file;
        // Separators are written as "-", so their place in the menu is compared too.
        for (QAction* a : menus[0]->menu()->actions()) file << (a->isSeparator() ? "-" : a->text());
        QCOMPARE(file, (QStringList{"Load Connection File", "Save Report", "-", "&Exit"}));
        QStringList help;
        for (QAction* a : menus[1]->menu()->actions()) help << a->text();
        QCOMPARE(menus[1]->text(), QString("&Help"));
        QCOMPARE(help, (QStringList{"Contents", "About..."}));
    }

    void theActionsInListOrderWithCaptionsAndHints() {
        TfmWizardPump w;
        // Per action: object name, caption and hint, the hint being read from the status tip. The
        // order counts, since row i is compared with Actions(i); an action inserted into the
        // window's list needs its row at the same place here.
        const QList<QStringList> expected{
            {"ExitAction", "&Exit", "Exit from application"},
            {"HelpAction", "Contents", "Show help contents"},
            {"NextAction", "&Next", "Next Page"},
            {"BackAction", "&Back", "Back to previous page"},
            {"UpsizeAction", "&Upsize", "Upsize target database"},
            {"HomeAction", "Home", "Go to first page"},
            {"AddTableAction", "Add", "Add selected table"},
            {"RemoveTableAction", "Remove", "Remove selected table"},
            {"AddAllAction", "Add All", "Add all tables"},
            {"RemoveAllAction", "Remove All", "Remove all tables"},
            {"AboutAction", "About...", ""},
            {"SaveReportAction", "Save Report", "Save report file"},
            {"StopAction", "Stop", "Stop Upsize"},
            {"LoadConnAction", "Load Connection File", "Load Connection File"}};
        // A different count ends the test here, which keeps the index into expected within range
        // in the loop below.
        QCOMPARE(w.ActionList->Count(), int(expected.size()));
        for (int i = 0; i < w.ActionList->Count(); ++i) {
            QAction* a = w.ActionList->Actions(i);
            QCOMPARE(a->objectName(), expected[i][0]);
            QCOMPARE(a->text(), expected[i][1]);
            QCOMPARE(a->statusTip(), expected[i][2]);
        }
    }

    // Outside a run the navigation actions follow the page.
    void theEnablingRulesFollowThePage() {
        TfmWizardPump w;
        // One page with the state expected of six actions. The actions that are the same on all
        // pages outside a run (Exit, Help, About and Stop) are checked directly in the loop.
        struct TCase {
            int Page;
            bool Next, Back, Home, Upsize, Load, Save;
        };
        // Load is on only for page 0 and Save only for page 4. Upsize is off even on page 3
        // because this window has no mapping row; the enabled case is in
        // theMappingPageEditsTheCurrentRow.
        const TCase cases[] = {{0, true, false, false, false, true, false},
                               {1, true, true, true, false, false, false},
                               {2, true, true, true, false, false, false},
                               {3, false, true, true, false, false, false},
                               {4, false, true, true, false, false, true}};
        for (const TCase& c : cases) {
            w.PageControl->setCurrentIndex(c.Page);
            // No event loop runs between the steps, so the update pass is called by hand. Without
            // it the actions would keep the states of the page before.
            w.ActionList->UpdateActions();
            const QString at = QString("page %1").arg(c.Page);
            QVERIFY2(w.NextAction->isEnabled() == c.Next, qPrintable(at));
            QVERIFY2(w.BackAction->isEnabled() == c.Back, qPrintable(at));
            QVERIFY2(w.HomeAction->isEnabled() == c.Home, qPrintable(at));
            QVERIFY2(w.UpsizeAction->isEnabled() == c.Upsize, qPrintable(at));
            QVERIFY2(w.LoadConnAction->isEnabled() == c.Load, qPrintable(at));
            QVERIFY2(w.SaveReportAction->isEnabled() == c.Save, qPrintable(at));
            QVERIFY(w.ExitAction->isEnabled() && w.HelpAction->isEnabled() && w.AboutAction->isEnabled());
            QVERIFY(!w.StopAction->isEnabled());
            QCOMPARE(w.windowTitle(), "Zavolant Data pump tool test - " + w.PageControl->tabText(c.Page));
        }
        // During a run Stop is the only enabled action, also after an update pass.
        w.SetInProcess(true);
        w.ActionList->UpdateActions();
        // The expected value is itself a comparison: true for StopAction, false for all others. An
        // action added later is covered without a change here.
        for (int i = 0; i < w.ActionList->Count(); ++i)
            QCOMPARE(w.ActionList->Actions(i)->isEnabled(), w.ActionList->Actions(i) == w.StopAction);
        w.StopAction->trigger();
        QVERIFY(!w.InProcess());
        QVERIFY(!w.NextAction->isEnabled());  // until the next idle pass
        w.ActionList->UpdateActions();
        // The window still stands on page 4, the last case of the loop, which is why Back is
        // expected to come back.
        QVERIFY(w.BackAction->isEnabled() && !w.StopAction->isEnabled());
    }

    void theAliasListsAreSortedAndShowTheirParameters() {
        TfmWizardPump w;
        w.show();  // FormShow fills the list
        QCOMPARE(Items(w.lbAlias), (QStringList{"Alpha", "beta", "gamma"}));
        QCOMPARE(QString::fromStdString(w.GetSelectedSourceAlias()), QString("Alpha"));
        // The parameters are name=value lines in the order of the file, without the section name.
        // Alpha has no password, so there are exactly two.
        QCOMPARE(w.vlEditor->Strings(), (QStringList{"DriverName=Sqlite", "Database=" + QString::fromStdString(FDir->File("a.db"))}));
        // Row 2 is gamma. Changing the current row is enough to refill the parameter list; nothing
        // else is called.
        w.lbAlias->setCurrentRow(2);
        QCOMPARE(w.vlEditor->Values("Password"), QString("secret"));
        const int row = w.vlEditor->FindRow("Password");
        // Column 1 is the value column. Values returns the real password while DisplayText returns
        // what the cell paints, so masking must stay on the display side.
        QVERIFY(w.vlEditor->DisplayText(row, 1) != "secret");  // shown masked
        // The target list is a copy of the source list, first alias chosen.
        w.LoadTargetAliases();
        QCOMPARE(Items(w.lbDest), Items(w.lbAlias));
        QCOMPARE(QString::fromStdString(w.GetSelectedTargetAlias()), QString("Alpha"));
        QCOMPARE(w.vlDest->Values("DriverName"), QString("Sqlite"));
        // The same alias for both sides, also in another letter case, is refused.
        w.lbAlias->setCurrentRow(0);
        // What NextPage does depends on the current page; the two aliases are compared when
        // leaving page 1. Both lists stand on Alpha at this point.
        w.PageControl->setCurrentIndex(1);
        bool refused = false;
        // Called directly, NextPage lets the exception through to its caller. The flag stays false
        // both when nothing is thrown and when the message is a different one.
        try {
            w.NextPage();
        } catch (const std::exception& E) {
            refused = QString(E.what()) == "Cannot select the same alias for source and target";
        }
        QVERIFY(refused);
        QCOMPARE(w.PageControl->currentIndex(), 1);
        // Through the action the message is shown, and the page stays.
        FDialogs->Answer(mrOk);
        // Triggering a disabled QAction does nothing, so the states must be brought up to date for
        // the current page before the trigger. The same holds for the other tests that call
        // UpdateActions just before one.
        w.ActionList->UpdateActions();
        w.NextAction->trigger();
        QCOMPARE(FDialogs->Questions().back().Text, QString("Cannot select the same alias for source and target"));
        QCOMPARE(w.PageControl->currentIndex(), 1);
        // Load Connection File refills the list from the session.
        w.PageControl->setCurrentIndex(0);
        // Emptying the list first makes the refill visible: the count goes from 0 to 3. Page 0 is
        // set because the load action is disabled on the other pages.
        w.lbAlias->clear();
        w.ActionList->UpdateActions();
        w.LoadConnAction->trigger();
        QCOMPARE(w.lbAlias->count(), 3);
    }

    void theTableListsMoveItemsAndStaySorted() {
        TfmWizardPump w;
        // Added unsorted and in mixed case to show that the order ignores case: by character code
        // the capitals would come first, as Customers, ITEMS, b, orders.
        for (const char* t : {"orders", "Customers", "ITEMS", "b"}) AddSorted(w.lbSourceTables, t);
        QCOMPARE(Items(w.lbSourceTables), (QStringList{"b", "Customers", "ITEMS", "orders"}));
        w.ActionList->UpdateActions();
        // Nothing is selected yet, so Add is off while Add All needs only a filled source list.
        // The target list is empty, which turns both Remove actions off.
        QVERIFY(!w.AddTableAction->isEnabled() && w.AddAllAction->isEnabled());
        QVERIFY(!w.RemoveTableAction->isEnabled() && !w.RemoveAllAction->isEnabled());
        // Rows 0 and 3 are "b" and "orders", two rows that are not neighbours. Taking out the
        // first shifts the second, so the move must not rely on row numbers noted beforehand.
        w.lbSourceTables->item(0)->setSelected(true);
        w.lbSourceTables->item(3)->setSelected(true);
        w.ActionList->UpdateActions();
        w.AddTableAction->trigger();
        QCOMPARE(Items(w.lbSourceTables), (QStringList{"Customers", "ITEMS"}));
        QCOMPARE(Items(w.lbTargetTables), (QStringList{"b", "orders"}));
        w.ActionList->UpdateActions();
        w.AddAllAction->trigger();
        QCOMPARE(Items(w.lbTargetTables), (QStringList{"b", "Customers", "ITEMS", "orders"}));
        QCOMPARE(w.lbSourceTables->count(), 0);
        // Row 2 of the sorted target list is ITEMS.
        w.lbTargetTables->item(2)->setSelected(true);
        w.ActionList->UpdateActions();
        w.RemoveTableAction->trigger();
        QCOMPARE(Items(w.lbSourceTables), (QStringList{"ITEMS"}));
        w.ActionList->UpdateActions();
        // ITEMS is already back in the source list, so the three returning tables must be sorted
        // in around it and not just appended.
        w.RemoveAllAction->trigger();
        QCOMPARE(Items(w.lbSourceTables), (QStringList{"b", "Customers", "ITEMS", "orders"}));
        // A double click moves the current item.
        w.lbSourceTables->setCurrentRow(1);
        emit w.lbSourceTables->itemDoubleClicked(w.lbSourceTables->item(1));
        QCOMPARE(Items(w.lbTargetTables), (QStringList{"Customers"}));
    }

    void closingAsksOnEveryPageButTheFirst() {
        TfmWizardPump w;
        w.show();
        w.PageControl->setCurrentIndex(2);
        // close() returns false when the window refuses the close event. After No the window stays
        // open, so the same one can be closed again with Yes.
        FDialogs->Answer(mrNo);
        QVERIFY(!w.close());
        QCOMPARE(FDialogs->Questions().back().Text, QString("Are you sure you want to exit the Data Pump?"));
        QCOMPARE(FDialogs->Questions().back().Type, mtInformation);
        FDialogs->Answer(mrYes);
        QVERIFY(w.close());
        // A new window is needed because the first is closed by now; this one has never left page
        // 0. That no question was asked is seen from the count staying the same.
        TfmWizardPump first;
        first.show();
        const size_t asked = FDialogs->Questions().size();
        QVERIFY(first.close());
        QCOMPARE(FDialogs->Questions().size(), asked);
    }

    void theReportIsSavedAsAnXmlDataPacket() {
        TfmWizardPump w;
        // ClearReport has to come before the first AddReportLine, since it leaves the report
        // dataset open to take rows.
        w.ClearReport();
        QVERIFY(w.cdsReport->Active());
        // Five characters longer than the OBJECT column, whose width is 30. The name is expected
        // cut to 30 T's, and the row must still be added.
        const std::string longName(35, 'T');
        // The text holds line breaks and the characters that XML has to escape, so that the load
        // further down proves they survive the file.
        w.AddReportLine(longName, "BATCH", "Key violation\r\nID=1\r\nNAME=a&<b>\"\r\n");
        w.AddReportLine("items", "APPEND", "failed\r\n");
        QCOMPARE(w.cdsReport->RecordCount(), 2);
        // Added rows must not be left as pending changes in the dataset's change log.
        QCOMPARE(w.cdsReport->ChangeCount(), 0);
        w.cdsReport->First();
        QCOMPARE(QString::fromStdString(w.cdsReport->FieldByName("OBJECT")->AsString()), QString(30, 'T'));
        const std::string file = FDir->File("report.xml");
        w.PageControl->setCurrentIndex(4);
        w.ActionList->UpdateActions();
        QVERIFY(w.SaveReportAction->isEnabled());
        // The second argument is the file name that the scripted save dialog hands back.
        FDialogs->Answer(mrOk, QString::fromStdString(file));
        w.SaveReportAction->trigger();
        QCOMPARE(FDialogs->Questions().back().Kind, TScriptedDialogs::TQuestion::Save);
        QCOMPARE(FDialogs->Questions().back().Text, QString("ClientDataSet xml file (*.xml)|*.xml"));
        const std::string xml = ReadAll(file);
        QVERIFY(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
        // The rows are stored as XML attributes, and a parser turns a raw line break inside an
        // attribute into a space. CR LF must therefore be written as character references, or the
        // ERROR text would come back on one line.
        for (const char* part : {"<DATAPACKET Version=\"2.0\">", "attrname=\"OBJECT\" fieldtype=\"string\" WIDTH=\"30\"",
                                 "attrname=\"OPERATION\" fieldtype=\"string\" WIDTH=\"30\"",
                                 "attrname=\"ERROR\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"", "&#013;&#010;",
                                 "OPERATION=\"BATCH\""})
            QVERIFY2(xml.find(part) != std::string::npos, part);
        // Loaded back, the rows are the same, in order.
        DataSnap::TClientDataSet back(nullptr);
        back.LoadFromFile(file);
        QCOMPARE(back.RecordCount(), 2);
        back.First();
        QCOMPARE(QString::fromStdString(back.FieldByName("ERROR")->AsString()),
                 QString("Key violation\r\nID=1\r\nNAME=a&<b>\"\r\n"));
        back.Next();
        QCOMPARE(QString::fromStdString(back.FieldByName("OBJECT")->AsString()), QString("items"));
        // A second run's ClearReport empties it.
        w.ClearReport();
        QCOMPARE(w.cdsReport->RecordCount(), 0);
    }

    // A report file name that another user planted as a link (to a file of
    // the user running the pump) is refused with an error; the linked file
    // keeps its content.
    void theReportIsNotSavedThroughALinkOfAnotherUser() {
        // Only root can create a link owned by somebody else, so in an ordinary run this test is
        // reported as skipped.
        if (::geteuid() != 0) QSKIP("needs root to give a link another owner");
        TfmWizardPump w;
        w.ClearReport();
        w.AddReportLine("items", "APPEND", "failed\r\n");
        const std::string victim = FDir->File("victim.ini"), link = FDir->File("planted.xml");
        Testing::WriteWholeFile(victim, "[Alias]\nPassword=secret\n");
        // The link belongs to the other user, but the file behind it to the user running the test.
        // The refusal must therefore look at the owner of the link itself, not at that of the file
        // it leads to.
        Testing::MakeSymlink(victim, link, Testing::OtherUserId);
        w.PageControl->setCurrentIndex(4);
        w.ActionList->UpdateActions();
        // Two dialogs follow from one trigger, so two answers are queued in that order: the file
        // name for the save dialog, then OK for the message. The last question recorded is then
        // the error.
        FDialogs->Answer(mrOk, QString::fromStdString(link));
        FDialogs->Answer(mrOk);  // the error
        w.SaveReportAction->trigger();
        QCOMPARE(FDialogs->Questions().back().Type, mtError);
        QVERIFY2(FDialogs->Questions().back().Text.contains("another user"),
                 qPrintable(FDialogs->Questions().back().Text));
        QCOMPARE(ReadAll(victim), std::string("[Alias]\nPassword=secret\n"));
    }

    // The mapping rows as the page edits them: the radio group sets the
    // batch mode and its description, the memo the field pairs (kept with
    // CR LF), and moving to another row posts.
    void theMappingPageEditsTheCurrentRow() {
        TfmWizardPump w;
        // The dataset is created by hand, so mapping rows can be edited without a source or target
        // connection.
        w.cdsMappings->CreateDataSet();
        w.cdsMappings->SetLogChanges(false);
        const std::string longName(50, 'L');
        w.cdsMappings->AppendRecord({longName, "Unchanged", "ID=ID\r\nNAME=NAME\r\n", 2});
        w.cdsMappings->AppendRecord({"second", "Unchanged", "", 2});
        w.cdsMappings->First();
        QCOMPARE(QString::fromStdString(w.cdsMappings->FieldByName("TABLENAME")->AsString()),
                 QString::fromStdString(longName));  // the whole name, never cut
        // The description follows the batch mode: 2 reads "Update/Append", 1 "Only Update" and,
        // further down, an empty mode "Only Append".
        QCOMPARE(QString::fromStdString(w.cdsMappings->FieldByName("BATCHMODEDESC")->AsString()),
                 QString("Update/Append"));
        QCOMPARE(w.rgBatchMode->ItemIndex(), 2);
        // The memo shows plain LF where the field holds CR LF; the way back is checked after the
        // edit below.
        QCOMPARE(w.MemoFieldMappings->toPlainText(), QString("ID=ID\nNAME=NAME\n"));
        w.rgBatchMode->Choose(1);
        // Choosing a radio item puts the row into edit state but does not post it, so the memo
        // change that follows joins the same edit.
        QCOMPARE(w.cdsMappings->State(), Db::dsEdit);
        w.MemoFieldMappings->setPlainText("ID=ID\nNAME=OTHER\n");
        // Leaving the row posts both edits. Coming back with First means the values below are read
        // from the stored record and not from an open edit.
        w.cdsMappings->Next();
        w.cdsMappings->First();
        QCOMPARE(w.cdsMappings->FieldByName("BATCHMODE")->AsInteger(), 1);
        QCOMPARE(QString::fromStdString(w.cdsMappings->FieldByName("BATCHMODEDESC")->AsString()),
                 QString("Only Update"));
        QCOMPARE(QString::fromStdString(w.cdsMappings->FieldByName("FIELDSMAPPING")->AsString()),
                 QString("ID=ID\r\nNAME=OTHER\r\n"));
        // An empty batch mode reads as the first item.
        w.cdsMappings->Edit();
        w.cdsMappings->FieldByName("BATCHMODE")->Clear();
        w.cdsMappings->Post();
        QCOMPARE(QString::fromStdString(w.cdsMappings->FieldByName("BATCHMODEDESC")->AsString()),
                 QString("Only Append"));
        // The grid shows the three columns, the description read-only.
        QCOMPARE(w.DBGrid1->Model()->columnCount(), 3);
        QCOMPARE(w.DBGrid1->Model()->headerData(2, Qt::Horizontal).toString(), QString("Batch Mode"));
        QVERIFY(!(w.DBGrid1->Model()->flags(w.DBGrid1->Model()->index(0, 2)) & Qt::ItemIsEditable));
        QVERIFY(w.DBGrid1->Model()->flags(w.DBGrid1->Model()->index(0, 1)) & Qt::ItemIsEditable);
        // Upsize needs the mapping page and a row.
        w.PageControl->setCurrentIndex(3);
        w.ActionList->UpdateActions();
        QVERIFY(w.UpsizeAction->isEnabled());
        // The page stays the same and only the rows go, so Upsize turning off depends on the
        // missing row alone.
        w.cdsMappings->EmptyDataSet();
        w.ActionList->UpdateActions();
        QVERIFY(!w.UpsizeAction->isEnabled());
    }

    // The help page beside the program, else in ../tools/help/ whether it
    // exists or not; topic 10 for the window, 50 for the parameter lists.
    void helpIsLookedUpBesideTheProgramThenInToolsHelp() {
        TfmWizardPump w;
        // This check needs a program folder without a help page of its own, which is why the page
        // written below is removed again before the test ends.
        const QString file = ApplicationHelp().HelpFile();
        QCOMPARE(file, QString::fromStdString(ProgramFolder()) + "../tools/help/ZAVODataPump.html");
        QCOMPARE(HelpContextOf(&w), 10);
        QCOMPARE(HelpContextOf(w.vlEditor), 50);
        QCOMPARE(HelpContextOf(w.vlDest), 50);
        const QString beside = QString::fromStdString(ProgramFolder()) + "ZAVODataPump.html";
        Testing::WriteWholeFile(beside.toStdString(), "<html></html>");
        TfmWizardPump again;
        QCOMPARE(ApplicationHelp().HelpFile(), beside);
        QUrl opened;
        // The opener takes the place of the real browser and records the address. Returning true
        // reports the page as shown.
        ApplicationHelp().Opener = [&](const QUrl& Url) {
            opened = Url;
            return true;
        };
        again.ActionList->UpdateActions();
        again.HelpAction->trigger();
        // The help object outlives this test while the opener refers to the local variable
        // "opened", so it must be taken out before the function returns.
        ApplicationHelp().Opener = nullptr;
        QFile::remove(beside);
        // The window's help context, 10, becomes the anchor "topic10" in the address.
        QCOMPARE(opened.fragment(), QString("topic10"));
    }

    void theAboutBoxShowsTitleAndVersion() {
        TfmAboutDataPump about;
        QCOMPARE(about.windowTitle(), QString("Information"));
        // The name shown is the application title that Begin sets for each test.
        QCOMPARE(about.lbAppName->text(), QString("Zavolant Data pump tool test"));
        const TVersionRecord& v = ProgramVersion();
        // Built from the program's own version record, so a new version needs no change here. For
        // version numbers 1, 2, 3 and 4 the label must begin with "Version 1.2 (Build 3.4) of ";
        // what follows is left unchecked.
        QVERIFY(about.lbVersion->text().startsWith(
            QString("Version %1.%2 (Build %3.%4) of ").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build)));
        QVERIFY(about.OKButton->isDefault());
        QCOMPARE(about.size(), QSize(350, 165));
        // The label is meant to look like a link: hand cursor and underlined text. What a click
        // does is not tested here.
        QCOMPARE(about.lbCopyright->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(about.lbCopyright->font().underline());
    }
};

QTEST_MAIN(WizardTest)
#include "WizardTest.moc"
