// The grid model over a client dataset: rows follow the dataset, the current
// row follows the cursor both ways, edits go through the dataset, and reading
// the rows runs none of the dataset's scroll handlers.
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "datasnap/DBClient.h"
#include "db/DataSource.h"
#include "db/Field.h"
#include "gui/DataGrid.h"
#include "gui/Dialogs.h"

using namespace Zavolant;
using namespace Zavolant::Gui;
using Db::TDataSource;

namespace {

// ID integer, NAME string(20): rows 1 a, 2 b, 3 c.
std::unique_ptr<DataSnap::TClientDataSet> MakeDataSet() {
    auto ds = std::make_unique<DataSnap::TClientDataSet>(nullptr);
    // The last argument makes ID a required field. aMoveThatCannotPostIsShownAndTheViewStays
    // depends on this: it clears ID to make a post fail.
    ds->FieldDefs()->Add("ID", Db::ftInteger, 0, true);
    ds->FieldDefs()->Add("NAME", Db::ftString, 20);
    ds->CreateDataSet();
    for (auto [id, name] : {std::pair{1, "a"}, {2, "b"}, {3, "c"}}) ds->AppendRecord({id, name});
    // Folds the three appended rows into the base data, so a test starts with an empty change log
    // and not with three pending inserts.
    ds->MergeChangeLog();
    // Appending leaves the cursor on the last record; the tests count on starting at ID 1, model
    // row 0.
    ds->First();
    return ds;
}

// The model's rows as "ID NAME" joined by commas, the current one marked with '>'.
QString Shown(const TDataGridModel& M) {
    QStringList rows;
    for (int r = 0; r < M.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < M.columnCount(); ++c) cells << M.data(M.index(r, c)).toString();
        // Empty cells still take part in the join, so a blank new row with two columns reads as ">
        // ", and two empty columns between "a" and "1" give "a   1".
        rows << (r == M.CurrentRow() ? ">" : "") + cells.join(' ');
    }
    return rows.join(',');
}

}  // namespace

// Fixture for the grid model and the TDBGrid view. QtTest runs init before and cleanup after each
// test function and each data row, so a test gets its own three records, data source, model and
// scripted dialogs, and may close, edit or free them. Most tests drive one side, dataset or model,
// and compare the other through Shown; the later ones add a real grid on the same data source.
class DataGridTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DataSnap::TClientDataSet> ds;
    // The source is given a raw pointer to ds, and the model one to the source, so each is
    // declared after what it points at and is destroyed before it.
    std::unique_ptr<TDataSource> source;
    std::unique_ptr<TDataGridModel> model;
    std::unique_ptr<TDialogs> previousDialogs;
    // Not owned: the object belongs to the installed dialogs from init until cleanup swaps
    // previousDialogs back in, and the pointer must not be used after that.
    TScriptedDialogs* dialogs = nullptr;

