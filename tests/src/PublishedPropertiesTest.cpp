// Every library component streams its published properties: each case sets
// some properties on a fresh component, writes the form text, compares it
// with the expected text (which shows every default and stored rule: what is
// left out and what is always written), reads the text back and checks that
// the copy has the same values and writes the same text again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "ZAVODBLocal.h"
#include "ZAVODbTables.h"
#include "ZAVOMetadata.h"
#include "db/DataSource.h"
#include "rtl/DateTime.h"
#include "rtl/Streaming.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

// A form: the root that owns the components of a case.
class TTestForm : public Rtl::TComponent {
    // The macro pair, here and after the class, gives the form its class object, which
    // registration needs, and the name TTestForm that the texts begin with.
    ZV_DECLARE_CLASS(TTestForm)
public:
    explicit TTestForm(Rtl::TComponent* AOwner) : Rtl::TComponent(AOwner) {}
    ~TTestForm() override { Destroying(); }
};
ZV_IMPLEMENT_CLASS(TTestForm, Rtl::TComponent)

void RegisterAll() {
    // Each of the three suites calls this, so in a full run the same classes are registered more
    // than once. A component class used in a new case must be added here, or its text cannot be
    // read back.
    Rtl::RegisterClasses({TTestForm::StaticClass(), TZAVOSession::StaticClass(), TZAVODatabase::StaticClass(),
                          TZAVOTable::StaticClass(), TZAVOQuery::StaticClass(), TZAVOStoredProc::StaticClass(),
                          TZAVOUpdateSQL::StaticClass(), TZAVOSQLMetadata::StaticClass(), TZAVOBatchMove::StaticClass(),
                          TZAVOCustomCachedDataSet::StaticClass(), Db::TDataSource::StaticClass(),
                          TZAVOStringField::StaticClass(), TZAVOInternalDateTimeField::StaticClass()});
}

// Finds a component by name and casts it. A missing name and a component of another class both
// give null, and the failure is reported with the name.
template <class T>
T* Child(Rtl::TComponent& Form, const std::string& Name) {
    auto* c = dynamic_cast<T*>(Form.FindComponent(Name));
    EXPECT_NE(c, nullptr) << Name;
    return c;
}

// The root is read without an owner, so the caller's pointer frees it, and with it the components
// it owns.
std::unique_ptr<Rtl::TComponent> ReadBack(const std::string& Text) {
    return std::unique_ptr<Rtl::TComponent>(Rtl::ReadComponentText(Text, nullptr));
}

// Copies the list into a vector, so that a comparison covers count, order and content at once and
// a failure prints the lines.
std::vector<std::string> Lines(const Rtl::TStrings* List) { return List->ToVector(); }

// One case of the table below. Make puts components on an empty form, Expected is what they write,
// and Check looks at the components after reading. Rewritten comes last and defaults to empty, so
// a case whose copy writes the same text simply leaves it out.
struct RoundTrip {
    // Used as the test's name, so it must be unique and consist of letters, digits or underscores.
    const char* Case;
    // Makes the components on the form and sets their properties.
    std::function<void(TTestForm& Form)> Make;
    // The form text without the form's own first and last lines.
    std::string Expected;
    // Checks the values on the form read back.
    std::function<void(Rtl::TComponent& Copy)> Check;
    // What the copy writes, when it differs from Expected.
    std::string Rewritten = "";
};

class PublishedProperties : public ::testing::TestWithParam<RoundTrip> {
protected:
    static void SetUpTestSuite() { RegisterAll(); }
    // Runs after the test body has ended, when both the form and its copy are already destroyed,
    // so the library is shut down with none of the case's components alive.
    void TearDown() override { ZAVODbTablesFinalize(); }
};

// Runs one case: make, write, compare, read, check, write again. The text that is read is the one
// really written, not the expected one, so a wrong Expected string does not hide what reading
// does.
TEST_P(PublishedProperties, WriteReadWrite) {
    const RoundTrip& c = GetParam();
    std::string text;
    {
        // The form lives only inside this block. The original components are gone before the copy
        // is read, so the copy cannot find its values or references in them.
        TTestForm form(nullptr);
        form.SetName("Form1");
        c.Make(form);
        text = Rtl::WriteComponentText(&form);
    }
    // Expected carries the indentation of a child, two spaces, since only the form's own lines are
    // added here. A mismatch is recorded but the test goes on to the reading.
    EXPECT_EQ(text, "object Form1: TTestForm\n" + c.Expected + "end\n");
    auto copy = ReadBack(text);
    ASSERT_TRUE(copy);
    c.Check(*copy);
    // An empty Rewritten means the copy must repeat the first text exactly; otherwise the copy is
    // compared with Rewritten inside the same form lines.
    EXPECT_EQ(Rtl::WriteComponentText(copy.get()),
              c.Rewritten.empty() ? text : "object Form1: TTestForm\n" + c.Rewritten + "end\n");
}

