// Forms of the library's components as an application keeps them: written in
// the form text, freed, read back, and working again. A master/detail pair
// (in one form, or with the master on a data module) shows the detail rows
// of the current master record after reading; a component that cannot
// finish loading names itself and its form, and nothing of the form stays.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "db/DataSource.h"
#include "rtl/Streaming.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

// A form or a data module: the root that owns its components.
class TModule : public Rtl::TComponent {
    ZV_DECLARE_CLASS(TModule)
public:
    explicit TModule(Rtl::TComponent* AOwner) : Rtl::TComponent(AOwner) {}
    ~TModule() override { Destroying(); }
};
ZV_IMPLEMENT_CLASS(TModule, Rtl::TComponent)

void RegisterFormClasses() {
    Rtl::RegisterClasses({TModule::StaticClass(), TZAVODatabase::StaticClass(), TZAVOTable::StaticClass(),
                          Db::TDataSource::StaticClass()});
}

class MasterDetailForm : public ScratchTablesTest {
protected:
    static void SetUpTestSuite() { RegisterFormClasses(); }
    void SetUp() override {
        ScratchTablesTest::SetUp();
        CreateTable("ZV_ORDERS", "ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER VARCHAR(20)");
        CreateTable("ZV_LINES", "ID INTEGER NOT NULL PRIMARY KEY, ORDER_ID INTEGER, ITEM VARCHAR(20)");
        for (const char* sql : {"INSERT INTO ZV_ORDERS VALUES (1, 'ann')", "INSERT INTO ZV_ORDERS VALUES (2, 'bob')",
                                "INSERT INTO ZV_LINES VALUES (1, 1, 'apple')", "INSERT INTO ZV_LINES VALUES (2, 2, 'pear')",
                                "INSERT INTO ZV_LINES VALUES (3, 1, 'plum')"})
            Exec(*Db, sql);
    }

    // Orders and OrdersSource on Home; Lines, the detail, on Form1.
    static void MakeMasterDetail(Rtl::TComponent& Home, Rtl::TComponent& Form) {
        auto* orders = new TZAVOTable(&Home);
        orders->SetName("Orders");
        orders->SetDatabaseName("Srv");
        orders->SetTableName("ZV_ORDERS");
        auto* source = new Db::TDataSource(&Home);
        source->SetName("OrdersSource");
        source->SetDataSet(orders);
        auto* lines = new TZAVOTable(&Form);
        lines->SetName("Lines");
        lines->SetDatabaseName("Srv");
        lines->SetTableName("ZV_LINES");
        lines->SetIndexFieldNames("ORDER_ID;ID");
        lines->SetMasterSource(source);
        lines->SetMasterFields("ID");
        orders->Open();
        lines->Open();
    }
};

const char* const kOrders =
    "  object Orders: TZAVOTable\n"
    "    Active = True\n"
    "    DatabaseName = 'Srv'\n"
    "    TableName = 'ZV_ORDERS'\n"
    "  end\n"
    "  object OrdersSource: TDataSource\n"
    "    DataSet = Orders\n"
    "  end\n";

std::string LinesText(const std::string& MasterSource) {
    return "  object Lines: TZAVOTable\n"
           "    Active = True\n"
           "    DatabaseName = 'Srv'\n"
           "    IndexFieldNames = 'ORDER_ID;ID'\n"
           "    MasterFields = 'ID'\n"
           "    MasterSource = " + MasterSource + "\n"
           "    TableName = 'ZV_LINES'\n"
           "  end\n";
}

