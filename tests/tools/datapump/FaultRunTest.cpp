// The Data Pump under faults, through its real window: a copy of three
// tables whose target connection fails its Nth execute or commit, looped
// over N on the three drivers; and a server killed in the middle of a run
// (MariaDB, Firebird, each a server of the test's own). After each: the
// target holds exactly the committed work, every row not there is in the
// report or the run ended with an error, and a run without faults copies
// everything.
#include <QRegularExpression>
#include <iostream>
#include <map>
#include <set>

#include "PumpFixture.h"
#include "dbx/drivers/Drivers.h"
#include "fixtures/FaultDriver.h"
#include "fixtures/PrivateServer.h"

using namespace PumpTesting;
using Testing::TFaultKind;

namespace {

const QStringList Tables{"PUMPA", "PUMPB", "PUMPC"};
constexpr int RowsPerTable = 10;
// Commit points after rows 3, 6 and 9 and at the end of each table.
constexpr int CommitCount = 3;

std::string Values(int Id) {
    return "(" + std::to_string(Id) + ", 'n" + std::to_string(Id) + "', " + std::to_string(Id * 10) + ")";
}

using TIds = std::map<QString, std::set<int>>;

std::unique_ptr<Dbx::TDriverConnection> Connect(const std::string& Driver, const Dbx::TDriverParams& Params) {
    return Dbx::FindDriver(Driver)->Connect(Params);
}

// The three tables, empty or with their rows 1..RowsPerTable.
void MakeTables(const std::string& Driver, const Dbx::TDriverParams& Params, bool WithRows) {
    auto c = Connect(Driver, Params);
    for (const QString& t : Tables) {
        const std::string table = t.toStdString();
        try {
            c->ExecuteDirect("DROP TABLE " + table);
        } catch (const std::exception&) {
            // not there yet
        }
        c->ExecuteDirect("CREATE TABLE " + table + " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER)");
        if (!WithRows) continue;
        c->StartTransaction();
        for (int id = 1; id <= RowsPerTable; ++id) c->ExecuteDirect("INSERT INTO " + table + " VALUES " + Values(id));
        c->Commit();
    }
}

void EmptyTables(const std::string& Driver, const Dbx::TDriverParams& Params) {
    auto c = Connect(Driver, Params);
    for (const QString& t : Tables) c->ExecuteDirect("DELETE FROM " + t.toStdString());
}

// The ids per table on a server, read on a connection of its own (not the
// pump's); a row whose values are not the source's is an error.
TIds IdsOn(const std::string& Driver, const Dbx::TDriverParams& Params) {
    auto c = Connect(Driver, Params);
    TIds ids;
    for (const QString& t : Tables) {
        auto s = c->Prepare("select ID, NAME, QTY from " + t.toStdString());
        s->Execute();
        while (s->Fetch()) {
            const int id = s->Value(0).AsInteger();
            const std::string row = "(" + std::to_string(id) + ", '" + Rtl::VarToStr(s->Value(1)) + "', " +
                                    Rtl::VarToStr(s->Value(2)) + ")";
            if (row != Values(id)) throw std::runtime_error(t.toStdString() + " holds " + row);
            ids[t].insert(id);
        }
    }
    return ids;
}

// The ids each report row names, per table: the "ID: n" line of the
// record's values (a failed commit point's first row names none).
TIds ReportedIds(DataSnap::TClientDataSet& Report) {
    static const QRegularExpression idLine("^(?:\\w+\\.)?ID: (\\d+)\\r?$", QRegularExpression::MultilineOption);
    TIds ids;
    for (Report.First(); !Report.Eof(); Report.Next()) {
        const QString table = QString::fromStdString(Report.FieldByName("OBJECT")->AsString());
        const QString error = QString::fromStdString(Report.FieldByName("ERROR")->AsString());
        for (auto m = idLine.globalMatch(error); m.hasNext();) ids[table].insert(m.next().captured(1).toInt());
    }
    return ids;
}

std::string SectionOf(const std::string& Alias, const std::string& Driver, const Dbx::TDriverParams& Params) {
    std::string section = "[" + Alias + "]\nDriverName=" + Driver + "\n";
    for (const auto& [name, value] : Params.Items())
        if (name != "CreateDatabase") section += name + "=" + value + "\n";
    return section;
}

}  // namespace

