// Typing in the Fields Mappings memo of the mapping page, key by key as a
// user does: the text stays where it is typed, the row being edited takes
// exactly the memo's text, and the other rows keep theirs.
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <functional>

#include "FWizardPump.h"
#include "PumpFixture.h"

using namespace PumpTesting;

namespace {

const QString KCountry = "COUNTRY=COUNTRY\r\nCURRENCY=CURRENCY\r\n";
const QString KOther = "ID=ID\r\nNAME=NAME\r\n";

QString FieldText(TfmWizardPump& W) {
    return QString::fromStdString(W.cdsMappings->FieldByName("FIELDSMAPPING")->AsString());
}

QString Crlf(QString Text) { return Text.replace("\n", "\r\n"); }

}  // namespace

class MappingMemoTest : public PumpFixture {
    Q_OBJECT

private slots:
    void init() {
        Begin();
        // The window lists the aliases of a connections file when shown.
        const std::string file = FDir->File("connections.ini");
        Testing::WriteWholeFile(file, "[Source]\nDriverName=Sqlite\nDatabase=" + FDir->File("s.db") + "\n");
        SetCustomConfigFileName(file);
    }
    void cleanup() { End(); }

    void typedTextStaysWhereItIsTyped_data() {
        QTest::addColumn<std::function<void(QWidget*)>>("keys");
        QTest::addColumn<QString>("expected");  // the memo afterwards, '|' the cursor
        using F = std::function<void(QWidget*)>;
        // The cursor starts at the start of the memo.
        const F endOfSecondLine = [](QWidget* M) {
            QTest::keyClick(M, Qt::Key_Down);
            QTest::keyClick(M, Qt::Key_End);
        };
        QTest::newRow("two letters at the end of a line")
            << F([=](QWidget* M) {
                   endOfSecondLine(M);
                   QTest::keyClicks(M, "AB");
               })
            << "COUNTRY=COUNTRY\nCURRENCY=CURRENCYAB|\n";
        QTest::newRow("in the middle of a line")
            << F([](QWidget* M) {
                   QTest::keyClick(M, Qt::Key_Down);
                   for (int i = 0; i < 9; ++i) QTest::keyClick(M, Qt::Key_Right);
                   QTest::keyClicks(M, "MY_");
               })
            << "COUNTRY=COUNTRY\nCURRENCY=MY_|CURRENCY\n";
        QTest::newRow("a new line with Enter")
            << F([](QWidget* M) {
                   QTest::keyClick(M, Qt::Key_End);
                   QTest::keyClick(M, Qt::Key_Return);
                   QTest::keyClicks(M, "ID=ID");
               })
            << "COUNTRY=COUNTRY\nID=ID|\nCURRENCY=CURRENCY\n";
        QTest::newRow("backspace")
            << F([=](QWidget* M) {
                   endOfSecondLine(M);
                   for (int i = 0; i < 8; ++i) QTest::keyClick(M, Qt::Key_Backspace);
                   QTest::keyClicks(M, "COUNTRY");
               })
            << "COUNTRY=COUNTRY\nCURRENCY=COUNTRY|\n";
        QTest::newRow("backspace as the first key")
            << F([=](QWidget* M) {
                   endOfSecondLine(M);
                   QTest::keyClick(M, Qt::Key_Backspace);
                   QTest::keyClick(M, Qt::Key_Backspace);
               })
            << "COUNTRY=COUNTRY\nCURRENCY=CURREN|\n";
    }
    void typedTextStaysWhereItIsTyped() {
        QFETCH(std::function<void(QWidget*)>, keys);
        QFETCH(QString, expected);
        TfmWizardPump w;
        w.cdsMappings->CreateDataSet();
        w.cdsMappings->SetLogChanges(false);
        w.cdsMappings->AppendRecord({"COUNTRY", "Unchanged", KCountry.toStdString(), 2});
        w.cdsMappings->AppendRecord({"EMPLOYEE", "Unchanged", KOther.toStdString(), 2});
        w.cdsMappings->First();
        w.PageControl->setCurrentWidget(w.tsMappings);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TDBMemo* memo = w.MemoFieldMappings;
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);

        keys(memo);

        const QString text = QString(expected).remove('|');
        QCOMPARE(memo->toPlainText(), text);
        QCOMPARE(memo->textCursor().position(), int(expected.indexOf('|')));
        QCOMPARE(w.cdsMappings->State(), Db::dsEdit);
        QCOMPARE(FieldText(w), Crlf(text));
        // Moving to the other row posts; that row keeps its own pairs, and
        // back on the first the memo shows what was stored.
        w.cdsMappings->Next();
        QCOMPARE(FieldText(w), KOther);
        QCOMPARE(memo->toPlainText(), QString("ID=ID\nNAME=NAME\n"));
        w.cdsMappings->First();
        QCOMPARE(FieldText(w), Crlf(text));
        QCOMPARE(memo->toPlainText(), text);
    }
};

QTEST_MAIN(MappingMemoTest)
#include "MappingMemoTest.moc"