// The detail follows its master through the data source the form names:
// after reading it shows order 1's lines, and order 2's once the master moves.
TEST_P(MasterDetailForm, ReadBackShowsTheDetailRowsOfTheMaster) {
    struct Layout {
        const char* Name;
        bool MasterOnDataModule;
        std::string ModuleText, FormText;
    };
    const Layout layouts[] = {
        {"one form", false, "", "object Form1: TModule\n" + std::string(kOrders) + LinesText("OrdersSource") + "end\n"},
        {"master on a data module", true, "object DataModule1: TModule\n" + std::string(kOrders) + "end\n",
         "object Form1: TModule\n" + LinesText("DataModule1.OrdersSource") + "end\n"},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.Name);
        Rtl::TComponent app(nullptr);
        std::string moduleText, formText;
        {
            auto* form = new TModule(&app);
            form->SetName("Form1");
            TModule* module = nullptr;
            if (layout.MasterOnDataModule) {
                module = new TModule(&app);
                module->SetName("DataModule1");
            }
            MakeMasterDetail(module ? *module : *form, *form);
            EXPECT_EQ(Column(*dynamic_cast<TZAVOTable*>(form->FindComponent("Lines")), "ITEM"),
                      (std::vector<std::string>{"apple", "plum"}));
            formText = Rtl::WriteComponentText(form);
            if (module) moduleText = Rtl::WriteComponentText(module);
            delete form;
            delete module;
        }
        EXPECT_EQ(moduleText, layout.ModuleText);
        EXPECT_EQ(formText, layout.FormText);

        // The data module first, as an application creates it.
        if (!moduleText.empty()) Rtl::ReadComponentText(moduleText, &app);
        Rtl::TComponent* form = Rtl::ReadComponentText(formText, &app);
        Rtl::TComponent* home = layout.MasterOnDataModule ? app.FindComponent("DataModule1") : form;
        ASSERT_NE(home, nullptr);
        auto* orders = dynamic_cast<TZAVOTable*>(home->FindComponent("Orders"));
        auto* lines = dynamic_cast<TZAVOTable*>(form->FindComponent("Lines"));
        ASSERT_TRUE(orders && lines);
        EXPECT_EQ(lines->MasterSource(), home->FindComponent("OrdersSource"));
        EXPECT_TRUE(lines->Active());
        orders->First();
        EXPECT_EQ(Column(*lines, "ITEM"), (std::vector<std::string>{"apple", "plum"}));
        orders->Next();
        EXPECT_EQ(orders->FieldByName("ID")->AsInteger(), 2);
        EXPECT_EQ(Column(*lines, "ITEM"), (std::vector<std::string>{"pear"}));
        // The form alone goes first: its detail lets go of the module's source.
        delete form;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, MasterDetailForm, ::testing::ValuesIn(Backends()), BackendName);

// A connection or dataset that cannot open once the form is read fails the
// read naming its line, itself and its form; no component of the form stays.
class FormLoadFailures : public ConnectionsFileTest {
protected:
    static void SetUpTestSuite() { RegisterFormClasses(); }
    void SetUp() override {
        UseConnectionsFile("[Here]\nDriverName=Sqlite\nDatabase=" + Dir.File("here.db") + "\nCreateDatabase=True\n");
    }
};

TEST_F(FormLoadFailures, AComponentThatCannotOpenNamesItselfAndItsForm) {
    struct Case {
        const char* Text;
        const char* Start;
    };
    const Case cases[] = {
        {"object Form1: TModule\n"
         "  object Db1: TZAVODatabase\n"
         "    AliasName = 'Nowhere'\n"
         "    DatabaseName = 'Sales'\n"
         "    Connected = True\n"
         "  end\n"
         "end\n",
         "Line 2: Error loading Form1.Db1: "},
        {"object Form1: TModule\n"
         "  object Db1: TZAVODatabase\n"
         "    AliasName = 'Here'\n"
         "    DatabaseName = 'Sales'\n"
         "  end\n"
         "  object Orders: TZAVOTable\n"
         "    Active = True\n"
         "    DatabaseName = 'Nowhere'\n"
         "    TableName = 'ORDERS'\n"
         "  end\n"
         "end\n",
         "Line 6: Error loading Form1.Orders: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Rtl::TComponent app(nullptr);
        try {
            Rtl::ReadComponentText(c.Text, &app);
            ADD_FAILURE() << "no error";
        } catch (const Rtl::EReadError& e) {
            EXPECT_EQ(e.Message().rfind(c.Start, 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find("Nowhere"), std::string::npos) << e.Message();
        }
        EXPECT_EQ(app.ComponentCount(), 0);
        // The form's database component is gone from the session too (the
        // session keeps only the one it made itself for "Nowhere").
        for (int i = 0; i < ZAVOSession()->DatabaseCount(); ++i)
            EXPECT_NE(ZAVOSession()->Databases(i)->DatabaseName(), "Sales");
    }
}

}  // namespace