class FaultRunTest : public PumpFixture {
    Q_OBJECT

    Dbx::TDriverParams FSource;
    Dbx::TDriverParams FTarget;
    std::shared_ptr<Testing::TFaultPlan> FPlan;

    // Source (SQLite) with the three tables full, the target (Params, on
    // FDriver) with them empty, and the aliases Source and Target, the
    // target's through the fault driver over FDriver.
    void MakeDatabases(const Dbx::TDriverParams& Target) {
        Dbx::Drivers::RegisterAllDrivers();
        FPlan = Testing::RegisterFaultDriver("Fault" + FDriver, FDriver);
        FSource = {};
        FSource.Set("Database", FDir->File("source.db"));
        FSource.Set("CreateDatabase", "True");
        FTarget = Target;
        MakeTables("Sqlite", FSource, true);
        MakeTables(FDriver, FTarget, false);
        ZAVODbTablesFinalize();
        Testing::WriteWholeFile(FDir->File("connections.ini"), SectionOf("Source", "Sqlite", FSource) +
                                                                 SectionOf("Target", "Fault" + FDriver, FTarget));
        SetCustomConfigFileName(FDir->File("connections.ini"));
    }

    // One copy run from the mapping page (or back from the report page);
    // the error that ended it, as the window would show it, or "".
    std::string Run(TfmWizardPump& W) {
        if (W.PageControl->currentWidget() == W.tsReport) W.PriorPage();
        std::string error;
        try {
            W.RunUpsize();
        } catch (const std::exception& E) {
            error = *E.what() ? E.what() : "an error without message";
        }
        return error;
    }

    // A run without faults after a faulty one: it ends without error and the
    // target holds every row; its report names only rows that were there
    // already (the duplicates). Gives the rows still missing.
    int CheckRecoveryRun(TfmWizardPump& W, const TIds& Before) {
        const std::string error = Run(W);
        [&] { QVERIFY2(error.empty(), error.c_str()); }();
        const TIds after = IdsOn(FDriver, FTarget);
        int missing = 0;
        for (const QString& t : Tables) {
            const auto there = after.find(t);
            missing += RowsPerTable - (there == after.end() ? 0 : static_cast<int>(there->second.size()));
        }
        for (const auto& [table, ids] : ReportedIds(*W.cdsReport))
            for (int id : ids) {
                const auto before = Before.find(table);
                [&] {
                    QVERIFY2(before != Before.end() && before->second.count(id),
                             qPrintable(QString("%1 %2 reported by the run without faults").arg(table).arg(id)));
                }();
            }
        return missing;
    }

private slots:
    void initTestCase() { SetApplicationTitle("Zavolant Data pump tool test"); }
    void cleanupTestCase() {
        ZAVODbTablesFinalize();
        Testing::ScratchDatabases().clear();
    }
    void init() { Begin(); }
    void cleanup() {
        if (FPlan) FPlan->OnCall = nullptr;
        End();
    }

    // Each N: the Nth execute (or commit) of the target connection fails.
    // Rows on the target are never also reported; with no error ending the
    // run, every row is on the target or in the report; an error that ends
    // the run leaves each table complete or with whole batches only.
    void eachFailedCallLeavesTheCommittedWorkAndIsReported_data() { Drivers(); }
    void eachFailedCallLeavesTheCommittedWorkAndIsReported() {
        QFETCH(QString, driver);
        FDriver = driver.toStdString();
        try {
            FaultLoop();
        } catch (const std::exception& E) {
            QFAIL(E.what());
        }
    }