// The lambdas run when their test runs, not when the table is built. Components are made with new
// and the form as owner, so the form frees them and a case needs no cleanup. They are written in
// the order they are made.
const RoundTrip kCases[] = {
    {"SessionPublishesNothing", [](TTestForm& f) { (new TZAVOSession(&f))->SetName("Session1"); },
     "  object Session1: TZAVOSession\n  end\n", [](Rtl::TComponent& f) { Child<TZAVOSession>(f, "Session1"); }},

    // LoginPrompt has no default: always written. SessionName has none
    // either, and the constructor sets "Default".
    {"DatabaseDefaults", [](TTestForm& f) { (new TZAVODatabase(&f))->SetName("Database1"); },
     "  object Database1: TZAVODatabase\n    SessionName = 'Default'\n    LoginPrompt = False\n  end\n",
     [](Rtl::TComponent& f) {
         // KeepConnection and the isolation are not in the text, so the values checked here come
         // from the constructor. Reading the text must not connect the database either.
         auto* db = Child<TZAVODatabase>(f, "Database1");
         EXPECT_TRUE(db->KeepConnection());
         EXPECT_EQ(db->GetTransIsolation(), tiReadCommitted);
         EXPECT_FALSE(db->Connected());
     }},

    {"DatabaseEverySetting",
     [](TTestForm& f) {
         auto* db = new TZAVODatabase(&f);
         db->SetName("Database1");
         db->SetAliasName("Sales");
         db->SetDatabaseName("SalesDb");
         db->SetSessionName("Other");
         // Set before the two Add calls, so the entry it makes in Params comes first: the expected
         // list starts with ' TransIsolation=repeatableread' and the added lines follow in their
         // order.
         db->SetTransIsolation(tiRepeatableRead);
         db->SetKeepConnection(false);
         db->SetLoginPrompt(true);
         db->Params()->Add("USER_NAME=ann");
         // The apostrophe tests quoting: it's is written as 'it''s' and must come back with a
         // single one.
         db->Params()->Add("Password=it's");
         db->SetReadOnly(true);
         db->SetHandleShared(true);
         // The driver is named after the isolation was set. Moving this line up could change the
         // key under which the isolation stands in Params, and with it the expected text.
         db->SetDriverName("Sqlite");
     },
     "  object Database1: TZAVODatabase\n"
     "    AliasName = 'Sales'\n"
     "    DatabaseName = 'SalesDb'\n"
     "    SessionName = 'Other'\n"
     "    TransIsolation = tiRepeatableRead\n"
     "    KeepConnection = False\n"
     "    LoginPrompt = True\n"
     "    Params = (\n"
     "      ' TransIsolation=repeatableread'\n"
     "      'USER_NAME=ann'\n"
     "      'Password=it''s')\n"
     "    ReadOnly = True\n"
     "    HandleShared = True\n"
     "    DriverName = 'Sqlite'\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         auto* db = Child<TZAVODatabase>(f, "Database1");
         EXPECT_EQ(db->AliasName(), "Sales");
         EXPECT_EQ(db->DatabaseName(), "SalesDb");
         EXPECT_EQ(db->SessionName(), "Other");
         // The isolation reaches the copy twice, as the property and as a line in Params. The list
         // compared below must still have three entries, so reading both must not add a second
         // isolation line.
         EXPECT_EQ(db->GetTransIsolation(), tiRepeatableRead);
         EXPECT_FALSE(db->KeepConnection());
         EXPECT_TRUE(db->LoginPrompt());
         // The isolation lives in Params as well (under the key of the
         // driver named when it was set), so both agree when read back.
         EXPECT_EQ(Lines(db->Params()),
                   (std::vector<std::string>{" TransIsolation=repeatableread", "USER_NAME=ann", "Password=it's"}));
         EXPECT_TRUE(db->ReadOnly());
         EXPECT_TRUE(db->HandleShared());
         EXPECT_EQ(db->DriverName(), "Sqlite");
     }},

    // No property of the dataset base, the query or the platform differs
    // from its default; the internal provider and SQL dataset are not written.
    {"QueryDefaults", [](TTestForm& f) { (new TZAVOQuery(&f))->SetName("Query1"); },
     "  object Query1: TZAVOQuery\n  end\n",
     [](Rtl::TComponent& f) {
         auto* q = Child<TZAVOQuery>(f, "Query1");
         EXPECT_TRUE(q->ParamCheck());
         EXPECT_EQ(q->UpdateMode(), Db::upWhereAll);
         EXPECT_TRUE(q->AutoCalcFields());
         // The two children are the provider and the dataset that the constructor made. A higher
         // count would mean that reading had made them a second time.
         EXPECT_EQ(q->ComponentCount(), 2);
     }},

    {"QueryEverySettingWithParameters",
     [](TTestForm& f) {
         auto* q = new TZAVOQuery(&f);
         q->SetName("Query1");
         q->SetAutoCalcFields(false);
         q->SetCachedUpdates(true);
         q->SetFilter("ID > 1");
         q->SetFiltered(true);
         q->SetFilterOptions(Db::TFilterOptions{Db::foCaseInsensitive});
         q->SetAutoRefresh(true);
         q->SetDatabaseName("Sales");
         q->SetSessionName("Other");
         q->SetQualifiedFieldNames(true);
         q->SetStoreDefs(true);
         // Has to come before ParamByName below: with ParamCheck on, setting the statement makes
         // the parameter ID from ":ID".
         q->SQL()->SetText("select * from T\nwhere ID = :ID");
         q->SetUniDirectional(true);
         q->SetRequestLive(true);
         q->SetUpdateMode(Db::upWhereKeyOnly);
         q->SetConstrained(true);
         // Gives the parameter its type as well as its value, hence ftInteger in the text. The
         // direction was not set, so it is written as ptUnknown.
         q->ParamByName("ID")->SetAsInteger(42);
     },
     "  object Query1: TZAVOQuery\n"
     "    AutoCalcFields = False\n"
     "    CachedUpdates = True\n"
     "    Filter = 'ID > 1'\n"
     "    Filtered = True\n"
     "    FilterOptions = [foCaseInsensitive]\n"
     "    AutoRefresh = True\n"
     "    DatabaseName = 'Sales'\n"
     "    SessionName = 'Other'\n"
     "    QualifiedFieldNames = True\n"
     "    StoreDefs = True\n"
     "    SQL = (\n"
     "      'select * from T'\n"
     "      'where ID = :ID')\n"
     "    UniDirectional = True\n"
     "    RequestLive = True\n"
     "    UpdateMode = upWhereKeyOnly\n"
     "    Constrained = True\n"
     "    ParamData = <\n"
     "      item\n"
     "        Name = 'ID'\n"
     "        DataType = ftInteger\n"
     "        ParamType = ptUnknown\n"
     "        Value = 42\n"
     "      end>\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         auto* q = Child<TZAVOQuery>(f, "Query1");
         EXPECT_FALSE(q->AutoCalcFields());
         EXPECT_TRUE(q->CachedUpdates());
         EXPECT_EQ(q->Filter(), "ID > 1");
         EXPECT_TRUE(q->Filtered());
         EXPECT_TRUE(q->FilterOptions().Contains(Db::foCaseInsensitive));
         EXPECT_TRUE(q->AutoRefresh());
         EXPECT_EQ(q->DatabaseName(), "Sales");
         EXPECT_EQ(q->SessionName(), "Other");
         EXPECT_TRUE(q->QualifiedFieldNames());
         EXPECT_TRUE(q->StoreDefs());
         EXPECT_EQ(Lines(q->SQL()), (std::vector<std::string>{"select * from T", "where ID = :ID"}));
         EXPECT_TRUE(q->UniDirectional());
         EXPECT_TRUE(q->RequestLive());
         EXPECT_EQ(q->UpdateMode(), Db::upWhereKeyOnly);
         EXPECT_TRUE(q->Constrained());
         // The copy meets ID twice, in the SQL text and in ParamData, and must end up with one
         // parameter. The check is an ASSERT because the following lines use that parameter.
         ASSERT_EQ(q->ParamCount(), 1);
         EXPECT_EQ(q->ParamByName("ID")->DataType(), Db::ftInteger);
         EXPECT_EQ(q->ParamByName("ID")->AsInteger(), 42);
         // Cached updates make the query editable, also when read.
         EXPECT_FALSE(q->ReadOnly());
     }},

    // References to the update object and the data source are written by
    // name and resolved once the whole form is read; the update object's
    // statement queries are not written.
    {"QueryReferencesAndUpdateObject",
     [](TTestForm& f) {
         auto* u = new TZAVOUpdateSQL(&f);
         u->SetName("UpdateSQL1");
         u->ModifySQL()->SetText("update T set NAME = :NAME\nwhere ID = :OLD_ID");
         u->InsertSQL()->SetText("insert into T values (:ID, :NAME)");
         u->DeleteSQL()->SetText("delete from T where ID = :OLD_ID");
         // Asks for the modify query, so that the update object has been put to use before it is
         // written. The expected text still shows no object inside UpdateSQL1.
         u->Query(Db::ukModify);
         auto* src = new Db::TDataSource(&f);
         src->SetName("MasterSource");
         auto* q = new TZAVOQuery(&f);
         q->SetName("Detail");
         // Both references point to components of the same form, so the text can give them as
         // plain names, MasterSource and UpdateSQL1.
         q->SetDataSource(src);
         q->SetUpdateObject(u);
     },
     "  object UpdateSQL1: TZAVOUpdateSQL\n"
     "    ModifySQL = (\n"
     "      'update T set NAME = :NAME'\n"
     "      'where ID = :OLD_ID')\n"
     "    InsertSQL = (\n"
     "      'insert into T values (:ID, :NAME)')\n"
     "    DeleteSQL = (\n"
     "      'delete from T where ID = :OLD_ID')\n"
     "  end\n"
     "  object MasterSource: TDataSource\n"
     "  end\n"
     "  object Detail: TZAVOQuery\n"
     "    DataSource = MasterSource\n"
     "    UpdateObject = UpdateSQL1\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         auto* u = Child<TZAVOUpdateSQL>(f, "UpdateSQL1");
         auto* q = Child<TZAVOQuery>(f, "Detail");
         EXPECT_EQ(q->UpdateObject(), u);
         // The link works both ways: the text sets UpdateObject on the query, and the update
         // object must then know the query as its dataset.
         EXPECT_EQ(u->DataSet(), q);
         EXPECT_EQ(q->DataSource(), f.FindComponent("MasterSource"));
         EXPECT_EQ(Lines(u->DeleteSQL()), (std::vector<std::string>{"delete from T where ID = :OLD_ID"}));
         // The copy was only read and no statement was asked for, so it has no child queries.
         EXPECT_EQ(u->ComponentCount(), 0);
     }},

    // DefaultIndex is true by default: only false is written.
    {"TableEverySetting",
     [](TTestForm& f) {
         auto* src = new Db::TDataSource(&f);
         src->SetName("Masters");
         auto* t = new TZAVOTable(&f);
         t->SetName("Table1");
         t->SetStoreDefs(true);
         // Each property here is set to something other than its default, since a default would be
         // left out of the text and so go untested.
         t->SetDefaultIndex(false);
         t->SetExclusive(true);
         t->SetIndexFieldNames("NAME;ID");
         t->IndexFiles()->Add("orders.mdx");
         t->SetMasterSource(src);
         t->SetReadOnly(true);
         t->SetTableName("Orders");
         t->SetUpdateMode(Db::upWhereChanged);
     },
     "  object Masters: TDataSource\n"
     "  end\n"
     "  object Table1: TZAVOTable\n"
     "    StoreDefs = True\n"
     "    DefaultIndex = False\n"
     "    Exclusive = True\n"
     "    IndexFieldNames = 'NAME;ID'\n"
     "    IndexFiles = (\n"
     "      'orders.mdx')\n"
     "    MasterSource = Masters\n"
     "    ReadOnly = True\n"
     "    TableName = 'Orders'\n"
     "    UpdateMode = upWhereChanged\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         auto* t = Child<TZAVOTable>(f, "Table1");
         EXPECT_TRUE(t->StoreDefs());
         EXPECT_FALSE(t->DefaultIndex());
         EXPECT_TRUE(t->Exclusive());
         EXPECT_EQ(t->IndexFieldNames(), "NAME;ID");
         EXPECT_EQ(Lines(t->IndexFiles()), (std::vector<std::string>{"orders.mdx"}));
         EXPECT_EQ(t->MasterSource(), f.FindComponent("Masters"));
         EXPECT_TRUE(t->ReadOnly());
         // The name has two forms: TableName gives it in upper case, TableNameAsWritten as it was
         // set. The text holds 'Orders', so the form keeps the spelling of the user, and the copy
         // has both forms again.
         EXPECT_EQ(t->TableName(), "ORDERS");
         EXPECT_EQ(t->TableNameAsWritten(), "Orders");
         // The type was not set and is not in the text, so this is the table's own default.
         EXPECT_EQ(t->TableType(), ttDefault);
         EXPECT_EQ(t->UpdateMode(), Db::upWhereChanged);
     }},

    // A source names its dataset; AutoEdit and Enabled are on by default.
    {"DataSourceEverySetting",
     [](TTestForm& f) {
         auto* t = new TZAVOTable(&f);
         t->SetName("Table1");
         auto* src = new Db::TDataSource(&f);
         src->SetName("Source1");
         src->SetDataSet(t);
         // AutoEdit and Enabled are switched off on this source, while Source2 is left untouched.
         // Side by side the two show that False is written and True is left out.
         src->SetAutoEdit(false);
         src->SetEnabled(false);
         (new Db::TDataSource(&f))->SetName("Source2");
     },
     "  object Table1: TZAVOTable\n"
     "  end\n"
     "  object Source1: TDataSource\n"
     "    AutoEdit = False\n"
     "    DataSet = Table1\n"
     "    Enabled = False\n"
     "  end\n"
     "  object Source2: TDataSource\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         auto* src = Child<Db::TDataSource>(f, "Source1");
         EXPECT_EQ(src->DataSet(), f.FindComponent("Table1"));
         EXPECT_FALSE(src->AutoEdit());
         EXPECT_FALSE(src->Enabled());
         auto* other = Child<Db::TDataSource>(f, "Source2");
         // Without a DataSet line the reference must stay null and not pick up Table1, although
         // that table is on the same form.
         EXPECT_EQ(other->DataSet(), nullptr);
         EXPECT_TRUE(other->AutoEdit());
         EXPECT_TRUE(other->Enabled());
     }},

    {"TableDefaults", [](TTestForm& f) { (new TZAVOTable(&f))->SetName("Table1"); },
     "  object Table1: TZAVOTable\n  end\n",
     [](Rtl::TComponent& f) {
         // With nothing but the name set the object is empty in the text, so these values are the
         // constructor's.
         auto* t = Child<TZAVOTable>(f, "Table1");
         EXPECT_TRUE(t->DefaultIndex());
         EXPECT_EQ(t->TableType(), ttDefault);
         EXPECT_FALSE(t->ReadOnly());
     }},

    // The parameters come back typed, with their directions, from
    // "ParamData"; the name is only stored while the procedure is read.
    {"StoredProcWithTypedParameters",
     [](TTestForm& f) {
         auto* p = new TZAVOStoredProc(&f);
         p->SetName("Proc1");
         p->SetDatabaseName("Sales");  // not connected: the name is only stored
         p->SetParamBindMode(pbByNumber);
         p->SetStoredProcName("ADD_ORDER");
         p->SetOverload(3);
         // With no connection to describe the procedure, the parameters are made by hand. They are
         // written in the order in which they are created.
         Db::TParams& params = *p->Params();
         params.CreateParam(Db::ftString, "NAME", Db::ptInput)->SetAsString("it's");
         params.CreateParam(Db::ftFloat, "PRICE", Db::ptInput)->SetAsFloat(2.5);
         // A date-time is written as a number, the days since 30 December 1899 and the part of the
         // day. 4 March 2021 is day 44259, and 5:06:07 is 18367 of 86400 seconds, or
         // 0.21258101852, which gives the 44259.21258101852 expected below.
         params.CreateParam(Db::ftDateTime, "AT", Db::ptInput)
             ->SetAsDateTime(Rtl::EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
         // Gets no value, so its item has no Value line; the copy must then report it as not
         // bound.
         params.CreateParam(Db::ftInteger, "NEW_ID", Db::ptOutput);
     },
     "  object Proc1: TZAVOStoredProc\n"
     "    DatabaseName = 'Sales'\n"
     "    ParamBindMode = pbByNumber\n"
     "    StoredProcName = 'ADD_ORDER'\n"
     "    Overload = 3\n"
     "    ParamData = <\n"
     "      item\n"
     "        Name = 'NAME'\n"
     "        DataType = ftString\n"
     "        ParamType = ptInput\n"
     "        Value = 'it''s'\n"
     "      end\n"
     "      item\n"
     "        Name = 'PRICE'\n"
     "        DataType = ftFloat\n"
     "        ParamType = ptInput\n"
     "        Value = 2.5\n"
     "      end\n"
     "      item\n"
     "        Name = 'AT'\n"
     "        DataType = ftDateTime\n"
     "        ParamType = ptInput\n"
     "        Value = 44259.21258101852\n"
     "      end\n"
     "      item\n"
     "        Name = 'NEW_ID'\n"
     "        DataType = ftInteger\n"
     "        ParamType = ptOutput\n"
     "      end>\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         auto* p = Child<TZAVOStoredProc>(f, "Proc1");
         EXPECT_EQ(p->ParamBindMode(), pbByNumber);
         EXPECT_EQ(p->StoredProcName(), "ADD_ORDER");
         EXPECT_EQ(p->Overload(), 3);
         ASSERT_EQ(p->Params()->Count(), 4);
         EXPECT_EQ(p->Params()->ParamByName("NAME")->AsString(), "it's");
         EXPECT_EQ(p->Params()->ParamByName("PRICE")->DataType(), Db::ftFloat);
         EXPECT_DOUBLE_EQ(p->Params()->ParamByName("PRICE")->AsFloat(), 2.5);
         // Compared with the encoded date-time itself, so the digits in the text must be enough to
         // give the same moment back.
         EXPECT_EQ(p->Params()->ParamByName("AT")->AsDateTime(), Rtl::EncodeDateTime(2021, 3, 4, 5, 6, 7, 0));
         EXPECT_EQ(p->Params()->ParamByName("NEW_ID")->ParamType(), Db::ptOutput);
         EXPECT_FALSE(p->Params()->ParamByName("NEW_ID")->Bound());
     }},

    {"StoredProcDefaults", [](TTestForm& f) { (new TZAVOStoredProc(&f))->SetName("Proc1"); },
     "  object Proc1: TZAVOStoredProc\n  end\n",
     [](Rtl::TComponent& f) {
         auto* p = Child<TZAVOStoredProc>(f, "Proc1");
         // Neither value is in the text: binding by name and overload 0 are what an untouched
         // procedure starts with.
         EXPECT_EQ(p->ParamBindMode(), pbByName);
         EXPECT_EQ(p->Overload(), 0);
     }},

    // SchemaInfoType has no default: always written. Options start as
    // [poAllowCommandText] and the empty set is the default, so the initial
    // options are written; the read-only properties never are.
    {"MetadataDefaults", [](TTestForm& f) { (new TZAVOSQLMetadata(&f))->SetName("Meta1"); },
     "  object Meta1: TZAVOSQLMetadata\n"
     "    Options = [poAllowCommandText]\n"
     "    SchemaInfoType = stNoSchema\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         auto* m = Child<TZAVOSQLMetadata>(f, "Meta1");
         EXPECT_EQ(m->SchemaInfoType(), Dbx::stNoSchema);
         // The dataset is read-only without having been told so; ReadOnly is not written, and the
         // error cases below show that a text may not set it.
         EXPECT_TRUE(m->ReadOnly());
     }},

    {"MetadataEverySetting",
     [](TTestForm& f) {
         auto* m = new TZAVOSQLMetadata(&f);
         m->SetName("Meta1");
         m->SetSchemaInfoType(Dbx::stColumns);
         m->SetSchemaInfoObjectName("ORDERS");
         m->SetSchemaInfoPattern("N%");
         m->SetSchemaName("SALES");
         m->SetOptions({DataSnap::poReadOnly, DataSnap::poAllowCommandText});
         m->SetUpdateMode(Db::upWhereKeyOnly);
         m->SetPacketRecords(10);
         // Set last but written first: the order of the lines in the text does not follow the
         // order of the calls.
         m->SetFetchOnDemand(false);
     },
     "  object Meta1: TZAVOSQLMetadata\n"
     "    FetchOnDemand = False\n"
     "    Options = [poReadOnly, poAllowCommandText]\n"
     "    PacketRecords = 10\n"
     "    UpdateMode = upWhereKeyOnly\n"
     "    SchemaInfoType = stColumns\n"
     "    SchemaInfoObjectName = 'ORDERS'\n"
     "    SchemaInfoPattern = 'N%'\n"
     "    SchemaName = 'SALES'\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         auto* m = Child<TZAVOSQLMetadata>(f, "Meta1");
         EXPECT_EQ(m->SchemaInfoType(), Dbx::stColumns);
         EXPECT_EQ(m->SchemaInfoObjectName(), "ORDERS");
         EXPECT_EQ(m->SchemaInfoPattern(), "N%");
         EXPECT_EQ(m->SchemaName(), "SALES");
         // The text sets the options as a whole, so poReadOnly must be there after reading, next
         // to the poAllowCommandText that the dataset starts with.
         EXPECT_TRUE(m->Options().Contains(DataSnap::poReadOnly));
         EXPECT_EQ(m->UpdateMode(), Db::upWhereKeyOnly);
         EXPECT_EQ(m->PacketRecords(), 10);
         EXPECT_FALSE(m->FetchOnDemand());
     }},

    // Emptied options are not written and so come back as the initial ones.
    {"CachedDataSetEmptiedOptionsComeBackAsInitial",
     [](TTestForm& f) {
         auto* d = new TZAVOCustomCachedDataSet(&f);
         d->SetName("Cached1");
         // The empty set equals the declared default, so no Options line is written. The copy
         // keeps the [poAllowCommandText] of its constructor, and that is not the default, so the
         // copy does write it. This is the one case that needs Rewritten.
         d->SetOptions({});
         d->SetFileName("rows.xml");
         d->SetIndexFieldNames("ID");
         d->SetDisableStringTrim(true);
     },
     "  object Cached1: TZAVOCustomCachedDataSet\n"
     "    DisableStringTrim = True\n"
     "    FileName = 'rows.xml'\n"
     "    IndexFieldNames = 'ID'\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         auto* d = Child<TZAVOCustomCachedDataSet>(f, "Cached1");
         EXPECT_EQ(d->Options(), DataSnap::TProviderOptions{DataSnap::poAllowCommandText});
         EXPECT_EQ(d->FileName(), "rows.xml");
         EXPECT_TRUE(d->DisableStringTrim());
         // Not set by the case and not in the text: ObjectView is on from the start.
         EXPECT_TRUE(d->ObjectView());
     },
     "  object Cached1: TZAVOCustomCachedDataSet\n"
     "    DisableStringTrim = True\n"
     "    FileName = 'rows.xml'\n"
     "    IndexFieldNames = 'ID'\n"
     "    Options = [poAllowCommandText]\n"
     "  end\n"},

    // The internal date-time field's width 18 is its default; another width
    // is written.
    {"FieldWidthsAndLabels",
     [](TTestForm& f) {
         // Left at its own width, so the text has no DisplayWidth. The second field of the same
         // class is set to 30 and has one.
         auto* a = new TZAVOInternalDateTimeField(&f);
         a->SetName("Stamp");
         a->SetFieldName("STAMP");
         auto* b = new TZAVOInternalDateTimeField(&f);
         b->SetName("Wide");
         b->SetFieldName("WIDE");
         b->SetDisplayWidth(30);
         auto* s = new TZAVOStringField(&f);
         s->SetName("Name");
         s->SetFieldName("NAME");
         s->SetDisplayLabel("Customer");
         s->SetSize(40);
         s->SetRequired(true);
         s->SetVisible(false);
     },
     "  object Stamp: TZAVOInternalDateTimeField\n"
     "    FieldName = 'STAMP'\n"
     "  end\n"
     "  object Wide: TZAVOInternalDateTimeField\n"
     "    FieldName = 'WIDE'\n"
     "    DisplayWidth = 30\n"
     "  end\n"
     "  object Name: TZAVOStringField\n"
     "    FieldName = 'NAME'\n"
     "    DisplayLabel = 'Customer'\n"
     "    Required = True\n"
     "    Size = 40\n"
     "    Visible = False\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         // The 18 is not in the text and comes from the field's constructor; the 30 on the next
         // line was read.
         EXPECT_EQ(Child<TZAVOInternalDateTimeField>(f, "Stamp")->DisplayWidth(), 18);
         EXPECT_EQ(Child<TZAVOInternalDateTimeField>(f, "Wide")->DisplayWidth(), 30);
         auto* s = Child<TZAVOStringField>(f, "Name");
         EXPECT_EQ(s->DisplayLabel(), "Customer");
         EXPECT_EQ(s->Size(), 40);
         EXPECT_TRUE(s->Required());
         EXPECT_FALSE(s->Visible());
     }},
    {"BatchMoveDefaults", [](TTestForm& f) { (new TZAVOBatchMove(&f))->SetName("BatchMove1"); },
     "  object BatchMove1: TZAVOBatchMove\n  end\n",
     [](Rtl::TComponent& f) {
         auto* b = Child<TZAVOBatchMove>(f, "BatchMove1");
         // None of these four is in the text, so they are the starting values: stop at a problem,
         // append, and 0 for both counts.
         EXPECT_TRUE(b->AbortOnProblem());
         EXPECT_EQ(b->Mode(), batAppend);
         EXPECT_EQ(b->CommitCount(), 0);
         EXPECT_EQ(b->RecordCount(), 0);
     }},

    // Source and Destination by name, resolved once the form is read.
    {"BatchMoveEverySetting",
     [](TTestForm& f) {
         auto* src = new TZAVOQuery(&f);
         src->SetName("Source1");
         auto* dst = new TZAVOTable(&f);
         dst->SetName("Target1");
         auto* b = new TZAVOBatchMove(&f);
         b->SetName("BatchMove1");
         b->SetAbortOnProblem(false);
         b->SetCommitCount(100);
         b->SetDestination(dst);
         // One line with a pair and one with a bare name. Both are written and read as plain
         // lines; the batch is not run here.
         b->Mappings()->SetText("ID=CODE\nNAME");
         b->SetMode(batAppendUpdate);
         b->SetRecordCount(5);
         b->SetSource(src);
     },
     "  object Source1: TZAVOQuery\n  end\n"
     "  object Target1: TZAVOTable\n  end\n"
     "  object BatchMove1: TZAVOBatchMove\n"
     "    AbortOnProblem = False\n"
     "    CommitCount = 100\n"
     "    Destination = Target1\n"
     "    Mappings = (\n"
     "      'ID=CODE'\n"
     "      'NAME')\n"
     "    Mode = batAppendUpdate\n"
     "    RecordCount = 5\n"
     "    Source = Source1\n"
     "  end\n",
     [](Rtl::TComponent& f) {
         auto* b = Child<TZAVOBatchMove>(f, "BatchMove1");
         EXPECT_FALSE(b->AbortOnProblem());
         EXPECT_EQ(b->CommitCount(), 100);
         // Compared by address with the components on the copy, so a reference must lead to the
         // copy's own table and query.
         EXPECT_EQ(b->Destination(), f.FindComponent("Target1"));
         EXPECT_EQ(b->Source(), f.FindComponent("Source1"));
         EXPECT_EQ(Lines(b->Mappings()), (std::vector<std::string>{"ID=CODE", "NAME"}));
         EXPECT_EQ(b->Mode(), batAppendUpdate);
         EXPECT_EQ(b->RecordCount(), 5);
     }},
};

