// The dialogs interface: the scripted dialogs that window tests install, and
// the Qt dialogs answered by pressing their buttons from the test.
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

#include "gui/Dialogs.h"

using namespace Zavolant::Gui;

namespace {

// Runs Step on the modal dialog once it is shown.
void WhenModal(std::function<void(QWidget*)> Step) {
    // A modal call blocks the test function, so the step is queued beforehand and run by the
    // dialog's own event loop. WhenModal must therefore be called before the call that opens the
    // dialog.
    QTimer::singleShot(0, [Step] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            // The timer can fire before the dialog is up. It then arms itself again, once per turn
            // of the event loop, until a modal widget exists.
            WhenModal(Step);
            return;
        }
        // Step has to close the dialog, by a button, a key, accept or reject; otherwise the call
        // under test does not return.
        Step(w);
    });
}

}  // namespace

// Covers both implementations of the dialogs interface and the helpers for file filters, suffixes
// and title width. Scripted dialogs take their answers from a queue filled in advance and show no
// window. The Qt ones open real modal windows, which WhenModal operates from inside their event
// loop.
class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void scriptedDialogsAnswerInOrderAndRecordTheQuestions() {
        TScriptedDialogs d;
        // Answers are used up in the order they are queued: Confirm takes mrYes, the first
        // InputQuery "Sales", the second mrCancel, and SaveFile the path.
        d.Answer(mrYes);
        d.Answer(mrOk, "Sales");
        d.Answer(mrCancel);
        d.Answer(mrOk, "/tmp/x.ini");
        QVERIFY(d.Confirm(nullptr, "Record the file?", mtWarning));
        // The last argument goes in as the proposed text and comes out as the answer, but stays as
        // it was when the question is cancelled, as kept shows below.
        QString name = "Old";
        QVERIFY(d.InputQuery(nullptr, "Rename Alias Old", "Alias Name:", name));
        QCOMPARE(name, QString("Sales"));
        QString kept = "Keep";
        QVERIFY(!d.InputQuery(nullptr, "Save Keep as", "New Name", kept));
        QCOMPARE(kept, QString("Keep"));
        QString file;
        QVERIFY(d.SaveFile(nullptr, {"Save", "Configuration File|*.ini", "/tmp/a.ini", "ini"}, file));
        QCOMPARE(file, QString("/tmp/x.ini"));