    // The target's own server is killed (SIGKILL) in the middle of the
    // first table, two rows after its first commit point: the run ends and
    // says so, the window stays usable, the first batch is on the server
    // once it is back, and a second run copies the rest.
    void aServerKilledInTheMiddleOfARun_data() {
        QTest::addColumn<QString>("driver");
        QTest::newRow("Firebird") << QString("Firebird");
        QTest::newRow("MySQL") << QString("MySQL");
    }
    void aServerKilledInTheMiddleOfARun() {
        QFETCH(QString, driver);
        FDriver = driver.toStdString();
        try {
            KilledServerRun();
        } catch (const std::exception& E) {
            QFAIL(E.what());
        }
    }

private:
    void FaultLoop() {
        Dbx::Drivers::RegisterAllDrivers();
        auto& scratch = Testing::ScratchDatabases()[FDriver];
        if (!scratch) scratch = std::make_unique<Testing::ScratchDatabase>(FDriver);
        MakeDatabases(scratch->Params());
        TfmWizardPump w;
        ToMappings(w, Tables);
        w.edCommitCount->setText(QString::number(CommitCount));

        int looped = 0, survived = 0, lost = 0, endedByError = 0;
        // A failed commit is followed by a rollback: in the third pass that
        // fails as well.
        struct TCase {
            TFaultKind Kind;
            bool RollbackFails;
        };
        for (const TCase c : {TCase{TFaultKind::Execute, false}, TCase{TFaultKind::Commit, false},
                              TCase{TFaultKind::Commit, true}}) {
            for (int n = 1;; ++n) {
                const QString where = QString("%1 call %2%3")
                                          .arg(Testing::FaultKindName(c.Kind))
                                          .arg(n)
                                          .arg(c.RollbackFails ? " and the rollback after it" : "");
                QVERIFY2(n < 200, qPrintable(where + ": the loop never completes"));
                EmptyTables(FDriver, FTarget);
                FPlan->Arm(c.Kind, n);
                if (c.RollbackFails) FPlan->AlsoFail(TFaultKind::Rollback, 1);
                const std::string error = Run(w);
                FPlan->Disarm();
                const bool fired = FPlan->Fired();
                ++looped;
                endedByError += !error.empty();
                QVERIFY2(!w.InProcess() && w.PageControl->currentWidget() == w.tsReport, qPrintable(where));
                QVERIFY2(fired || error.empty(), qPrintable(where + ": " + QString::fromStdString(error)));

                // An error that ended the run once copying had begun is in the
                // report too (one while connecting leaves it empty).
                const bool toldEnd = ReportRows(*w.cdsReport).join("\n").contains("RUN ENDED");
                QVERIFY2(error.empty() ? !toldEnd : toldEnd || w.cdsReport->RecordCount() == 0,
                         qPrintable(where + ": " + QString::fromStdString(error) + "\n" +
                                    ReportRows(*w.cdsReport).join("\n")));
                const TIds onTarget = IdsOn(FDriver, FTarget);
                const TIds reported = ReportedIds(*w.cdsReport);
                for (const QString& t : Tables) {
                    const std::set<int> there = onTarget.count(t) ? onTarget.at(t) : std::set<int>{};
                    const std::set<int> told = reported.count(t) ? reported.at(t) : std::set<int>{};
                    for (int id : told)
                        QVERIFY2(!there.count(id), qPrintable(where + QString(": %1 %2 reported but copied").arg(t).arg(id)));
                    int unaccounted = 0;
                    for (int id = 1; id <= RowsPerTable; ++id) unaccounted += !there.count(id) && !told.count(id);
                    if (error.empty()) {
                        lost += unaccounted;
                        QVERIFY2(unaccounted == 0,
                                 qPrintable(where + QString(": %1 rows of %2 neither copied nor reported").arg(unaccounted).arg(t)));
                    } else {
                        QVERIFY2(unaccounted == 0 || there.size() % CommitCount == 0,
                                 qPrintable(where + QString(": %1 holds %2 rows, not whole batches (%3)")
                                                        .arg(t).arg(there.size()).arg(QString::fromStdString(error))));
                    }
                }
                lost += CheckRecoveryRun(w, onTarget);
                if (QTest::currentTestFailed()) return;
                if (!fired) {
                    // Update/Append found every row by its key and updated it.
                    QCOMPARE(w.cdsReport->RecordCount(), 0);
                    break;
                }
                ++survived;
            }
        }
        QCOMPARE(lost, 0);
        std::cout << "Data Pump fault loop on " << FDriver << ": " << looped << " N looped, " << survived
                  << " faults survived (" << endedByError << " runs ended by the error), rows lost: " << lost
                  << std::endl;
    }

