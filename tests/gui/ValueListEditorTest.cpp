// The name/value editor: rows from "key=value" lines, read-only keys,
// masked password values, pick lists and read-only values per row, and the
// change notice.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "gui/ValueListEditor.h"

using namespace Zavolant::Gui;

// Drives the name/value grid both through its methods and as a user would, through cell editors.
// Lines go in with SetStrings, are changed by a method or by an editor, and are read back with
// Strings. Tests that use an editor must show the grid first, fetch the editor with OpenEditor and
// finish with Commit. Rows are addressed by index; column 0 is the key and column 1 the value.
class ValueListEditorTest : public QObject {
    Q_OBJECT

    // Opens the editor of a cell and returns it (nullptr when none opens).
    static QWidget* OpenEditor(TValueListEditor& E, int Row, int Column = 1) {
        // Editors closed before are deleted later: let them go first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        E.setCurrentCell(Row, Column);
        E.editItem(E.item(Row, Column));
        // Just the viewport's direct children are searched, so a line edit nested in a combo box
        // is not taken for the cell's own editor.
        for (QWidget* w : E.viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) return w;
        return nullptr;
    }

    // Enter in an editor: the view commits and closes it on its next turn.
    static void Commit(QWidget* Editor) {
        // The editor is closed by this, so callers must not use the pointer afterwards; they call
        // OpenEditor again for the next edit.
        QTest::keyClick(Editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

private slots:
    void linesBecomeRowsAndComeBack() {
        TValueListEditor e;
        // A line is split at its first "=", so the Database value keeps the second one. "Flag" has
        // none and becomes a key with an empty value, which is why it comes back as "Flag=".
        const QStringList lines{"DriverName=Sqlite", "Database=/tmp/a=b.db", "Flag", "Empty="};
        e.SetStrings(lines);
        QCOMPARE(e.RowCount(), 4);
        QCOMPARE(e.Keys(1), QString("Database"));
        QCOMPARE(e.ValueAt(1), QString("/tmp/a=b.db"));
        // Keys are looked up without regard to case, and an unknown key gives an empty string.
        QCOMPARE(e.Values("drivername"), QString("Sqlite"));
        QCOMPARE(e.Values("missing"), QString());
        QCOMPARE(e.Strings(), (QStringList{"DriverName=Sqlite", "Database=/tmp/a=b.db", "Flag=", "Empty="}));
    }

    void maskingFollowsTheKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("masked");
        QTest::newRow("Password") << "Password" << true;
        QTest::newRow("lower case") << "password" << true;
        // The word counts anywhere in the key and in any case, but it must be the whole word:
        // "Pass" alone is not masked.
        QTest::newRow("inside a key") << "Proxy_PassWord_Text" << true;
        QTest::newRow("user name") << "User_Name" << false;
        QTest::newRow("pass alone") << "Pass" << false;
    }
    void maskingFollowsTheKey() {
        QFETCH(QString, key);
        QFETCH(bool, masked);
        TValueListEditor e;
        e.SetStrings({key + "=secret"});
        QCOMPARE(TValueListEditor::IsMaskedKey(key), masked);
        QCOMPARE(e.DisplayText(0, 1), masked ? QString("********") : QString("secret"));
        QCOMPARE(e.DisplayText(0, 0), key);
        // The mask is the same whatever the length; only no value shows as none.
        for (const QString value : {"x", "a much longer pass phrase", ""}) {
            e.SetStrings({key + "=" + value});
            // The && binds before the ?:, so an empty value is compared with itself even for a
            // masked key, while "x" and the long phrase both give eight stars.
            QCOMPARE(e.DisplayText(0, 1), masked && !value.isEmpty() ? QString("********") : value);
        }
        // The loop ended with an empty value, so the text is set again for the checks below.
        e.SetStrings({key + "=secret"});
        // The value itself is kept as typed.
        QCOMPARE(e.Strings(), QStringList{key + "=secret"});
        e.show();
        auto* edit = qobject_cast<QLineEdit*>(OpenEditor(e, 0));
        QVERIFY(edit);
        // The editor holds the real text and hides it by its echo mode, so editing a password
        // works on the value and not on the stars.
        QCOMPARE(edit->echoMode(), masked ? QLineEdit::Password : QLineEdit::Normal);
        QCOMPARE(edit->text(), QString("secret"));
    }

    void keysAreReadOnlyUnlessAllowed() {
        TValueListEditor e;
        e.SetStrings({"A=1"});
        e.show();
        QVERIFY(!(e.item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(!OpenEditor(e, 0, 0));
        // Takes effect on rows that already exist; no new SetStrings is needed.
        e.SetKeysEditable(true);
        QVERIFY(e.item(0, 0)->flags() & Qt::ItemIsEditable);
    }

    void editableKeysStayUnique() {
        TValueListEditor e;
        e.SetKeysEditable(true);
        e.SetStrings({"A=1", "B=2"});
        // "a" and "A" are the same key, so the row is refused and nothing is added.
        QVERIFY(!e.InsertRow("a", "3"));
        // The last argument is the index of the new row: 1 puts C between A and B, and B moves to
        // row 2.
        QVERIFY(e.InsertRow("C", "3", 1));
        QCOMPARE(e.Strings(), (QStringList{"A=1", "C=3", "B=2"}));
        e.show();
        auto* edit = qobject_cast<QLineEdit*>(OpenEditor(e, 2, 0));
        QVERIFY(edit);
        // Clashes with the key C when case is ignored, so the commit must leave B in place.
        edit->setText("c");
        Commit(edit);
        QCOMPARE(e.Keys(2), QString("B"));  // refused: another row has it
        edit = qobject_cast<QLineEdit*>(OpenEditor(e, 2, 0));
        QVERIFY(edit);
        edit->setText("D");
        Commit(edit);
        QCOMPARE(e.Keys(2), QString("D"));
    }

    void pickListOffersItsValuesAndCommitsTheChoice() {
        TValueListEditor e;
        e.SetStrings({"Sqlite TransIsolation=readcommitted", "Name=x"});
        // Set after SetStrings, because loading rows clears these settings, as
        // settingRowsClearsTheirAids checks.
        e.ItemProps(0).PickList = {"dirtyread", "readcommitted", "repeatableread"};
        e.show();
        auto* combo = qobject_cast<QComboBox*>(OpenEditor(e, 0));
        QVERIFY(combo);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(2), QString("repeatableread"));
        QCOMPARE(combo->currentText(), QString("readcommitted"));
        // Choosing an entry changes just the combo box; the row takes "dirtyread" when Commit
        // sends Enter.
        combo->setCurrentIndex(0);
        Commit(combo);
        QCOMPARE(e.Values("Sqlite TransIsolation"), QString("dirtyread"));
        // A row without a pick list edits in a line.
        QVERIFY(qobject_cast<QLineEdit*>(OpenEditor(e, 1)));
    }

    void readOnlyValueOpensNoEditor() {
        TValueListEditor e;
        e.SetStrings({"VendorLib=libsqlite3.so", "Database=x"});
        e.ItemProps(0).ReadOnly = true;
        e.show();
        // ReadOnly belongs to one row: the Database row below still opens its editor.
        QVERIFY(!OpenEditor(e, 0));
        QVERIFY(OpenEditor(e, 1));
    }

    void settingRowsClearsTheirAids() {
        TValueListEditor e;
        e.SetStrings({"A=1"});
        e.ItemProps(0).ReadOnly = true;
        e.ItemProps(0).PickList = {"x"};
        // The same text again: the settings go even when the lines have not changed, so callers
        // must set them after each load.
        e.SetStrings({"A=1"});
        QVERIFY(!e.ItemProps(0).ReadOnly);
        QVERIFY(e.ItemProps(0).PickList.isEmpty());
    }

    void everyChangeOfTheRowsIsTold() {
        TValueListEditor e;
        int changes = 0;
        e.OnStringsChange = [&] { ++changes; };
        e.SetStrings({"A=1", "B=2"});
        // Loading two rows gives one notice, not one per row.
        QCOMPARE(changes, 1);
        e.SetValues("B", "3");
        QCOMPARE(changes, 2);
        e.SetValues("C", "4");  // a new key adds a row
        QCOMPARE(changes, 3);
        QCOMPARE(e.RowCount(), 3);
        e.DeleteRow(0);
        QCOMPARE(changes, 4);
        e.SetStrings({});
        QCOMPARE(changes, 5);
        QCOMPARE(e.RowCount(), 0);
        e.show();
        e.SetStrings({"A=1"});
        auto* edit = qobject_cast<QLineEdit*>(OpenEditor(e, 0));
        QVERIFY(edit);
        edit->setText("9");
        Commit(edit);
        // The sixth notice came from the last SetStrings and the seventh from the committed edit;
        // opening the editor and setting its text gave none.
        QCOMPARE(changes, 7);
        QCOMPARE(e.Strings(), QStringList{"A=9"});
    }
};

QTEST_MAIN(ValueListEditorTest)
#include "ValueListEditorTest.moc"
