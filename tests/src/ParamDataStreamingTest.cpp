// A dataset of the library that streams its parameters (the query and the
// stored procedure do, through the base's DefineParamData) writes them as the
// defined property "ParamData": only when there are parameters (or, against
// an ancestor, when they differ), read back typed, and its internal provider
// and SQL dataset are never written since its constructor makes them. A
// table streams none.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbtables/DBDataSet.h"
#include "dbtables/Table.h"
#include "rtl/DateTime.h"
#include "rtl/Streaming.h"

using namespace Zavolant;
using Rtl::Variant;

namespace {

// The destructor calls Destroying and Close itself, while the object is still a TStreamedDataSet:
// once the base destructor runs, virtual calls no longer reach this class.
class TStreamedDataSet : public TZAVODBDataSet {
    ZV_DECLARE_CLASS(TStreamedDataSet)
public:
    explicit TStreamedDataSet(Rtl::TComponent* AOwner) : TZAVODBDataSet(AOwner) {}
    ~TStreamedDataSet() override {
        Destroying();
        Close();
    }
    void DefineProperties(Rtl::TFiler* Filer) override {
        // The base defines its properties first, then the parameters are added. Without the second
        // call this class would stream no "ParamData", whatever its Params hold.
        TZAVODBDataSet::DefineProperties(Filer);
        DefineParamData(Filer);
    }
};

ZV_IMPLEMENT_CLASS(TStreamedDataSet, TZAVODBDataSet)

class ParamDataStreaming : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The reader finds a class by the name in the form text, so both classes are registered
        // before a test reads one.
        Rtl::RegisterClasses({TStreamedDataSet::StaticClass(), TZAVOTable::StaticClass()});
    }
};

std::unique_ptr<TStreamedDataSet> ReadBack(const std::string& Text) {
    // The component is read without an owner, so the returned pointer is what frees it. A root of
    // another class makes the cast give null, which the caller's ASSERT_TRUE reports.
    return std::unique_ptr<TStreamedDataSet>(dynamic_cast<TStreamedDataSet*>(Rtl::ReadComponentText(Text, nullptr)));
}

}  // namespace

TEST_F(ParamDataStreaming, NoParametersNoParamDataAndNoInternalComponents) {
    TStreamedDataSet ds(nullptr);
    ds.SetName("Query1");
    EXPECT_EQ(Rtl::WriteComponentText(&ds), "object Query1: TStreamedDataSet\nend\n");
}

TEST_F(ParamDataStreaming, TypedParametersRoundTrip) {
    TStreamedDataSet ds(nullptr);
    ds.SetName("Query1");
    Db::TParams& params = *ds.Params();
    // ID has to stay the first parameter: the check on the start of the text below expects it as
    // the first item.
    params.CreateParam(Db::ftInteger, "ID", Db::ptInput)->SetAsInteger(7);
    params.CreateParam(Db::ftString, "NAME", Db::ptInput)->SetAsString("it's");
    params.CreateParam(Db::ftDateTime, "WHEN", Db::ptInput)
        ->SetAsDateTime(Rtl::EncodeDateTime(2020, 5, 17, 8, 30, 15, 250));
    params.CreateParam(Db::ftBlob, "DATA", Db::ptInput)->SetAsBlob({1, 2, 254});
    // A negative value with four decimals, so a lost sign or a lost scale would show when the
    // values are compared.
    params.CreateParam(Db::ftFMTBcd, "AMOUNT", Db::ptInputOutput)->SetAsFMTBCD(Rtl::TBcd::FromString("-0.0001"));
    Db::TParam* nul = params.CreateParam(Db::ftInteger, "GONE", Db::ptInput);
    // GONE is given a Null and RESULT is given nothing. Both lack a value, but the first must come
    // back bound and the second unbound, so the text has to keep the two apart.
    nul->SetValue(Variant::Null());
    params.CreateParam(Db::ftInteger, "RESULT", Db::ptOutput);

    std::string text = Rtl::WriteComponentText(&ds);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with".
    EXPECT_EQ(text.rfind("object Query1: TStreamedDataSet\n  ParamData = <\n    item\n      Name = 'ID'\n", 0), 0u)
        << text;
    EXPECT_EQ(text.find("_Internal"), std::string::npos) << text;

    auto copy = ReadBack(text);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->Params()->IsEqual(params));
    EXPECT_EQ(copy->Params()->ParamByName("WHEN")->AsDateTime(), params.ParamByName("WHEN")->AsDateTime());
    EXPECT_EQ(copy->Params()->ParamByName("DATA")->AsBytes(), (Rtl::TBytes{1, 2, 254}));
    EXPECT_EQ(copy->Params()->ParamByName("AMOUNT")->Value(), params.ParamByName("AMOUNT")->Value());
    EXPECT_TRUE(copy->Params()->ParamByName("GONE")->Bound());
    EXPECT_FALSE(copy->Params()->ParamByName("RESULT")->Bound());
    // The internal chain is the one the constructor made, named as such.
    EXPECT_EQ(copy->ComponentCount(), 2);
    EXPECT_NE(copy->FindComponent("_InternalProvider"), nullptr);
    EXPECT_NE(copy->FindComponent("_InternalDataSet"), nullptr);
    EXPECT_FALSE(copy->ComponentState().Contains(Rtl::csLoading));
    // Writing the copy must give the same text again, which also covers what the checks above do
    // not compare.
    EXPECT_EQ(Rtl::WriteComponentText(copy.get()), text);
}

