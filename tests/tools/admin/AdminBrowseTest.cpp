// Browsing an opened alias on each server (SQLite, Firebird, MariaDB): Open
// reads the alias from the connections file recorded for the user, the grids
// show tables, columns, indexes and rows, the switches and the schema field
// reach the data module, and Close ends it all; then the errors of Open.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "AdminStrings.h"
#include "AdminTestSupport.h"
#include "DMetaData.h"
#include "FAboutNolt.h"
#include "FDBXAdmin.h"
#include "ZAVODbTables.h"
#include "ZAVOMetadata.h"
#include "dbx/drivers/Drivers.h"
#include "fixtures/FirebirdArraySlices.h"
#include "fixtures/Servers.h"
#include "fixtures/SilentPeer.h"
#include "gui/ActionList.h"
#include "gui/DataGrid.h"
#include "gui/Dialogs.h"
#include "rtl/IniFiles.h"

using namespace Zavolant;
using namespace Zavolant::Admin;

namespace {

// A database for one driver, dropped when it goes. On MariaDB its name is in
// upper case, as the table component qualifies a table name in upper case.
class BrowseDatabase {
public:
    explicit BrowseDatabase(const std::string& Driver) : FDriver(Driver) {
        static int counter = 0;
        FParams = Testing::ServerParams(Driver);
        const std::string name = "ZVADM_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        if (Driver == "Firebird")
            FParams.Set("Database", Testing::RequireEnv("ZAVOLANT_FB_DIR") + "/" + name + ".fdb");
        else if (Driver == "MySQL")
            FParams.Set("Database", name);
        else
            FParams.Set("Database", FDir.File(name + ".db"));
        auto params = FParams;
        params.Set("CreateDatabase", "True");
        Dbx::FindDriver(Driver)->Connect(params)->Disconnect();
    }
    ~BrowseDatabase() {
        try {
            Dbx::FindDriver(FDriver)->Connect(FParams)->DropDatabase();
        } catch (...) {
        }
    }
    std::string Section(const std::string& Alias) const {
        std::string text = "[" + Alias + "]\nDriverName=" + FDriver + "\n";
        for (const auto& [name, value] : FParams.Items()) text += name + "=" + value + "\n";
        return text;
    }
    std::string User() const { return FParams.Value("User_Name"); }
    // A second connection to the database, as another program has it.
    std::unique_ptr<Dbx::TDriverConnection> Connect() const { return Dbx::FindDriver(FDriver)->Connect(FParams); }

private:
    std::string FDriver;
    Testing::TempDir FDir;
    Dbx::TDriverParams FParams;
};

QStringList ColumnTexts(Gui::TDBGrid* Grid, int Column) {
    QStringList texts;
    auto* model = Grid->Model();
    for (int r = 0; r < model->rowCount(); ++r) texts << model->data(model->index(r, Column)).toString();
    return texts;
}

int RowOf(Gui::TDBGrid* Grid, const QString& Text) {
    const QStringList texts = ColumnTexts(Grid, 0);
    for (int r = 0; r < texts.size(); ++r)
        if (texts[r].compare(Text, Qt::CaseInsensitive) == 0) return r;
    return -1;
}

}  // namespace

class AdminBrowseTest : public AdminTest::WindowFixture {
    Q_OBJECT

    void Select(const QString& Alias) {
        auto* list = W->findChild<QListWidget*>("lbAlias");
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == Alias) list->setCurrentRow(i);
        W->UpdateActions();
    }
    template <class T>
    T* Find(const char* Name) const {
        return W->findChild<T*>(Name);
    }
    // The connections file beside the program, recorded for the user.
    void Record(const std::string& Text) {
        Testing::WriteWholeFile(Connections(), Text);
        GetConfigFileName(true, "");
        SetConfigFileNameInRegistry(Connections());
    }
    // Records Database as the alias "Main" and lets Fill make its tables
    // through a connection of that alias, closed again afterwards.
    void RecordMain(const BrowseDatabase& Database, const std::function<void(Dbx::TSQLConnection&)>& Fill) {
        Record(Database.Section("Main"));
        {
            TZAVODatabase setup(nullptr);
            setup.SetName("Setup");
            setup.SetAliasName("Main");
            setup.SetDatabaseName("AdminSetup");
            setup.Open();
            Fill(*setup.SQLConnection());
            setup.Close();
        }
        ZAVODbTablesFinalize();
    }