        const auto& q = d.Questions();
        QCOMPARE(q.size(), size_t(4));
        QCOMPARE(q[0].Kind, TScriptedDialogs::TQuestion::Message);
        QCOMPARE(q[0].Type, mtWarning);
        // Confirm was given no buttons, so this pins the pair it asks with by itself.
        QVERIFY(q[0].Buttons == (TMsgDlgButtons{mbYes, mbNo}));
        QCOMPARE(q[1].Title, QString("Rename Alias Old"));
        QCOMPARE(q[1].Text, QString("Alias Name:"));
        // The record holds the value proposed when the question was asked, "Old", not the "Sales"
        // that replaced it.
        QCOMPARE(q[1].Value, QString("Old"));
        QCOMPARE(q[3].Kind, TScriptedDialogs::TQuestion::Save);
        QCOMPARE(q[3].Value, QString("/tmp/a.ini"));
        QCOMPARE(d.Pending(), 0);
    }

    void anUnansweredQuestionFails() {
        TScriptedDialogs d;
        QVERIFY_THROWS_EXCEPTION(std::logic_error, d.ShowMessage(nullptr, "Hello"));
        // The question is recorded before the exception leaves, so a failed test can still look up
        // what was asked.
        QCOMPARE(d.Questions().size(), size_t(1));
    }

    void theInstalledDialogsAreUsedAndCanBeReplaced() {
        // Holds the former dialogs, which SetDialogs hands back, so that they can be installed
        // again below.
        auto previous = SetDialogs(std::make_unique<TScriptedDialogs>());
        auto* scripted = dynamic_cast<TScriptedDialogs*>(&Dialogs());
        QVERIFY(scripted);
        scripted->Answer(mrNo);
        QVERIFY(!Dialogs().Confirm(nullptr, "Sure?"));
        SetDialogs(std::move(previous));
        // Shows that the former object is back, and also that this program runs with the Qt
        // dialogs unless others are installed.
        QVERIFY(dynamic_cast<TQtDialogs*>(&Dialogs()));
    }

    // The Qt message box: each button gives its modal result.
    void qtMessageBoxAnswersWithThePressedButton_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::newRow("Yes") << "mbYes" << int(mrYes);
        QTest::newRow("No") << "mbNo" << int(mrNo);
        QTest::newRow("Cancel") << "mbCancel" << int(mrCancel);
        // An empty name stands for the Escape key. The box has a Cancel button, so Escape gives
        // mrCancel.
        QTest::newRow("Escape") << "" << int(mrCancel);
    }
    void qtMessageBoxAnswersWithThePressedButton() {
        QFETCH(QString, press);
        QFETCH(int, result);
        QString shownText;
        WhenModal([&](QWidget* w) {
            QCOMPARE(w->objectName(), QString("MessageDlg"));
            shownText = static_cast<QMessageBox*>(w)->text();
            // Buttons are found by object name, such as "mbYes", so the test depends neither on
            // captions nor on their order.
            if (press.isEmpty())
                QTest::keyClick(w, Qt::Key_Escape);
            else
                w->findChild<QPushButton*>(press)->click();
        });
        TQtDialogs d;
        QCOMPARE(int(d.MessageDlg(nullptr, "Title", "Apply now?", mtConfirmation, {mbYes, mbNo, mbCancel})), result);
        QCOMPARE(shownText, QString("Apply now?"));
    }

    void qtMessageBoxWithYesAndNoGivesNoOnEscape() {
        // Yes and No are the sole buttons here, so Escape cannot mean Cancel; it has to count as
        // No, which makes Confirm return false.
        WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        TQtDialogs d;
        QVERIFY(!d.Confirm(nullptr, "Are you sure you want to exit the Data Pump?", mtInformation));
    }

    void qtInputQueryGivesTheTypedText() {
        WhenModal([](QWidget* w) {
            QCOMPARE(w->objectName(), QString("InputQuery"));
            auto* edit = w->findChild<QLineEdit*>();
            QCOMPARE(edit->text(), QString("Sales"));
            edit->setText("Sales2");
            static_cast<QDialog*>(w)->accept();
        });
        TQtDialogs d;
        QString value = "Sales";
        QVERIFY(d.InputQuery(nullptr, "Save Sales as", "New Name", value));
        QCOMPARE(value, QString("Sales2"));

        // A step runs for one dialog, so the second prompt needs its own. Rejecting it must leave
        // the caller's text alone.
        WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        QString untouched = "Sales";
        QVERIFY(!d.InputQuery(nullptr, "Save Sales as", "New Name", untouched));
        QCOMPARE(untouched, QString("Sales"));
    }

    // The rename and clone prompts name the alias in their titles: the
    // prompt is wide enough for the frame to show the whole title.
    void qtInputQueryIsWideEnoughForItsTitle() {
        const QString title = "Rename Alias Customer_Orders_Archive_Northern_Region";
        // The title is measured in the bold application font, the same measure that TitleWidth is
        // checked against below.
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
        int width = 0;
        WhenModal([&width](QWidget* w) {
            // Read while the prompt is still open, before reject closes it.
            width = w->width();
            static_cast<QDialog*>(w)->reject();
        });
        TQtDialogs d;
        QString value = "Customer_Orders_Archive_Northern_Region";
        QVERIFY(!d.InputQuery(nullptr, title, "Alias Name:", value));
        QVERIFY2(width >= titleWidth + 100, qPrintable(QString("%1 < %2 + 100").arg(width).arg(titleWidth)));
        // TitleWidth adds a fixed 140 to the text: a title 300 wide gives 440. The check on the
        // real prompt asks for just 100 more than the text, which leaves some slack.
        QCOMPARE(TitleWidth(title, nullptr), titleWidth + 140);
    }

    void fileFiltersTakeQtsForm_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        QTest::newRow("one") << "Configuration File for Zavolant Administrator|*.ini"
                             << "Configuration File for Zavolant Administrator (*.ini)";
        // The filter is a list of description and pattern pairs split at "|". Each pair becomes
        // "description (patterns)" and the pairs are joined with ";;".
        QTest::newRow("two") << "XML|*.xml|All|*.*" << "XML (*.xml);;All (*.*)";
        // Several patterns of one entry are separated by ";" on the way in and by a space in Qt's
        // form.
        QTest::newRow("patterns") << "Data|*.xml;*.cds" << "Data (*.xml *.cds)";
        QTest::newRow("empty") << "" << "";
        // The description already ends in these very patterns, so they are not added a second
        // time.
        QTest::newRow("patterns already shown") << "ClientDataSet xml file (*.xml)|*.xml"
                                                << "ClientDataSet xml file (*.xml)";
        // The patterns in the description differ from the real ones, so the real ones are still
        // added after it.
        QTest::newRow("other patterns shown") << "Data (*.cds)|*.xml" << "Data (*.cds) (*.xml)";
    }
    void fileFiltersTakeQtsForm() {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(QtFileFilter(filter), qt);
    }

    void theDefaultExtensionIsASuffix() {
        // Surrounding blanks, the star and the dot are dropped: " *.xml " becomes "*.xml" and then
        // "xml".
        for (const char* ext : {"xml", ".xml", "*.xml", " *.xml "}) QCOMPARE(DefaultSuffix(ext), QString("xml"));
        QCOMPARE(DefaultSuffix(""), QString());
    }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