// Makes one test from each entry of kCases and names it after its Case, so a failure or a filter
// points to a single case.
INSTANTIATE_TEST_SUITE_P(Components, PublishedProperties, ::testing::ValuesIn(kCases),
                         [](const auto& Info) { return std::string(Info.param.Case); });

// --- bad form texts against the library's components

class PublishedPropertiesErrors : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterAll(); }
    void TearDown() override { ZAVODbTablesFinalize(); }
};

// Each text is wrong in its second line. Reading must throw with a message that starts with that
// line, mentions the cause and leaves no component on the owner.
TEST_F(PublishedPropertiesErrors, BadTextsNameTheLineAndLeaveNothing) {
    struct Bad {
        const char* Text;
        const char* Start;  // the start of the message
        // An empty string is found in every message, so the RequestLive entry checks the line
        // number and nothing more.
        const char* Contains;
    };
    const Bad bad[] = {
        {"object Meta1: TZAVOSQLMetadata\n  CommandText = 'select 1'\nend\n", "Line 2: ", "read-only"},
        {"object Meta1: TZAVOSQLMetadata\n  ReadOnly = False\nend\n", "Line 2: ", "read-only"},
        {"object Db1: TZAVODatabase\n  TransIsolation = tiSerializable\nend\n", "Line 2: ", "tiSerializable"},
        {"object Q1: TZAVOQuery\n  RequestLive = 'yes'\nend\n", "Line 2: ", ""},
        {"object Q1: TZAVOQuery\n  Params = <>\nend\n", "Line 2: ", "Params"},
        {"object P1: TZAVOStoredProc\n  ParamBindMode = pbByPosition\nend\n", "Line 2: ", "pbByPosition"},
        // A 16-bit property: a value beyond it is refused, never cut.
        {"object P1: TZAVOStoredProc\n  Overload = 70000\nend\n", "Line 2: Invalid value for property Overload: ",
         "70000 out of range"},
        {"object T1: TZAVOTable\n  UpdateObject = Nowhere\nend\n", "Line 2: ", "Nowhere"},
        // A table keeps the default type; another is refused.
        {"object T1: TZAVOTable\n  TableType = ttParadox\nend\n", "Line 2: ", "not accepted"},
    };
    for (const Bad& b : bad) {
        // Adds the text to each failure inside the loop; otherwise it would not be clear which
        // entry failed.
        SCOPED_TRACE(b.Text);
        // A fresh owner for each text, so the count at the end of the loop speaks of this text
        // alone.
        TTestForm owner(nullptr);
        try {
            // The result is not kept: if the read succeeds after all, the component belongs to the
            // owner, which frees it.
            Rtl::ReadComponentText(b.Text, &owner);
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "no error";
        } catch (const Rtl::EReadError& e) {
            EXPECT_EQ(e.Message().rfind(b.Start, 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find(b.Contains), std::string::npos) << e.Message();
        }
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
}

// --- an open dataset writes neither its fields nor its internal statements

class OpenDataSetStreaming : public ServerAliasTest {
protected:
    static void SetUpTestSuite() { RegisterAll(); }
    void SetUp() override {
        // The alias must be known before the database below opens by its name.
        UseServerConnections(ScratchAliasSection("Srv", Driver()));
        Db = std::make_unique<TZAVODatabase>(nullptr);
        Db->SetAliasName("Srv");
        // The alias and the database share the name Srv, which is also the DatabaseName that the
        // test's datasets give.
        Db->SetDatabaseName("Srv");
        Db->Open();
        // Removes a table left by a run that ended before its TearDown; CREATE TABLE would fail if
        // it were still there.
        ExecEach(*Db, {"DROP TABLE ZV_PUB"});
        Exec(*Db, "CREATE TABLE ZV_PUB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Exec(*Db, "INSERT INTO ZV_PUB VALUES (1, 'a')");
    }
    void TearDown() override {
        // Db is null when SetUp ended before making it, since TearDown runs even then.
        if (Db) ExecEach(*Db, {"DROP TABLE ZV_PUB"});
        // The database goes before the library is shut down, not after it, as the member would
        // otherwise live until the fixture is destroyed.
        Db.reset();
        ZAVODbTablesFinalize();
    }
    std::unique_ptr<TZAVODatabase> Db;
};

// Opens a table and a query on a form, makes the table use an update statement, and writes the
// form while both are open. Only Active and the set properties may appear: no fields, no rows and
// no statements.
TEST_P(OpenDataSetStreaming, WritesActiveAndNoChildren) {
    TTestForm form(nullptr);
    form.SetName("Form1");
    auto* t = new TZAVOTable(&form);
    t->SetName("Table1");
    t->SetDatabaseName("Srv");
    t->SetTableName("ZV_PUB");
    t->Open();
    // The edit changes 'a' to 'b' and has two uses: posting makes the statement object that must
    // stay out of the text, and the new value can be looked for in the copy.
    t->Edit();
    t->FieldByName("NAME")->SetAsString("b");
    t->Post();  // the live update statement now exists
    auto* q = new TZAVOQuery(&form);
    q->SetName("Query1");
    q->SetDatabaseName("Srv");
    q->SQL()->SetText("select * from ZV_PUB where ID = :ID");
    q->ParamByName("ID")->SetAsInteger(1);
    q->Open();
    // A guard for the comparison below: beyond the two children of the constructor there must be
    // more, or their absence from the text would prove nothing.
    ASSERT_GT(t->ComponentCount(), 2);

    std::string text = Rtl::WriteComponentText(&form);
    EXPECT_EQ(text,
              "object Form1: TTestForm\n"
              "  object Table1: TZAVOTable\n"
              "    Active = True\n"
              "    DatabaseName = 'Srv'\n"
              "    TableName = 'ZV_PUB'\n"
              "  end\n"
              "  object Query1: TZAVOQuery\n"
              "    Active = True\n"
              "    DatabaseName = 'Srv'\n"
              "    SQL = (\n"
              "      'select * from ZV_PUB where ID = :ID')\n"
              "    ParamData = <\n"
              "      item\n"
              "        Name = 'ID'\n"
              "        DataType = ftInteger\n"
              "        ParamType = ptUnknown\n"
              "        Value = 1\n"
              "      end>\n"
              "  end\n"
              "end\n");

    // Read back, each opens once the whole form is loaded.
    auto copy = ReadBack(text);
    // The first form is still open at this point, so the copy opens its own table and query on the
    // same server table beside it.
    ASSERT_TRUE(copy);
    auto* t2 = Child<TZAVOTable>(*copy, "Table1");
    auto* q2 = Child<TZAVOQuery>(*copy, "Query1");
    // Active is the first line of each object, ahead of the database, the table name, the SQL and
    // the parameters. Opening at once would fail for lack of them, so it has to wait until they
    // are read.
    EXPECT_TRUE(t2->Active());
    // The text holds no rows, so the 'b' comes from the server, where the Post above stored it.
    EXPECT_EQ(t2->FieldByName("NAME")->AsString(), "b");
    EXPECT_TRUE(q2->Active());
    // One row, because the parameter value 1 came back with the text and matches the single row
    // inserted in SetUp.
    EXPECT_EQ(q2->RecordCount(), 1);
}

// Repeats the test for each entry of Backends(), with BackendName supplying the name of each run.
INSTANTIATE_TEST_SUITE_P(Drivers, OpenDataSetStreaming, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