private slots:
    void initTestCase() {
        SetApplicationTitle("Zavolant Administrator test");
        Dbx::Drivers::RegisterAllDrivers();
    }
    void init() {
        ZAVODbTablesFinalize();
        Begin();
    }
    void cleanup() {
        W.reset();
        ZAVODbTablesFinalize();
        End();
    }

    void browseTablesColumnsIndexesAndRows_data() {
        QTest::addColumn<QString>("driver");
        QTest::newRow("Sqlite") << "Sqlite";
        QTest::newRow("Firebird") << "Firebird";
        QTest::newRow("MySQL") << "MySQL";
    }
    void browseTablesColumnsIndexesAndRows() {
        QFETCH(QString, driver);
        BrowseDatabase database(driver.toStdString());
        RecordMain(database, [](Dbx::TSQLConnection& Connection) {
            for (const char* sql : {"CREATE TABLE ZV_AD1 (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))",
                                    "CREATE INDEX ZV_AD1_NAME ON ZV_AD1 (NAME)",
                                    "INSERT INTO ZV_AD1 (ID, NAME) VALUES (1, 'one')",
                                    "INSERT INTO ZV_AD1 (ID, NAME) VALUES (2, 'two')"})
                Connection.ExecuteDirect(sql);
        });

        Open();
        Select("Main");
        QVERIFY(Run("acOpenDB"));
        QCOMPARE(FDialogs->Questions().size(), size_t(0));
        QVERIFY(W->IsConnected());
        TdmMetaData* dm = W->DataModule();
        // Open and Close change places; the lists and editors are locked.
        QVERIFY(!W->findChild<QAction*>("acOpenDB")->isEnabled());
        QVERIFY(W->findChild<QAction*>("acCloseDB")->isEnabled());
        QVERIFY(!W->findChild<QAction*>("actnNew")->isEnabled());
        for (const char* name : {"lbAlias", "lbDrivers", "vlEditor", "vlDriver"})
            QVERIFY2(!W->findChild<QWidget*>(name)->isEnabled(), name);
        QVERIFY(W->findChild<QWidget*>("vlEditor")->font().bold());
        W->pmActionsPopup();
        QCOMPARE(DisplayedMenuItems(Find<QMenu>("pmActions")), QStringList{"Close"});
        auto* right = Find<QTabWidget>("pcConfiguration");
        QWidget* page = Find<QWidget>("tsStrutture");
        QVERIFY(right->isTabVisible(right->indexOf(page)));
        right->setCurrentWidget(page);
        QCOMPARE(Find<QLabel>("stConfiguration")->text(),
                 QString("Data structure of \"Main\". Connected User: \"%1\"").arg(QString::fromStdString(database.User())));

        // The grids carry the connection's column names; the schema field its schema.
        TZAVOMetadataNames* names = dm->tbTables->GetMetadataNames();
        auto* tables = Find<Gui::TDBGrid>("dgTabelle");
        auto* columns = Find<Gui::TDBGrid>("dgCampiTabella");
        auto* indexes = Find<Gui::TDBGrid>("dgIndiciTabella");
        auto* rows = Find<Gui::TDBGrid>("dgData");
        QCOMPARE(tables->Model()->Columns()[0].FieldName, QString::fromStdString(names->META_TABLE_NAME()));
        QCOMPARE(columns->Model()->Columns()[7].FieldName, QString::fromStdString(names->META_COLUMN_NULLABLE()));
        QCOMPARE(indexes->Model()->Columns()[3].FieldName, QString::fromStdString(names->META_PKEY_NAME()));
        QCOMPARE(tables->Model()->headerData(0, Qt::Horizontal).toString(), QString("Table Name"));
        QCOMPARE(Find<QLineEdit>("edSchemaName")->text(), QString::fromStdString(dm->SchemaName()));
        const int row = RowOf(tables, "ZV_AD1");
        QVERIFY(row >= 0);

        // Details off: the detail grids stay empty; on: they follow the table.
        tables->Model()->SetCurrentRow(row);
        QCOMPARE(columns->Model()->rowCount(), 0);
        QCOMPARE(rows->Model()->rowCount(), 0);
        Find<QCheckBox>("cbShowDetails")->click();
        QVERIFY(dm->ShowMetaDetails());
        QCOMPARE(ColumnTexts(columns, 0).join(",").toUpper(), QString("ID,NAME"));
        QVERIFY(indexes->Model()->rowCount() >= 1);
        QCOMPARE(rows->Model()->rowCount(), 2);
        QCOMPARE(ColumnTexts(rows, 1), (QStringList{"one", "two"}));

        // Details off again: the detail grids are empty.
        Find<QCheckBox>("cbShowDetails")->click();
        QVERIFY(!dm->ShowMetaDetails());
        QCOMPARE(columns->Model()->rowCount(), 0);
        QCOMPARE(rows->Model()->rowCount(), 0);

        // The schema field: where the schema is the database, the server's
        // own schemas are listed with no schema. Enter applies the text.
        auto* schema = Find<QLineEdit>("edSchemaName");
        const QString own = schema->text();
        auto enter = [schema](const QString& Text) {
            schema->setFocus();
            schema->setText(Text);
            QTest::keyClick(schema, Qt::Key_Return);
        };
        if (driver == "MySQL") {
            enter("");
            QCOMPARE(dm->SchemaName(), std::string());
        }
        // System data: the list shows the system tables instead.
        Find<QCheckBox>("cbShowSysData")->click();
        QVERIFY(dm->ShowSystemData());
        QVERIFY(tables->Model()->rowCount() > 0);
        QCOMPARE(RowOf(tables, "ZV_AD1"), -1);
        Find<QCheckBox>("cbShowSysData")->click();
        enter(own);
        QCOMPARE(QString::fromStdString(dm->SchemaName()), own);
        QVERIFY(RowOf(tables, "ZV_AD1") >= 0);
        Find<QCheckBox>("cbShowDetails")->click();

        QVERIFY(Run("acCloseDB"));
        QVERIFY(!W->IsConnected());
        QVERIFY(!right->isTabVisible(right->indexOf(page)));
        QVERIFY(W->findChild<QWidget*>("lbAlias")->isEnabled());
        QVERIFY(Find<QCheckBox>("cbShowDetails")->isChecked());  // the boxes keep their state
    }

    // A Firebird table with array columns: its rows show, each array as a
    // short placeholder (a null array as an empty cell).
    void arrayColumnsShowAsAPlaceholder() {
        BrowseDatabase database("Firebird");
        RecordMain(database, [](Dbx::TSQLConnection& Connection) {
            using Dbx::Testing::FirebirdArrays;
            Connection.ExecuteDirect(std::string("CREATE TABLE FBARR (") + FirebirdArrays::Columns + ")");
            Connection.ExecuteDirect("INSERT INTO FBARR (ID, NAME) VALUES (1, 'one')");
            Connection.ExecuteDirect("INSERT INTO FBARR (ID, NAME) VALUES (2, 'two')");
            FirebirdArrays::Put(Connection, 1, "NUMS", FirebirdArrays::Ints({7, 8, 9, -1}));
            FirebirdArrays::Put(Connection, 1, "GRID", FirebirdArrays::Texts({"a", "bb", "ccc", "dddd", "e", ""}));
        });

        Open();
        Select("Main");
        QVERIFY(Run("acOpenDB"));
        auto* tables = Find<Gui::TDBGrid>("dgTabelle");
        auto* rows = Find<Gui::TDBGrid>("dgData");
        const int row = RowOf(tables, "FBARR");
        QVERIFY(row >= 0);
        tables->Model()->SetCurrentRow(row);
        FDialogs->Answer(Gui::mrOk);  // so that an error box fails the test below rather than the program
        Find<QCheckBox>("cbShowDetails")->click();
        QCOMPARE(FDialogs->Questions().size(), size_t(0));
        QCOMPARE(rows->Model()->rowCount(), 2);
        QStringList shown;
        for (int c = 0; c < rows->Model()->columnCount(); ++c)
            shown << rows->Model()->headerData(c, Qt::Horizontal).toString() + "=" + ColumnTexts(rows, c).join("/");
        QCOMPARE(shown.join(' '), QString("ID=1/2 NAME=one/two NUMS=(Array)/ GRID=(Array)/"));
        QVERIFY(Run("acCloseDB"));
    }

    // The Data grid inserts and deletes rows; another connection sees them.
    void dataGridInsertsAndDeletesRows_data() { browseTablesColumnsIndexesAndRows_data(); }
    void dataGridInsertsAndDeletesRows() {
        QFETCH(QString, driver);
        BrowseDatabase database(driver.toStdString());
        Record(database.Section("Main"));
        auto other = database.Connect();
        other->ExecuteDirect("CREATE TABLE ZV_AD2 (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        other->ExecuteDirect("INSERT INTO ZV_AD2 (ID, NAME) VALUES (1, 'one')");
        auto names = [&other] {
            auto q = other->Prepare("SELECT ID, NAME FROM ZV_AD2 ORDER BY ID");
            q->Execute();
            QStringList rows;
            while (q->Fetch())
                rows << QString::number(q->Value(0).AsInteger()) + " " + QString::fromStdString(q->Value(1).AsString());
            return rows;
        };

        Open();
        QVERIFY(QTest::qWaitForWindowExposed(W.get()));
        Select("Main");
        QVERIFY(Run("acOpenDB"));
        Find<QTabWidget>("pcConfiguration")->setCurrentWidget(Find<QWidget>("tsStrutture"));
        Find<QCheckBox>("cbShowDetails")->click();
        auto* tables = Find<Gui::TDBGrid>("dgTabelle");
        tables->Model()->SetCurrentRow(RowOf(tables, "ZV_AD2"));
        Find<QTabWidget>("pcStruttura")->setCurrentIndex(2);
        auto* grid = Find<Gui::TDBGrid>("dgData");
        QCOMPARE(grid->Model()->rowCount(), 1);
        grid->setFocus();
        auto cellEditor = [grid] {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return grid->viewport()->findChild<QLineEdit*>();
        };
        // Typed key by key: the first key opens the cell, Tab the next one.
        auto typeRow = [grid, &cellEditor](const char* Id, const QString& Name) {
            grid->setCurrentIndex(grid->model()->index(grid->Model()->CurrentRow(), 0));
            QTest::keyClick(grid, Id[0]);
            QTest::keyClicks(cellEditor(), Id + 1);
            QTest::keyClick(cellEditor(), Qt::Key_Tab);
            QTest::keyClicks(cellEditor(), Name);
            QTest::keyClick(cellEditor(), Qt::Key_Return);
            cellEditor();
        };

        // Down past the last row appends a row; moving up posts it.
        QTest::keyClick(grid, Qt::Key_Down);
        typeRow("7", "seven");
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(FDialogs->Questions().size(), size_t(0));
        QCOMPARE(names(), (QStringList{"1 one", "7 seven"}));
        QCOMPARE(ColumnTexts(grid, 1), (QStringList{"one", "seven"}));

        // Insert adds a row at the current one; leaving it posts it.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Insert);
        typeRow("3", "three");
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(names(), (QStringList{"1 one", "3 three", "7 seven"}));

        // Delete is confirmed: No keeps the row, Yes deletes it.
        const int row = ColumnTexts(grid, 1).indexOf("seven");
        grid->setCurrentIndex(grid->model()->index(row, 0));
        FDialogs->Answer(Gui::mrNo);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(names(), (QStringList{"1 one", "3 three", "7 seven"}));
        FDialogs->Answer(Gui::mrYes);
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(FDialogs->Questions().back().Text, QString("Delete record?"));
        QCOMPARE(names(), (QStringList{"1 one", "3 three"}));
        QVERIFY(!ColumnTexts(grid, 1).contains("seven"));

        QVERIFY(Run("acCloseDB"));
        other->ExecuteDirect("DROP TABLE ZV_AD2");
    }

    // With nothing recorded yet, the first Open offers to record the file in
    // use, through which alone the library finds the alias.
    void theFirstOpenOffersToRecordTheFileInUse() {
        BrowseDatabase database("Sqlite");
        Testing::WriteWholeFile(Connections(), database.Section("Main"));
        Open();
        Select("Main");
        FDialogs->Answer(Gui::mrNo);
        QVERIFY(Run("acOpenDB"));
        QCOMPARE(FDialogs->Questions().size(), size_t(1));
        QCOMPARE(FDialogs->Questions()[0].Text,
                 QString(SRecordBeforeOpen).arg(QString::fromStdString(Connections()), "Main"));
        QVERIFY(!W->IsConnected());
        QCOMPARE(GetConfigFileName(false, ""), std::string());

        FDialogs->Answer(Gui::mrYes);
        QVERIFY(Run("acOpenDB"));
        QVERIFY(W->IsConnected());
        QCOMPARE(GetConfigFileName(false, ""), Connections());
        QVERIFY(Run("acCloseDB"));
        QVERIFY(W->close());  // nothing left to ask
        QCOMPARE(FDialogs->Questions().size(), size_t(2));
    }

    // A double click opens the alias under the mouse; beside the aliases it
    // says what to do.
    void aDoubleClickOpensTheAliasUnderTheMouse() {
        BrowseDatabase database("Sqlite");
        Record(database.Section("Main"));
        Open();
        auto* list = Find<QListWidget>("lbAlias");
        const QPoint item = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item);
        QVERIFY(W->IsConnected());
        QVERIFY(Run("acCloseDB"));
        W.reset();
        Testing::WriteWholeFile(Connections(), "");
        Open();
        QTest::mouseDClick(Find<QListWidget>("lbAlias")->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(W->statusBar()->currentMessage(), QString(SNoAliasToOpen));
        QCOMPARE(FDialogs->Questions().size(), size_t(0));
    }

    // The delivered defaults: a server that takes the connection and never
    // answers ends in an error that says so (ConnectTimeout, shortened here
    // from the delivered 15 seconds), and a mistyped SQLite path fails
    // instead of making an empty database.
    void theDeliveredDefaultsBoundTheWaitAndCreateNothing_data() {
        QTest::addColumn<QString>("driver");
        QTest::newRow("Firebird") << "Firebird";
        QTest::newRow("Interbase") << "Interbase";
        QTest::newRow("MySQL") << "MySQL";
        QTest::newRow("Sqlite") << "Sqlite";
    }
    void theDeliveredDefaultsBoundTheWaitAndCreateNothing() {
        QFETCH(QString, driver);
        Rtl::TMemIniFile delivered(ZAVOADMIN_SOURCE_DIR "/ZAVODrivers5.ini");
        const std::string name = driver.toStdString();
        QCOMPARE(delivered.ReadString(name, "CreateDatabase", "?"), std::string("False"));
        QCOMPARE(delivered.ReadString(name, "ConnectTimeout", ""), std::string(driver == "Sqlite" ? "" : "15"));
        Testing::TSilentPeer peer;
        Testing::TempDir dir;
        const std::string typo = dir.File("typo.db");
        Rtl::TStringList lines;
        delivered.ReadSectionValues(name, lines);
        std::string section = "[Main]\nDriverName=" + name + "\n";
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string key = lines.Names(i);
            std::string value = lines.ValueFromIndex(i);
            if (key == "HostName") value = "127.0.0.1";
            if (key == "Port") value = std::to_string(peer.Port());
            if (key == "ConnectTimeout") value = "1";
            if (key == "Database") value = driver == "Sqlite" ? typo : "/nothing.fdb";
            section += key + "=" + value + "\n";
        }
        Record(section);
        Open();
        Select("Main");
        FDialogs->Answer(Gui::mrOk);
        QVERIFY(Run("acOpenDB"));
        QVERIFY(!W->IsConnected());
        const QString error = FDialogs->Questions().back().Text;
        QVERIFY2(error.contains(driver == "Sqlite" ? "does not exist" : "did not answer within 1 second"),
                 qPrintable(error));
        QVERIFY(!std::filesystem::exists(typo));
    }

    void openReadsTheRecordedFileAndReportsWhatIsMissing() {
        BrowseDatabase database("Sqlite");
        Record(database.Section("Main"));
        // The edited file has an alias the recorded one lacks.
        const std::string other = FProgram->File("other.ini");
        Testing::WriteWholeFile(other, "[Ghost]\nDriverName=Sqlite\nDatabase=/nonexistent/ghost.db\n");
        Open();
        FDialogs->Answer(Gui::mrOk, QString::fromStdString(other));
        QVERIFY(Run("actnOpen"));
        Select("Ghost");
        FDialogs->Answer(Gui::mrOk);
        QVERIFY(Run("acOpenDB"));
        QCOMPARE(FDialogs->Questions().back().Type, Gui::mtError);
        QCOMPARE(FDialogs->Questions().back().Text, QString("Unknown alias name Ghost"));
        QVERIFY(!W->IsConnected());

        // A double click beside the aliases says what to do, with no error.
        W->findChild<QListWidget*>("lbAlias")->setCurrentRow(-1);
        const size_t asked = FDialogs->Questions().size();
        QTest::mouseDClick(W->findChild<QListWidget*>("lbAlias")->viewport(), Qt::LeftButton, {}, QPoint(5, 200));
        QCOMPARE(FDialogs->Questions().size(), asked);
        QCOMPARE(W->statusBar()->currentMessage(), QString(SDoubleClickAlias));
        QVERIFY(!W->IsConnected());

        QVERIFY_THROWS_EXCEPTION(Rtl::EAssertionFailed, W->BindGridColumns(nullptr));
    }
};

QTEST_MAIN(AdminBrowseTest)
#include "AdminBrowseTest.moc"