TEST_F(ParamDataStreaming, AgainstAnAncestorOnlyChangedParameters) {
    // Both datasets get the same name and an equal parameter, so at first nothing but the object's
    // own two lines is left to write.
    TStreamedDataSet ancestor(nullptr), ds(nullptr);
    ancestor.SetName("Q");
    ds.SetName("Q");
    ancestor.Params()->CreateParam(Db::ftInteger, "A", Db::ptInput)->SetAsInteger(1);
    ds.Params()->CreateParam(Db::ftInteger, "A", Db::ptInput)->SetAsInteger(1);
    Rtl::TWriter same;
    same.WriteDescendent(&ds, &ancestor);
    EXPECT_EQ(same.Text(), "object Q: TStreamedDataSet\nend\n");
    // Now 1 in the ancestor stands against 2 here, and the collection has to appear with the new
    // value.
    ds.Params()->ParamByName("A")->SetAsInteger(2);
    Rtl::TWriter changed;
    changed.WriteDescendent(&ds, &ancestor);
    EXPECT_NE(changed.Text().find("ParamData = <"), std::string::npos) << changed.Text();
    EXPECT_NE(changed.Text().find("Value = 2\n"), std::string::npos) << changed.Text();
}

TEST_F(ParamDataStreaming, ParamDataThatIsNoCollectionFails) {
    Rtl::TComponent form(nullptr);
    try {
        Rtl::ReadComponentText("object Q: TStreamedDataSet\n  ParamData = 'x'\nend\n", &form);
        ADD_FAILURE() << "no error";
    } catch (const Rtl::EReadError& e) {
        EXPECT_EQ(e.Message(), "Line 2: 'item' or '>' expected but a string found");
    }
    // The component begun before the error must not stay behind on its owner.
    EXPECT_EQ(form.ComponentCount(), 0);
}

// A table makes its parameters from its master fields: it neither writes
// them nor reads a "ParamData".
TEST_F(ParamDataStreaming, ATableStreamsNoParameters) {
    TZAVOTable table(nullptr);
    table.SetName("Lines");
    // The table does hold a parameter when it is written, so the empty object below shows that it
    // is left out, not that there was none.
    table.Params()->CreateParam(Db::ftInteger, "ORDER_ID", Db::ptInput)->SetAsInteger(1);
    EXPECT_EQ(Rtl::WriteComponentText(&table), "object Lines: TZAVOTable\nend\n");
    try {
        // Should the read succeed against expectation, the temporary pointer frees the component
        // before the failure is recorded.
        std::unique_ptr<Rtl::TComponent>(Rtl::ReadComponentText(
            "object Lines: TZAVOTable\n  ParamData = <\n    item\n      Name = 'ORDER_ID'\n    end>\nend\n", nullptr));
        ADD_FAILURE() << "no error";
    } catch (const Rtl::EReadError& e) {
        EXPECT_EQ(e.Message(), "Line 2: Property ParamData does not exist in TZAVOTable");
    }
}
