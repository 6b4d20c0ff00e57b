// Help lookup: the file beside the program or in ../tools/help, one anchor
// per help context, the missing-file message, and F1 over a widget.
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "gui/Dialogs.h"
#include "gui/Help.h"

using namespace Zavolant::Gui;

// Checks how a help context number becomes a file URL with an anchor, and what the user is told
// when that fails. The tests work on the one shared object from ApplicationHelp, so init and
// cleanup set and clear its opener and file around each test. The opener records URLs instead of
// starting a browser, and scripted dialogs take the messages. A request thus ends either in opened
// or in a recorded question, and the tests check both.
class HelpTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<TDialogs> previous;
    TScriptedDialogs* dialogs = nullptr;
    QList<QUrl> opened;

    // Creates the folders on the way, writes a small page and returns its path. The temporary
    // folder belongs to the fixture and is shared by all tests, so a file made in one test is
    // still there in the next.
    QString MakeFile(const QString& Relative) {
        const QString path = dir.path() + "/" + Relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("<html><a id=\"topic10\"></a></html>");
        return path;
    }

private slots:
    void init() {
        auto scripted = std::make_unique<TScriptedDialogs>();
        dialogs = scripted.get();
        previous = SetDialogs(std::move(scripted));
        opened.clear();
        ApplicationHelp().Opener = [this](const QUrl& Url) {
            opened << Url;
            // True means the page was shown; noViewerIsReportedWithTheFilesPath returns false to
            // get the message instead.
            return true;
        };
    }
    void cleanup() {
        QCOMPARE(dialogs->Pending(), 0);
        // The opener captures this fixture while the help object is shared, so it must not stay
        // installed.
        ApplicationHelp().Opener = nullptr;
        // Back to no help file, the state noHelpFileMeansNoHelp starts from.
        ApplicationHelp().SetHelpFile({});
        SetDialogs(std::move(previous));
    }

    void theFileBesideTheProgramComesFirst() {
        const QString folder = dir.path() + "/bin/";
        // Neither file exists yet: the second place is returned without a check, as a plain joined
        // path with ".." left in. No other test may create bin/ZAVOAdmin.html, or this line would
        // fail.
        QCOMPARE(ResolveHelpFile(folder, "ZAVOAdmin.html"), folder + "../tools/help/ZAVOAdmin.html");
        MakeFile("bin/ZAVOAdmin.html");
        QCOMPARE(ResolveHelpFile(folder, "ZAVOAdmin.html"), folder + "ZAVOAdmin.html");
    }

    void aTopicOpensItsAnchorInTheFile() {
        const QString file = MakeFile("ZAVODataPump.html");
        THelp& help = ApplicationHelp();
        help.SetHelpFile(file);
        QVERIFY(help.ShowHelpContext(10));
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened[0].isLocalFile());
        QCOMPARE(opened[0].toLocalFile(), QFileInfo(file).absoluteFilePath());
        QCOMPARE(opened[0].fragment(), QString("topic10"));
        // The anchor comes from the number alone: the page holds just topic10, yet 65 still gives
        // topic65.
        QCOMPARE(HelpTopicUrl(file, 65).fragment(), QString("topic65"));
    }

    void aMissingFileIsReportedWhenHelpIsAskedFor() {
        const QString missing = dir.path() + "/../tools/help/ZAVOAdmin.html";
        THelp& help = ApplicationHelp();
        help.SetHelpFile(missing);  // setting it says nothing yet
        QCOMPARE(dialogs->Questions().size(), size_t(0));
        dialogs->Answer(mrOk);
        QVERIFY(!help.ShowHelpContext(20));
        // The file is checked before the opener is called, so nothing is opened.
        QCOMPARE(opened.size(), 0);
        QCOMPARE(dialogs->Questions().size(), size_t(1));
        QCOMPARE(dialogs->Questions()[0].Type, mtError);
        QCOMPARE(dialogs->Questions()[0].Text, HelpFileMissingText(missing));
        QCOMPARE(dialogs->Questions()[0].Text, "Cannot find the help file \"" + missing + "\".");
    }

    // Without a program to show HTML, F1 says where the help file is.
    void noViewerIsReportedWithTheFilesPath() {
        const QString file = MakeFile("ZAVOAdmin.html");
        ApplicationHelp().SetHelpFile(file);
        ApplicationHelp().Opener = [this](const QUrl& Url) {
            opened << Url;
            return false;
        };
        InstallHelpKey();
        QWidget window;
        SetHelpContext(&window, 20);
        window.show();
        dialogs->Answer(mrOk);
        QTest::keyClick(&window, Qt::Key_F1);
        // The opener was tried once, and its false result then led to the message.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(dialogs->Questions().size(), size_t(1));
        QCOMPARE(dialogs->Questions()[0].Type, mtInformation);
        QCOMPARE(dialogs->Questions()[0].Text, HelpViewerMissingText(file));
        QVERIFY(dialogs->Questions()[0].Text.contains("\"" + QFileInfo(file).absoluteFilePath() + "\""));
    }

    void noHelpFileMeansNoHelp() {
        // No answer is queued, so a message would fail here too: without a help file the call just
        // returns false.
        QVERIFY(!ApplicationHelp().ShowHelpContext(10));
        QCOMPARE(opened.size(), 0);
    }

    void f1OpensTheContextOfTheWidgetOrItsParent() {
        ApplicationHelp().SetHelpFile(MakeFile("ZAVOAdmin.html"));
        InstallHelpKey();
        InstallHelpKey();  // once is enough; twice does not open twice
        QWidget window;
        SetHelpContext(&window, 20);
        auto* editor = new QLineEdit(&window);
        auto* plain = new QLineEdit(&window);
        plain->move(0, 40);
        SetHelpContext(editor, 50);
        window.show();
        QTest::keyClick(editor, Qt::Key_F1);
        // This field has no context of its own, so the search goes up to the window and finds 20,
        // while editor above uses its own 50.
        QTest::keyClick(plain, Qt::Key_F1);
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].fragment(), QString("topic50"));
        QCOMPARE(opened[1].fragment(), QString("topic20"));
        QCOMPARE(HelpContextOf(plain), 20);
    }
};

QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
