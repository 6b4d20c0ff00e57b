// The About box: caption and title from the application title, the version
// line from the version record and the program's date, the maker's link.
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "AdminStrings.h"
#include "AdminTestSupport.h"
#include "FAboutNolt.h"
#include "gui/VersionInfo.h"

using namespace Zavolant;
using namespace Zavolant::Admin;

// Each slot builds its own box and finds the child widgets by object name, so renaming a widget
// breaks these lookups.
class AboutTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots, since the expected caption and lbAppName text both contain
    // this title.
    void initTestCase() { SetApplicationTitle("Zavolant Administrator t1"); }

    void captionsAreFilledAtCreation() {
        TfmAboutNolt box;
        QCOMPARE(box.objectName(), QString("fmAboutNolt"));
        QCOMPARE(box.windowTitle(), QString("Information Zavolant Administrator t1"));
        QCOMPARE(box.findChild<QLabel*>("lbAppName")->text(), QString("Zavolant Administrator t1"));
        QCOMPARE(box.findChild<QLabel*>("lbCopyright")->text(), QString(MakerText));
        const Gui::TVersionRecord& v = Gui::ProgramVersion();
        const QString expected = QString("Version %1.%2 (Build %3.%4) of ").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build);
        const QString line = box.findChild<QLabel*>("lbVersion")->text();
        QVERIFY2(line.startsWith(expected), qPrintable(line));
        // The date and time add 10 + 1 + 8 = 19 characters; only their length is checked, not
        // their value.
        QCOMPARE(line.size(), expected.size() + 19);  // "yyyy-mm-dd hh:nn:ss"
        QCOMPARE(box.size(), QSize(350, 165));
        auto* ok = box.findChild<QPushButton*>("OKButton");
        QVERIFY(ok->isDefault());
    }

    void eachShowingFormatsTheDesignedLineAfresh() {
        QString first, second;
        for (QString* seen : {&first, &second}) {
            // The callback is set up before ShowModalForm, which returns only once the box is
            // closed; the click on OK closes it with Accepted.
            AdminTest::WhenModal([seen](QWidget* w) {
                *seen = w->findChild<QLabel*>("lbVersion")->text();
                w->findChild<QPushButton*>("OKButton")->click();
            });
            QCOMPARE(ShowModalForm<TfmAboutNolt>(), int(QDialog::Accepted));
        }
        // A leftover percent sign would mean a placeholder of the designed line was not filled.
        QVERIFY(!first.contains('%'));
        QCOMPARE(first, second);
    }

    void theMakersLineOpensTheAddress() {
        QList<QUrl> opened;
        // Opener() gives a reference to the handler in use, while auto makes saved a copy that
        // survives the replacement.
        auto saved = TfmAboutNolt::Opener();
        TfmAboutNolt::Opener() = [&opened](const QUrl& Url) {
            opened << Url;
            return false;  // a failure is not reported
        };
        TfmAboutNolt box;
        QTest::mouseClick(box.findChild<QLabel*>("lbCopyright"), Qt::LeftButton);
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave a handler that refers to the destroyed local list.
        TfmAboutNolt::Opener() = saved;
        QCOMPARE(opened, QList<QUrl>{QUrl(MakerAddress)});
    }
};

QTEST_MAIN(AboutTest)
#include "AboutTest.moc"
