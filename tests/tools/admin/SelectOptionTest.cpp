// The option selection dialog: its size follows the number of options, the
// first option is preselected, and only Select confirms a choice.
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "AdminTestSupport.h"
#include "FSelectOption.h"

using namespace Zavolant::Admin;
using AdminTest::WhenModal;

// Runs the dialog modally with scripted input and checks what it showed and what it returned. Run
// queues a handler, calls SelectOption, which blocks until the dialog closes, and hands back the
// index; the handler fills a Seen on the way. The table-driven test goes through Run, while the
// other two construct the dialog directly or call the height calculation alone.
class SelectOptionTest : public QObject {
    Q_OBJECT

    struct Seen {
        // The starting values cannot pass for real ones: -1 is a valid ItemIndex meaning no
        // selection, so Checked starts at -2.
        int Height = -1, Width = -1, Checked = -2, Count = -1;
        QString Title;
        QStringList Items;
    };

    // Shows the dialog for Options; Act moves the selection and names the button to press.
    static int Run(const QString& Options, Seen& seen, std::function<QString(TfmSelectOption*)> Act) {
        WhenModal([&seen, Act](QWidget* w) {
            auto* dialog = qobject_cast<TfmSelectOption*>(w);
            QVERIFY(dialog);
            seen.Height = dialog->height();
            seen.Width = dialog->width();
            // Read before Act moves the selection, so this is the preselected option and not the
            // final choice.
            seen.Checked = dialog->ItemIndex();
            seen.Count = dialog->ItemCount();
            seen.Items = dialog->Items();
            seen.Title = dialog->windowTitle();
            const QString button = Act(dialog);
            // "Escape" stands for the key; other values are object names of buttons.
            if (button == "Escape")
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->findChild<QPushButton*>(button)->click();
        });
        return SelectOption(Options, QApplication::font(), "Select Driver for new Alias");
    }

private slots:
    void sizeSelectionAndResult_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("moveTo");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("preselected");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("result");
        // The heights follow 100 + 20 per option: 120 for one, 140 for two, 160 for three.
        QTest::newRow("one option, Select") << "Sqlite" << -1 << "bbOK" << 120 << 0 << QStringList{"Sqlite"} << 0;
        // An empty text means no options, not one blank option, so even Select returns -1.
        QTest::newRow("no options, Select") << "" << -1 << "bbOK" << 100 << -1 << QStringList{} << -1;
        QTest::newRow("no options, Exit") << "" << -1 << "bbCancel" << 100 << -1 << QStringList{} << -1;
        // The blank line takes index 1, so C is gbItem2 and the result is 2.
        QTest::newRow("empty line keeps its place")
            << "A\n\nC" << 2 << "bbOK" << 160 << 0 << QStringList{"A", "", "C"} << 2;
        QTest::newRow("moved, then Exit") << "A\nB\nC" << 2 << "bbCancel" << 160 << 0 << QStringList{"A", "B", "C"}
                                          << -1;
        QTest::newRow("moved, then Escape") << "A\nB" << 1 << "Escape" << 140 << 0 << QStringList{"A", "B"} << -1;
        QTest::newRow("moved, then Select") << "A\nB" << 1 << "bbOK" << 140 << 0 << QStringList{"A", "B"} << 1;
    }
    void sizeSelectionAndResult() {
        QFETCH(QString, options);
        QFETCH(int, moveTo);
        QFETCH(QString, button);
        Seen seen;
        const int result = Run(options, seen, [moveTo, button](TfmSelectOption* d) {
            // A moveTo of -1 leaves the preselection untouched.
            if (moveTo >= 0) d->findChild<QRadioButton*>(QString("gbItem%1").arg(moveTo))->click();
            return button;
        });
        QTEST(result, "result");
        QTEST(seen.Height, "height");
        QTEST(seen.Checked, "preselected");
        QTEST(seen.Items, "items");
        QCOMPARE(seen.Width, 292);  // only the height follows the options
        QCOMPARE(seen.Title, QString("Select Driver for new Alias"));
    }

    void designedControls() {
        // A width and height of 0 keep the designed size. Built directly, the dialog is 273 high
        // even with one option, where SelectOption gives 120.
        TfmSelectOption dialog(nullptr, QApplication::font(), {"X"}, "T", 0, 0);
        QCOMPARE(dialog.size(), QSize(292, 273));
        QCOMPARE(dialog.findChild<QGroupBox*>("gb")->title(), QString("DbExpress Drivers"));
        QCOMPARE(dialog.findChild<QPushButton*>("bbOK")->text(), QString("Select"));
        QCOMPARE(dialog.findChild<QPushButton*>("bbCancel")->text(), QString("Exit"));
        TfmSelectOption sized(nullptr, QApplication::font(), {}, "T", 400, 150);
        QCOMPARE(sized.size(), QSize(400, 150));
        QCOMPARE(sized.ItemIndex(), -1);
    }

    void aHeightBeyondThirtyTwoBitsIsAnOverflowBeforeAnyDialog() {
        // 107374177 * 20 + 100 is 2147483640, just under the 32-bit limit of 2147483647. One more
        // option gives 2147483660 and must throw.
        QCOMPARE(SelectOptionHeight(107374177), 2147483640);
        QVERIFY_THROWS_EXCEPTION(EIntOverflow, SelectOptionHeight(107374178));
        // Here the product alone, 4000000000, is already too large, so the check must cover the
        // multiplication as well as the final sum.
        QVERIFY_THROWS_EXCEPTION(EIntOverflow, SelectOptionHeight(200000000));
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the private slots; Qt pairs
// the _data slot with its test by name.
QTEST_MAIN(SelectOptionTest)
#include "SelectOptionTest.moc"