private slots:
    void init() {
        ds = MakeDataSet();
        source = std::make_unique<TDataSource>(nullptr);
        source->SetDataSet(ds.get());
        model = std::make_unique<TDataGridModel>();
        model->SetDataSource(source.get());
        auto scripted = std::make_unique<TScriptedDialogs>();
        // The pointer has to be taken here, because the move into SetDialogs leaves scripted
        // empty.
        dialogs = scripted.get();
        previousDialogs = SetDialogs(std::move(scripted));
    }
    void cleanup() {
        // An answer still queued means a dialog the test expected was never asked for, so
        // leftovers count as a failure.
        QCOMPARE(dialogs->Pending(), 0);
        // Torn down from the user to the used: the model before its source, the source before its
        // dataset. A test may have reset some of these already; a second reset does nothing.
        model.reset();
        source.reset();
        ds.reset();
        // The scripted dialogs come back as the discarded return value and are destroyed here.
        SetDialogs(std::move(previousDialogs));
    }

    void showsEveryRowAndFieldOfAnOpenDataSet() {
        // No columns were set, so the model takes them from the dataset's fields, with the field
        // names as headings.
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("ID"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QString("NAME"));
        QCOMPARE(Shown(*model), QString(">1 a,2 b,3 c"));
    }

    void closingEmptiesAndOpeningFillsAgain() {
        // Fetched while the dataset is still open, because the same rows are loaded again after
        // Close.
        const DataSnap::TDataPacket rows = ds->Data();
        ds->Close();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->CurrentRow(), -1);
        ds->SetData(rows);
        // Opens the dataset just when SetData has not done so already, so the test does not depend
        // on which of the two activates it.
        if (!ds->Active()) ds->Open();
        QCOMPARE(Shown(*model), QString(">1 a,2 b,3 c"));
    }

    // Each way the dataset moves, and where the model's current row ends up.
    void currentRowFollowsTheCursor_data() {
        // One letter per dataset call, run from left to right by the switch in the test function
        // below.
        QTest::addColumn<QString>("moves");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Next") << "N" << "1 a,>2 b,3 c";
        QTest::newRow("Next twice") << "NN" << "1 a,2 b,>3 c";
        QTest::newRow("Last") << "L" << "1 a,2 b,>3 c";
        // Last goes to ID 3 and Prior steps back to ID 2, so the mark ends on the middle row.
        QTest::newRow("Last Prior") << "LP" << "1 a,>2 b,3 c";
        QTest::newRow("Last First") << "LF" << ">1 a,2 b,3 c";
        QTest::newRow("RecNo 3") << "R" << "1 a,2 b,>3 c";
        // Two steps reach the last record and the other two have nowhere to go: the current row
        // must stay on 3 and not become 3 rows plus one or -1.
        QTest::newRow("Next past the end") << "NNNN" << "1 a,2 b,>3 c";
        QTest::newRow("Locate b") << "B" << "1 a,>2 b,3 c";
    }
    void currentRowFollowsTheCursor() {
        QFETCH(QString, moves);
        QFETCH(QString, shown);
        // Created after init has positioned the dataset, so it records just the signals caused by
        // the moves.
        QSignalSpy spy(model.get(), &TDataGridModel::currentRowChanged);
        for (QChar m : moves) {
            switch (m.toLatin1()) {
                case 'N': ds->Next(); break;
                case 'P': ds->Prior(); break;
                case 'L': ds->Last(); break;
                case 'F': ds->First(); break;
                // Record numbers count from 1 and model rows from 0, so record 3 is model row 2.
                case 'R': ds->SetRecNo(3); break;
                case 'B': ds->Locate("NAME", Rtl::Variant("b"), {}); break;
            }
        }
        QCOMPARE(Shown(*model), shown);
        // How many signals a sequence sends is left open; what matters is that there was one and
        // that the last carried the final row.
        QVERIFY(spy.count() >= 1);
        QCOMPARE(spy.last().at(0).toInt(), model->CurrentRow());
    }

    void settingTheCurrentRowMovesTheDataSet() {
        // Model row 2 is the third record, ID 3. The call goes through the dataset's cursor, which
        // is why a field read straight afterwards already gives the new record.
        model->SetCurrentRow(2);
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 3);
        model->SetCurrentRow(0);
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 1);
        QCOMPARE(Shown(*model), QString(">1 a,2 b,3 c"));
    }

    void readingTheRowsRunsNoScrollHandlerAndKeepsThePlace() {
        // Leaves the first row before reloading; otherwise a Reload that lost the place and ended
        // on the first record would go unnoticed.
        ds->Next();
        int scrolls = 0;
        // Both handlers are attached after the move above, so the counter starts from a settled
        // position.
        ds->AfterScroll = [&](Db::TDataSet*) { ++scrolls; };
        ds->BeforeScroll = [&](Db::TDataSet*) { ++scrolls; };
        model->Reload();
        QCOMPARE(scrolls, 0);
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 2);
        QCOMPARE(Shown(*model), QString("1 a,>2 b,3 c"));
        // The handlers are the dataset's again after the reading.
        ds->Next();
        // One move runs BeforeScroll and AfterScroll once each, hence 2.
        QCOMPARE(scrolls, 2);
    }

    void editingShowsTheNewValueAndPostKeepsIt() {
        ds->Next();
        ds->Edit();
        // The vertical heading of the current row shows the dataset's state: "I" while editing,
        // "*" on an inserted record and U+25B6 when browsing.
        QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QString("I"));
        ds->FieldByName("NAME")->SetAsString("bb");
        // The model shows the value while it is still in the edit buffer, before Post.
        QCOMPARE(Shown(*model), QString("1 a,>2 bb,3 c"));
        ds->Post();
        QCOMPARE(Shown(*model), QString("1 a,>2 bb,3 c"));
        QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QString("\u25B6"));
    }

    void cancelledEditShowsTheOldValue() {
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString("zz");
        ds->Cancel();
        QCOMPARE(Shown(*model), QString(">1 a,2 b,3 c"));
    }

    void insertShowsANewRowBeforeTheCurrentOne() {
        ds->Next();
        // The new record takes model row 1, where "2 b" was, and pushes that record down to row 2.
        ds->Insert();
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->CurrentRow(), 1);
        QCOMPARE(model->headerData(1, Qt::Vertical).toString(), QString("*"));
        ds->FieldByName("ID")->SetAsInteger(9);
        ds->FieldByName("NAME")->SetAsString("n");
        QCOMPARE(Shown(*model), QString("1 a,>9 n,2 b,3 c"));
        ds->Post();
        QCOMPARE(model->rowCount(), 4);
        // The row is found through CurrentRow instead of a fixed index: the test requires the
        // posted record to be current, not to stay at a certain place.
        QCOMPARE(model->data(model->index(model->CurrentRow(), 0)).toString(), QString("9"));
    }

    void appendShowsTheNewRowAtTheEndAndCancelRemovesIt() {
        ds->Append();
        // The unposted record already counts as a row: three records plus the new one, at index 3.
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->CurrentRow(), 3);
        ds->Cancel();
        QCOMPARE(model->rowCount(), 3);
        // Cancelling leaves the cursor on the last record, not on ID 1 where it was before Append.
        QCOMPARE(Shown(*model), QString("1 a,2 b,>3 c"));
    }

    void deleteRemovesTheRowAndTheNextBecomesCurrent() {
        ds->Next();
        ds->Delete();
        // With ID 2 gone, ID 3 moves up into model row 1 and is current there.
        QCOMPARE(Shown(*model), QString("1 a,>3 c"));
        // The next Delete removes ID 3 and leaves ID 1 current as the one remaining record; the
        // one after it empties the dataset, for which CurrentRow gives -1.
        ds->Delete();
        ds->Delete();
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->CurrentRow(), -1);
    }

    void setDataEditsTheRowThroughTheDataSet() {
        QVERIFY(model->flags(model->index(2, 1)) & Qt::ItemIsEditable);
        QCOMPARE(model->data(model->index(0, 1), Qt::EditRole).toString(), QString("a"));
        // The dataset stands on row 0 here. setData first moves it to row 2, then puts it into
        // edit and sets the field, and leaves the edit unposted, as the next two checks show.
        QVERIFY(model->setData(model->index(2, 1), "cc"));
        QCOMPARE(ds->State(), Db::dsEdit);
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 3);
        // Moving to another row posts the edit, as any move does.
        model->SetCurrentRow(0);
        QCOMPARE(ds->State(), Db::dsBrowse);
        QCOMPARE(Shown(*model), QString(">1 a,2 b,3 cc"));
    }

    void aValueTheFieldRefusesIsShownAndNotSet() {
        // Has to be queued before setData, because the error message is asked from inside that
        // call and a scripted question without an answer throws.
        dialogs->Answer(mrOk);
        QVERIFY(!model->setData(model->index(0, 0), "not a number"));
        QCOMPARE(dialogs->Questions().size(), size_t(1));
        QCOMPARE(dialogs->Questions()[0].Type, mtError);
        QVERIFY(dialogs->Questions()[0].Text.contains("not a number"));
        // Ends an edit that the refused value may have left open, so the rows are compared in
        // their stored state.
        ds->Cancel();
        QCOMPARE(Shown(*model), QString(">1 a,2 b,3 c"));
    }

    void readOnlyModelOrDataSetRefusesEdits() {
        model->SetReadOnly(true);
        QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
        QVERIFY(!model->setData(model->index(0, 1), "x"));
        // Switched back, so that the next refusal can come from the dataset's own read-only
        // setting alone.
        model->SetReadOnly(false);
        ds->SetReadOnly(true);
        QVERIFY(!(model->flags(model->index(0, 1)) & Qt::ItemIsEditable));
    }

    void fixedColumnsShowTheirFieldsAndStayEmptyWithout() {
        // Each entry gives heading, field name and width. Columns 1 and 2 have no field behind
        // them, one having no name and the other an unknown one; they keep their place and show
        // nothing.
        model->SetColumns({{"Name", "NAME", 80}, {"Nothing", "", -1}, {"Missing", "NOPE", -1}, {"Id", "ID", 30}});
        QCOMPARE(model->columnCount(), 4);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Name"));
        QCOMPARE(Shown(*model), QString(">a   1,b   2,c   3"));
        // Giving a column a field name takes effect without a Reload: row 1 shows its ID, 2, at
        // once.
        model->SetColumnFieldName(1, "ID");
        QCOMPARE(model->data(model->index(1, 1)).toString(), QString("2"));
        QVERIFY(!(model->flags(model->index(0, 2)) & Qt::ItemIsEditable));
    }

    void hiddenFieldsAreNotShown() {
        ds->FieldByName("ID")->SetVisible(false);
        model->Reload();
        QCOMPARE(Shown(*model), QString(">a,b,c"));
    }

    void freeingTheDataSourceEmptiesTheModel() {
        source.reset();
        // The model must notice that the source is destroyed and drop its pointer, or the calls
        // below would reach freed memory.
        QCOMPARE(model->DataSource(), nullptr);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(model->CurrentRow(), -1);
        ds->Next();  // nothing is told any more
        QCOMPARE(model->rowCount(), 0);
    }

    void aGridOutlivesItsDataSetAndDataSource() {
        TDBGrid grid;
        grid.SetDataSource(source.get());
        grid.show();
        // The dataset goes first, while the source and the visible grid still refer to it; then
        // the source goes under the grid. Both steps must leave the grid empty and not dangling.
        ds.reset();
        QCOMPARE(grid.model()->rowCount(), 0);
        source.reset();
        QCOMPARE(grid.DataSource(), nullptr);
    }

    void viewAndDataSetFollowEachOther() {
        TDBGrid grid;
        grid.SetDataSource(source.get());
        grid.SetColumns({{"Id", "ID", 40}, {"Name", "NAME", 120}});
        grid.resize(300, 200);
        grid.show();
        // Waits until the window is really on screen, so that the key press further down reaches a
        // working view.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.currentIndex().row(), 0);
        QCOMPARE(grid.columnWidth(1), 120);
        // From here the two directions alternate: the dataset moves the view, then the view's
        // index moves the dataset, then a key press does the same from row 1 to row 0.
        ds->Last();
        QCOMPARE(grid.currentIndex().row(), 2);
        grid.setCurrentIndex(grid.model()->index(1, 1));
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 2);
        QTest::keyClick(&grid, Qt::Key_Up);
        QCOMPARE(ds->FieldByName("ID")->AsInteger(), 1);
    }

    // Rows are inserted, appended and deleted with the keys of a data grid,
    // typed key by key; what is entered is posted when the cursor leaves
    // the row, and a deletion is confirmed first.
    void keysInsertAppendAndDeleteRecords() {
        TDBGrid grid;
        grid.SetDataSource(source.get());
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // The cell editor open now (a closed one goes first).
        auto cellEditor = [&grid] {
            // Lets the view finish committing and closing the editor of the key before.
            QApplication::processEvents();
            // processEvents does not carry out deferred deletions, so they are sent by hand;
            // otherwise findChild could still return the editor that was just closed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return grid.viewport()->findChild<QLineEdit*>();
        };
        auto typeRow = [&grid, &cellEditor](const QString& Id, const QString& Name) {
            // Puts the current cell into column 0 of the current row, so that the first key goes
            // to ID.
            grid.setCurrentIndex(grid.model()->index(grid.Model()->CurrentRow(), 0));
            QTest::keyClick(&grid, Id.at(0).toLatin1());  // typing opens the cell's editor
            // The first character was typed into the grid, so just the rest is left: for "4" that
            // is nothing.
            QTest::keyClicks(cellEditor(), Id.mid(1));
            QTest::keyClick(cellEditor(), Qt::Key_Tab);  // on to the next cell, editing it
            QTest::keyClicks(cellEditor(), Name);
            QTest::keyClick(cellEditor(), Qt::Key_Return);
            // Called for its effect alone: it flushes the closed editor away before the caller
            // sends the next key.
            cellEditor();
        };
        // Down past the last row appends; Up posts.
        ds->Last();
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(ds->State(), Db::dsInsert);
        QCOMPARE(Shown(*model), QString("1 a,2 b,3 c,> "));
        typeRow("4", "d");
        QTest::keyClick(&grid, Qt::Key_Up);
        QCOMPARE(ds->State(), Db::dsBrowse);
        // Up leaves the new row, which posts it, and goes to the record above, so the mark is on 3
        // and not on 4.
        QCOMPARE(Shown(*model), QString("1 a,2 b,>3 c,4 d"));
        // Insert puts a record at the current row; Escape drops it.
        QTest::keyClick(&grid, Qt::Key_Insert);
        QCOMPARE(ds->State(), Db::dsInsert);
        QCOMPARE(Shown(*model), QString("1 a,2 b,> ,3 c,4 d"));
        QTest::keyClick(&grid, Qt::Key_Escape);
        QCOMPARE(ds->State(), Db::dsBrowse);
        // Four, because the "4 d" posted earlier stays; Escape dropped just the blank record.
        QCOMPARE(ds->RecordCount(), 4);
        // Delete asks first: No keeps the record, Yes deletes it.
        dialogs->Answer(mrNo);
        // Ctrl+Delete here and plain Delete below cover both forms of the key.
        QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(ds->RecordCount(), 4);
        QCOMPARE(dialogs->Questions().back().Text, QString("Delete record?"));
        QCOMPARE(dialogs->Questions().back().Type, mtConfirmation);
        dialogs->Answer(mrYes);
        QTest::keyClick(&grid, Qt::Key_Delete);
        QCOMPARE(Shown(*model), QString("1 a,2 b,>4 d"));
        // A read-only grid takes none of these keys.
        grid.Model()->SetReadOnly(true);
        // No answer is queued, so a Delete that still asked for confirmation would fail the test
        // as well.
        for (int key : {Qt::Key_Insert, Qt::Key_Delete}) QTest::keyClick(&grid, Qt::Key(key));
        ds->Last();
        // The same keys that appended a record at the start of the test; now the state stays
        // dsBrowse and the three records remain.
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(ds->State(), Db::dsBrowse);
        QCOMPARE(ds->RecordCount(), 3);
    }

    void aMoveThatCannotPostIsShownAndTheViewStays() {
        TDBGrid grid;
        grid.SetDataSource(source.get());
        grid.show();
        ds->Edit();
        ds->FieldByName("ID")->Clear();  // required: the post fails
        dialogs->Answer(mrOk);
        // The view wants row 2, but the dataset must post first and cannot. The error is shown,
        // the dataset stays in edit on its record, and the view's index has to go back to row 0,
        // or the two would disagree about the current row.
        grid.setCurrentIndex(grid.model()->index(2, 0));
        QCOMPARE(dialogs->Questions().size(), size_t(1));
        QCOMPARE(ds->State(), Db::dsEdit);
        QCOMPARE(grid.currentIndex().row(), 0);
        // Drops the edit that cannot be posted before the dataset is torn down.
        ds->Cancel();
    }
};

// QTEST_MAIN supplies main with an application object. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DataGridTest)
#include "DataGridTest.moc"
