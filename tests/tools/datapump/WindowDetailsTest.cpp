// What the user sees of the Data Pump's window around the copy run, on the
// real window with Qt's own dialogs answered by the test: the Save Report
// dialog, the titles of error messages, the page headers, the buttons'
// pictures, the password mask and help without a program to show it.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <functional>

#include "FWizardPump.h"
#include "PumpFixture.h"
#include "gui/Help.h"
#include "gui/ValueListEditor.h"
#include "gui/VersionInfo.h"

using namespace PumpTesting;

namespace {

// Runs Step on the modal dialog once it is shown.
void WhenModal(std::function<void(QWidget*)> Step) {
    QTimer::singleShot(0, [Step] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) {
            WhenModal(Step);
            return;
        }
        Step(w);
    });
}

}  // namespace

class WindowDetailsTest : public PumpFixture {
    Q_OBJECT

    // Aliases of SQLite files; "Short", "Medium" and "Long" with passwords of
    // those lengths.
    void UseAliases() {
        const std::string file = FDir->File("connections.ini");
        std::string text;
        for (const auto& [name, password] : {std::pair{"Long", std::string(40, 'p')}, std::pair{"Medium", std::string("secret")},
                                             std::pair{"Short", std::string("x")}})
            text += std::string("[") + name + "]\nDriverName=Sqlite\nDatabase=" + FDir->File(std::string(name) + ".db") +
                    "\nPassword=" + password + "\n";
        Testing::WriteWholeFile(file, text);
        SetCustomConfigFileName(file);
    }

    // Qt's own dialogs, as the program shows them, answered through
    // WhenModal.
    void UseQtDialogs() {
        SetDialogs(nullptr);
        FDialogs = nullptr;
    }

private slots:
    void initTestCase() { QApplication::setAttribute(Qt::AA_DontUseNativeDialogs); }
    void init() {
        Begin();
        UseAliases();
    }
    void cleanup() { End(); }

    // The dialog proposes "xml" as the extension and lists the filter once;
    // a name typed without an extension is saved with ".xml".
    void saveReportAddsTheXmlExtension() {
        UseQtDialogs();
        TfmWizardPump w;
        w.show();
        w.ClearReport();
        w.AddReportLine("PEOPLE", "BATCH", "failed\r\n");
        w.PageControl->setCurrentWidget(w.tsReport);
        w.ActionList->UpdateActions();
        const QString folder = QString::fromStdString(FDir->File(""));
        const QString typed = folder + "report1";
        QString suffix;
        QStringList filters;
        WhenModal([&](QWidget* D) {
            auto* dialog = qobject_cast<QFileDialog*>(D);
            if (!dialog) return static_cast<QDialog*>(D)->reject();
            suffix = dialog->defaultSuffix();
            filters = dialog->nameFilters();
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (!name) return dialog->reject();
            // A dialog that refuses the name stays open: the test goes on.
            QTimer::singleShot(2000, dialog, [dialog] { dialog->reject(); });
            // The folder first (Enter opens it), then the name.
            name->setFocus();
            QTest::keyClicks(name, folder);
            QTest::keyClick(name, Qt::Key_Return);
            QTest::keyClicks(name, "report1");
            Shot(dialog, "save-dialog");
            QTest::keyClick(name, Qt::Key_Return);
        });
        w.SaveReportAction->trigger();
        QCOMPARE(suffix, QString("xml"));
        QCOMPARE(filters, QStringList{"ClientDataSet xml file (*.xml)"});
        QVERIFY(QFile::exists(typed + ".xml"));
        QVERIFY(!QFile::exists(typed) && !QFile::exists(typed + ".*.xml"));
        DataSnap::TClientDataSet back(nullptr);
        back.LoadFromFile(typed.toStdString() + ".xml");
        QCOMPARE(back.RecordCount(), 1);
    }

    // An error of a page step is shown titled with the application's title.
    void errorMessagesCarryTheApplicationsTitle() {
        UseQtDialogs();
        TfmWizardPump w;
        w.show();
        w.PageControl->setCurrentWidget(w.tsTargetAlias);
        w.LoadTargetAliases();
        w.lbAlias->setCurrentRow(0);
        w.lbDest->setCurrentRow(0);  // the same alias on both sides
        QString title, text;
        WhenModal([&](QWidget* D) {
            Shot(D, "error-message");
            title = D->windowTitle();
            text = static_cast<QMessageBox*>(D)->text();
            D->findChild<QPushButton*>("mbOK")->click();
        });
        w.ActionList->UpdateActions();
        w.NextAction->trigger();
        QCOMPARE(text, QString("Cannot select the same alias for source and target"));
        QCOMPARE(title, QString("Zavolant Data pump tool test"));
    }

