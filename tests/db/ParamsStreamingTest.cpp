/*
 * Writes a parameter list out as component text, reads it back and compares the two, then checks
 * that faulty text is reported with its line. TParamHolder owns such a list and publishes it as
 * the property "Params". RoundTrip registers the class, writes the source, reads the text into a
 * second holder and can hand the text back too. The first two tests compare that copy and that
 * text with what was set; the last one gives hand-written texts straight to the reader, so it has
 * to register the class itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "db/Params.h"
#include "rtl/Streaming.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Rtl::TBytes;
using Rtl::Variant;

namespace {

// A component that publishes a parameter list as a collection property.
class TParamHolder : public Rtl::TComponent {
    ZV_DECLARE_CLASS(TParamHolder)
public:
    explicit TParamHolder(Rtl::TComponent* AOwner) : Rtl::TComponent(AOwner), FParams(this) {}
    // A const holder still hands out a writable list, hence the mutable field: RoundTrip takes its
    // source by const reference, and this const getter is also the one published below.
    TParams* Params() const { return &FParams; }

private:
    mutable TParams FParams;
};

ZV_IMPLEMENT_CLASS(TParamHolder, Rtl::TComponent)

ZV_PUBLISHED(TParamHolder) {
    // Only a getter is given, so reading has to fill the list that the new holder built for
    // itself.
    P.Property("Params", &TParamHolder::Params);
}

// Text is filled before the reading starts, so it is there to print even when the reading goes
// wrong. The result is null when the object read is not a TParamHolder.
std::unique_ptr<TParamHolder> RoundTrip(const TParamHolder& Source, std::string* Text = nullptr) {
    // The reader meets the class as a name in "object H: TParamHolder", so it must be registered
    // by then. Each case calls this again; registering twice has to be harmless.
    Rtl::RegisterClass(TParamHolder::StaticClass());
    std::string text = Rtl::WriteComponentText(&Source);
    if (Text) *Text = text;
    return std::unique_ptr<TParamHolder>(dynamic_cast<TParamHolder*>(Rtl::ReadComponentText(text, nullptr)));
}

}  // namespace

TEST(ParamsStreaming, TypedValuesRoundTrip) {
    struct Case {
        const char* What;
        std::function<void(TParam&)> Set;
        // A nullptr skips the check of the written form, not the comparison of the copy.
        const char* ValueText;  // what follows "Value = ", or "" for no value line
    };
    // Dates are written as day counts: 2024-02-29 is 45351 days after 1899-12-30, and noon is 0.5
    // of a day. A whole float keeps its ".0", which tells it from an integer. The decimal has 23
    // digits, more than a double can hold, and is written as quoted text.
    const Case cases[] = {
        {"integer", [](TParam& p) { p.SetAsInteger(-42); }, "-42"},
        {"64-bit integer", [](TParam& p) { p.SetAsLargeInt(1234567890123LL); }, "1234567890123"},
        {"small integer keeps its type",
         [](TParam& p) {
             // The type comes first, since SetValue chooses one from the value when the parameter
             // has none.
             p.SetDataType(ftSmallint);
             p.SetValue(Variant(7));
         },
         "7"},
        {"float", [](TParam& p) { p.SetAsFloat(3.25); }, "3.25"},
        {"whole float", [](TParam& p) { p.SetAsFloat(3); }, "3.0"},
        {"currency exact", [](TParam& p) { p.SetAsCurrency(Variant("922337203685.4775").AsCurrency()); },
         "'922337203685.4775'"},
        {"decimal exact", [](TParam& p) { p.SetAsFMTBCD(Rtl::TBcd::FromString("12345678901234567890.123")); },
         "'12345678901234567890.123'"},
        {"boolean", [](TParam& p) { p.SetAsBoolean(true); }, "True"},
        {"string with quote and line break", [](TParam& p) { p.SetAsString("O'Brien\nline"); },
         "'O''Brien'#10'line'"},
        {"empty string is a value", [](TParam& p) { p.SetAsString(""); }, "''"},
        {"memo", [](TParam& p) { p.SetAsMemo("long text"); }, "'long text'"},
        {"date", [](TParam& p) { p.SetAsDate(Rtl::EncodeDate(2024, 2, 29)); }, "45351.0"},
        {"time", [](TParam& p) { p.SetAsTime(Rtl::EncodeTime(12, 0, 0, 0)); }, "0.5"},
        {"date-time to the millisecond",
         [](TParam& p) { p.SetAsDateTime(Rtl::EncodeDateTime(1999, 12, 31, 23, 59, 59, 999)); }, nullptr},
        {"time stamp",
         [](TParam& p) {
             p.SetAsSQLTimeStamp(Rtl::TSQLTimeStamp{2001, 2, 3, 4, 5, 6, 7});
         },
         nullptr},
        {"blob with every byte value",
         [](TParam& p) {
             TBytes all;
             // The counter is an int because a byte would wrap from 255 to 0 and never reach the
             // limit.
             for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
             p.SetAsBlob(all);
         },
         nullptr},
        {"bytes", [](TParam& p) { p.SetAsBytes({0xDE, 0xAD}); }, "{DEAD}"},
        {"null given", [](TParam& p) {
             // A null that was given is written as "Value = Null", a value never given leaves no
             // line. That is how the reader can restore Bound, which is compared below.
             p.SetDataType(ftInteger);
             p.SetValue(Variant::Null());
         },
         "Null"},
        {"typed but never given", [](TParam& p) { p.SetDataType(ftString); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TParamHolder holder(nullptr);
        holder.SetName("H");
        TParam* p = holder.Params()->CreateParam(ftUnknown, "P1", ptInput);
        c.Set(*p);
        std::string text;
        auto copy = RoundTrip(holder, &text);
        ASSERT_TRUE(copy);
        ASSERT_EQ(copy->Params()->Count(), 1);
        TParam* q = copy->Params()->Items(0);
        EXPECT_TRUE(q->IsEqual(*p)) << text;
        EXPECT_EQ(q->DataType(), p->DataType());
        EXPECT_EQ(q->Bound(), p->Bound());
        EXPECT_EQ(q->Value().Type(), p->Value().Type());
        // Two nulls pass here whatever == says about nulls.
        EXPECT_TRUE(q->Value() == p->Value() || (q->IsNull() && p->IsNull())) << text;
        if (c.ValueText) {
            // The closing line break stops a longer value from matching: "7" would otherwise be
            // found in "70".
            std::string line = std::string("Value = ") + c.ValueText + "\n";
            if (*c.ValueText)
                EXPECT_NE(text.find(line), std::string::npos) << text;
            else
                EXPECT_EQ(text.find("Value ="), std::string::npos) << text;
        }
    }
}

TEST(ParamsStreaming, ItemLayoutAndTypes) {
    TParamHolder holder(nullptr);
    holder.SetName("H");
    TParam* a = holder.Params()->CreateParam(ftString, "Name", ptInput);
    a->SetAsString("x");
    a->SetSize(20);
    TParam* b = holder.Params()->CreateParam(ftFMTBcd, "Amount", ptInputOutput);
    b->SetPrecision(18);
    b->SetNumericScale(4);
    holder.Params()->CreateParam(ftInteger, "Result", ptResult);
    std::string text;
    auto copy = RoundTrip(holder, &text);
    // Compared whole, so the order of the lines and the indentation count. What was never set is
    // absent: Amount has neither Size nor Value.
    EXPECT_EQ(text,
              "object H: TParamHolder\n"
              "  Params = <\n"
              "    item\n      Name = 'Name'\n      DataType = ftString\n      ParamType = ptInput\n"
              "      Size = 20\n      Value = 'x'\n    end\n"
              "    item\n      Name = 'Amount'\n      DataType = ftFMTBcd\n      Precision = 18\n"
              "      NumericScale = 4\n      ParamType = ptInputOutput\n    end\n"
              "    item\n      Name = 'Result'\n      DataType = ftInteger\n      ParamType = ptResult\n    end>\n"
              "end\n");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->Params()->IsEqual(*holder.Params()));
    EXPECT_EQ(copy->Params()->Items(1)->Precision(), 18);
    EXPECT_EQ(copy->Params()->Items(1)->NumericScale(), 4);
    EXPECT_EQ(copy->Params()->Items(0)->Size(), 20);
    EXPECT_EQ(copy->Params()->Items(0)->Collection(), copy->Params());
}

TEST(ParamsStreaming, BadItemsNameTheLine) {
    Rtl::RegisterClass(TParamHolder::StaticClass());
    struct Case {
        const char* Text;
        const char* Message;
    };
    const Case cases[] = {
        {"object H: TParamHolder\n  Params = <\n    item\n      DataType = ftNothing\n    end>\nend\n",
         "Line 4: Invalid value for property DataType: unknown name ftNothing"},
        {"object H: TParamHolder\n  Params = <\n    item\n      Name = 'N'\n      DataType = ftInteger\n"
         "      Value = 'abc'\n    end>\nend\n",
         "Line 6: Invalid value for parameter N: Could not convert variant of type (String) into type (Integer)"},
        {"object H: TParamHolder\n  Params = <\n    item\n      Value = (\n    end>\nend\n",
         "Line 4: A value expected but '(' found"},
        {"object H: TParamHolder\n  Params = <\n    item\n      Name = 'a'\n", "Line 5: Unexpected end of text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            // The caller owns what is read; the delete matters when a bad text is accepted after
            // all.
            delete Rtl::ReadComponentText(c.Text, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const Rtl::EReadError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}
