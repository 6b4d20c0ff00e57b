// What every tool sets up at start: the version record compiled in from the
// build's version, the file date of the About boxes, and the SQL-wait cursor
// over the dataset framework's screen-cursor hook.
#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include "db/DBScreen.h"
#include "gui/SqlWaitCursor.h"
#include "gui/VersionInfo.h"
#include "rtl/SysUtils.h"

using namespace Zavolant;
using namespace Zavolant::Gui;

// Checks the start-up pieces the tools share: the version record, file dates, and the cursor shown
// during SQL work. The cursor tests read Qt's application-wide override cursor, which the
// installed hook and TBusyCursor both change, so each step has to bring it back to none before the
// next begins.
class ProgramTest : public QObject {
    Q_OBJECT

    static Qt::CursorShape Shown() {
        // Qt gives a null pointer when no override is active, which is reported here as the plain
        // arrow.
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? c->shape() : Qt::ArrowCursor;
    }

private slots:
    void theRecordCarriesTheBuildsVersion() {
        const TVersionRecord& v = ProgramVersion();
        QCOMPARE(QString::fromStdString(v.ProgramName), QString("GuiProgramTest"));
        const QString text = QString("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Release);
        QCOMPARE(text, QString(ZAVOLANT_VERSION));
        QVERIFY(!v.BuildTag.empty());
        // Starts at -1, a value no part of a version has, so an output left unset would show up.
        int major = -1, minor = -1, release = -1, build = -1;
        GetFileVersion(v, major, minor, release, build);
        QCOMPARE(major, v.Major);
        QCOMPARE(build, v.Build);
    }

    void theVersionLineFormatsTheFourPartsAndTheDate() {
        // The numbers are major, minor, release and build, in that order: 5, 1, 2, 34 gives "5.1
        // (Build 2.34)".
        const TVersionRecord v{"X", 5, 1, 2, 34, "t"};
        const auto date = Rtl::EncodeDateTime(2024, 3, 9, 14, 5, 0, 0);
        QCOMPARE(QString::fromStdString(FormatVersionLine("Version %d.%d (Build %d.%d) of %s", v, date)),
                 QString("Version 5.1 (Build 2.34) of 2024-03-09 14:05:00"));
    }

    void fileDateOfTheProgramAndOfAMissingFile() {
        Rtl::TDateTime d;
        QVERIFY(TryGetFileDate(ProgramFileName(), d));
        QVERIFY(d <= Rtl::Now());
        QVERIFY(!TryGetFileDate("/nonexistent/file", d));
        const Rtl::TDateTime before = Rtl::Now();
        // For a missing file the current time is returned, so the result cannot be earlier than
        // the moment just taken.
        QVERIFY(GetFileDate("/nonexistent/file") >= before);
        QVERIFY(QString::fromStdString(ProgramFolder()).endsWith('/'));
    }

    void sqlWaitShowsTheBusyCursorUntilTheDefaultComesBack() {
        InstallSQLWaitCursor();
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        Db::DBScreen().SetCursor(Db::crSQLWait);
        QCOMPARE(Shown(), Qt::BusyCursor);
        // A second busy value does not stack: one default restores.
        Db::DBScreen().SetCursor(Db::crSQLWait);
        Db::DBScreen().SetCursor(Db::crDefault);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        {
            // Scoped: the wait cursor lasts until the end of this block, where the destructor
            // takes it away.
            TBusyCursor busy;
            QCOMPARE(Shown(), Qt::WaitCursor);
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The library's hook is the same one.
        Db::ScreenCursorProc(Db::crSQLWait);
        QCOMPARE(Shown(), Qt::BusyCursor);
        // Removed while the busy cursor is showing, so removal has to restore the cursor as well
        // as clear the hook.
        RemoveSQLWaitCursor();
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        QVERIFY(!Db::ScreenCursorProc);
        Db::DBScreen().SetCursor(Db::crSQLWait);  // no hook: nothing happens
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // Puts the shared screen object back to its default value, since crSQLWait was set with no
        // hook installed.
        Db::DBScreen().SetCursor(Db::crDefault);
    }
};

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