    // Each page's header shows all its lines within the window's width and
    // the header's height: at the window's first size, and wrapped onto
    // more lines in a narrow window.
    void theHeadersShowTheirWholeText() {
        TfmWizardPump w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const int width : {814, 430}) {
            w.resize(width, 645);
            for (QPlainTextEdit* memo : {w.MemoSource, w.MemoDest, w.MemoTables, w.MemoMappings, w.MemoResult}) {
                w.PageControl->setCurrentWidget(memo->parentWidget()->parentWidget());  // header, page
                QApplication::processEvents();
                const QRect view = memo->viewport()->rect();
                for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) {
                    QTextCursor end(b);
                    end.movePosition(QTextCursor::EndOfBlock);
                    const QRect at = memo->cursorRect(end);
                    QVERIFY2(view.contains(at.topLeft()) && at.bottom() <= view.bottom() && at.right() <= view.right(),
                             qPrintable(QString("%1 at %2: %3").arg(memo->objectName()).arg(width).arg(b.text())));
                }
            }
            w.PageControl->setCurrentWidget(w.tsMappings);
            QApplication::processEvents();
            Shot(&w, QString("mappings-%1").arg(width));
        }
    }

    // The bottom buttons show their actions' pictures from the start, Stop
    // included, as they do after a run.
    void theButtonsShowTheirPicturesFromTheStart() {
        TfmWizardPump w;
        for (auto [button, action] : {std::pair{w.StopButton, w.StopAction}, std::pair{w.BackButton, w.BackAction},
                                      std::pair{w.NextButton, w.NextAction}, std::pair{w.UpsizeButton, w.UpsizeAction},
                                      std::pair{w.HomeButton, w.HomeAction}, std::pair{w.ExitButton, w.ExitAction}}) {
            QVERIFY2(!button->icon().isNull(), qPrintable(button->objectName()));
            QCOMPARE(button->icon().cacheKey(), action->icon().cacheKey());
        }
    }

    // The password's cell looks the same whatever the password's length;
    // the password itself is kept as written.
    void thePasswordMaskTellsNothingOfItsLength() {
        TfmWizardPump w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<QImage> cells;
        for (const QString alias : {"Short", "Medium", "Long"}) {
            w.lbAlias->setCurrentItem(w.lbAlias->findItems(alias, Qt::MatchExactly).first());
            w.ShowSourceAliasParams();
            const int row = w.vlEditor->FindRow("Password");
            QVERIFY(row >= 0);
            QCOMPARE(w.vlEditor->Values("Password").size(),
                     alias == "Short" ? 1 : alias == "Medium" ? 6 : 40);
            const QRect cell = w.vlEditor->visualRect(w.vlEditor->model()->index(row, 1));
            cells << w.vlEditor->viewport()->grab(cell).toImage();
        }
        QCOMPARE(cells[0], cells[1]);
        QCOMPARE(cells[1], cells[2]);
        Shot(&w, "password");
    }

    // Help with no program to show HTML says so and names the help file.
    void helpWithoutABrowserSaysWhereTheHelpIs() {
        const QString beside = QString::fromStdString(Gui::ProgramFolder()) + "ZAVODataPump.html";
        const bool made = !QFile::exists(beside);
        if (made) Testing::WriteWholeFile(beside.toStdString(), "<html></html>");
        // No launcher to be found: an empty search path and no browser set.
        const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
        qputenv("PATH", QByteArray::fromStdString(FDir->File("empty")));
        qunsetenv("BROWSER");
        Gui::ApplicationHelp().Opener = nullptr;
        TfmWizardPump w;
        w.ActionList->UpdateActions();
        FDialogs->Answer(mrOk);
        w.HelpAction->trigger();
        qputenv("PATH", path);
        if (!browser.isNull()) qputenv("BROWSER", browser);
        if (made) QFile::remove(beside);
        QCOMPARE(FDialogs->Questions().size(), size_t(1));
        QVERIFY2(FDialogs->Questions().back().Text.contains(beside),
                 qPrintable(FDialogs->Questions().back().Text));
    }
};

QTEST_MAIN(WindowDetailsTest)
#include "WindowDetailsTest.moc"