    // A server just started: its port opens before a Firebird server takes
    // logins.
    void ConnectWhenUp(const Dbx::TDriverParams& Params) {
        for (int attempt = 1;; ++attempt) {
            try {
                Connect(FDriver, Params)->Disconnect();
                return;
            } catch (const std::exception&) {
                if (attempt == 100) throw;
                QTest::qWait(100);
            }
        }
    }

    void KilledServerRun() {
        const bool mysql = FDriver == "MySQL";
        const std::string password =
            mysql ? "zvp" + std::to_string(getpid()) : Testing::RequireEnv("ZAVOLANT_FB_PASSWORD");
        Testing::TPrivateServer server(mysql ? "mariadb" : "firebird", password);
        Dbx::TDriverParams target;
        target.Set("HostName", "127.0.0.1");
        target.Set("Port", std::to_string(server.Port()));
        target.Set("User_Name", mysql ? "zavolant" : "SYSDBA");
        target.Set("Password", password);
        target.Set("Database", mysql ? std::string("zvpump") : server.DataFolder() + "/pump.fdb");
        Dbx::Drivers::RegisterAllDrivers();
        auto create = target;
        create.Set("CreateDatabase", "True");
        ConnectWhenUp(create);
        MakeDatabases(target);
        TfmWizardPump w;
        ToMappings(w, Tables);
        w.edCommitCount->setText(QString::number(CommitCount));

        int afterCommit = 0;
        FPlan->OnCall = [&](TFaultKind Kind) {
            if (Kind == TFaultKind::Execute && FPlan->Calls(TFaultKind::Commit) >= 1 && ++afterCommit == 3)
                server.Kill();
        };
        const std::string error = Run(w);
        FPlan->OnCall = nullptr;
        QVERIFY(!server.Running());
        std::cout << "Data Pump run on " << FDriver << " with its server killed: "
                  << (error.empty() ? std::string("no error") : error) << "; " << w.cdsReport->RecordCount()
                  << " report rows" << std::endl;

        // The run has ended on the report page and said what failed.
        QCOMPARE(w.PageControl->currentWidget(), w.tsReport);
        QVERIFY(!w.InProcess());
        QVERIFY2(!error.empty() || w.cdsReport->RecordCount() > 0, "a dead server reported as success");
        // The window answers: events run, the actions have their states
        // back, going back to the mappings works.
        QApplication::processEvents();
        w.ActionList->UpdateActions();
        QVERIFY(w.BackAction->isEnabled());
        QVERIFY(!w.StopAction->isEnabled());
        const TIds reported = ReportedIds(*w.cdsReport);

        server.Start();
        ConnectWhenUp(FTarget);
        const TIds committed = IdsOn(FDriver, FTarget);
        // The first batch of the first table, nothing of the open one.
        QCOMPARE(committed.count("PUMPA") ? committed.at("PUMPA") : std::set<int>{}, (std::set<int>{1, 2, 3}));
        QVERIFY(!committed.count("PUMPB") && !committed.count("PUMPC"));
        // The rows of the first table that the run handed over and that are
        // not on the server are in the report, also those of the batch that
        // was open when the server died.
        for (int id = 4; id <= 5; ++id)
            QVERIFY2(reported.count("PUMPA") && reported.at("PUMPA").count(id),
                     qPrintable(QString("row %1 neither on the server nor reported:\n").arg(id) +
                                ReportRows(*w.cdsReport).join("\n")));

        // Reconnecting: the next run opens both databases again.
        QCOMPARE(CheckRecoveryRun(w, committed), 0);
        QVERIFY(w.dmMetaData->SQLTargetDB->Connected());
    }
};

QTEST_MAIN(FaultRunTest)
#include "FaultRunTest.moc"
