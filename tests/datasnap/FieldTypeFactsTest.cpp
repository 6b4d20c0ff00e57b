// The one table of field-type facts against the parts that read it: for every
// type, the field class the dataset makes, a client dataset that stores a
// value and carries it through a data packet and back, the SQL layer's column
// kind, and the provider's where clause.
#include <sstream>

#include <gtest/gtest.h>

#include "datasnap/DBClient.h"
#include "datasnap/DataPacket.h"
#include "datasnap/ProviderSql.h"
#include "db/FieldClasses.h"
#include "db/FieldTypeFacts.h"
#include "dbx/SchemaInfo.h"

using namespace Zavolant;
using namespace Zavolant::DataSnap;
using namespace Zavolant::Db;
using Rtl::Variant;

namespace {

// A value every type of a kind takes (the narrowest integer type included).
Variant SampleOf(TFieldSqlKind Kind) {
    switch (Kind) {
        case TFieldSqlKind::Boolean: return Variant(true);
        case TFieldSqlKind::Int16:
        case TFieldSqlKind::Int32:
        case TFieldSqlKind::Int64: return Variant(100);
        case TFieldSqlKind::Float: return Variant(2.5);
        case TFieldSqlKind::Money: return Variant(12.25);
        case TFieldSqlKind::Decimal: return Variant(Rtl::TBcd::FromString("12.34"));
        case TFieldSqlKind::String:
        case TFieldSqlKind::FixedString: return Variant("abc");
        case TFieldSqlKind::Memo: return Variant("a memo\nof two lines");
        case TFieldSqlKind::Bytes:
        case TFieldSqlKind::Blob: return Variant(Rtl::TBytes{1, 2, 3});
        case TFieldSqlKind::Date: return Variant(Rtl::EncodeDate(2024, 2, 29));
        case TFieldSqlKind::Time: return Variant(Rtl::EncodeTime(12, 30, 15, 250));
        case TFieldSqlKind::TimeStamp: return Variant(Rtl::EncodeDateTime(2024, 2, 29, 12, 30, 15, 250));
        case TFieldSqlKind::None: break;
    }
    return Variant::Null();
}

Rtl::TVarType VariantKindOf(TFieldStorage Storage) {
    switch (Storage) {
        case TFieldStorage::Boolean: return Rtl::TVarType::Boolean;
        case TFieldStorage::Int32: return Rtl::TVarType::Integer;
        case TFieldStorage::Int64: return Rtl::TVarType::Int64;
        case TFieldStorage::Double: return Rtl::TVarType::Double;
        case TFieldStorage::DateTime: return Rtl::TVarType::Date;
        case TFieldStorage::String: return Rtl::TVarType::String;
        case TFieldStorage::Other: break;
    }
    return Rtl::TVarType::Empty;
}

}  // namespace

TEST(FieldTypeFacts, EveryTypeAgainstTheLayersThatReadIt) {
    for (int t = 0; t < FieldTypeCount; ++t) {
        const auto type = static_cast<TFieldType>(t);
        const TFieldTypeFacts& facts = FieldTypeFacts(type);
        SCOPED_TRACE(FieldTypeName(type));
        ASSERT_EQ(facts.Type, type);

        // A blob is what its field class reads whole; a where clause compares
        // neither blobs nor bytes nor what has no value kind at all.
        if (TFieldClass cls = DefaultFieldClasses[static_cast<std::size_t>(t)]) {
            EXPECT_EQ(facts.Blob, cls->InheritsFrom(TBlobField::StaticClass()));
        }
        if (facts.Comparable) {
            EXPECT_FALSE(facts.Blob);
            EXPECT_NE(facts.SqlKind, TFieldSqlKind::None);
            EXPECT_NE(facts.SqlKind, TFieldSqlKind::Bytes);
        }
        EXPECT_EQ(ComparableType(type), facts.Comparable);
        if (facts.Storage != TFieldStorage::Other) {
            EXPECT_TRUE(facts.Comparable);
        }

        // The SQL layer's column kind leads back to a type of the same family.
        const Dbx::TColumnType column = Dbx::ColumnTypeOfField(type);
        EXPECT_EQ(column == Dbx::TColumnType::Unknown, facts.SqlKind == TFieldSqlKind::None);
        if (column != Dbx::TColumnType::Unknown) {
            const TFieldType back = Dbx::FieldTypeOfColumn(column);
            EXPECT_TRUE(CompatibleFieldTypes(type, back) || type == ftCurrency || type == ftOraInterval)
                << FieldTypeName(back);
        }
        EXPECT_TRUE(CompatibleFieldTypes(type, type));

        // No packet type: a data packet refuses the type.
        if (!facts.PacketType) {
            EXPECT_THROW(PacketTypeName(type), EDatabaseError);
            continue;
        }
        const TPacketTypeName name = PacketTypeName(type);
        EXPECT_EQ(PacketFieldType(name.FieldType, name.SubType), type);
        EXPECT_EQ(IsPacketTextType(type), facts.Blob && facts.Text);

        // A client dataset stores a value of the type, gives it back in the
        // storage's variant kind, and a data packet carries it unchanged.
        TClientDataSet ds(nullptr);
        const bool sized = facts.SqlKind == TFieldSqlKind::String || facts.SqlKind == TFieldSqlKind::FixedString ||
                           facts.SqlKind == TFieldSqlKind::Bytes;
        ds.FieldDefs()->Add("F", type, sized ? 3 : 0);
        ds.CreateDataSet();
        TField* f = ds.Fields()->Fields(0);
        EXPECT_EQ(f->IsBlob(), facts.Blob);
        ds.Append();
        f->SetValue(SampleOf(facts.SqlKind));
        ds.Post();
        const Variant stored = f->Value();
        if (facts.Storage != TFieldStorage::Other) {
            EXPECT_EQ(stored.Type(), VariantKindOf(facts.Storage));
        }
        std::stringstream packet;
        ds.SaveToStream(packet);
        TClientDataSet back(nullptr);
        back.LoadFromStream(packet);
        TField* g = back.Fields()->Fields(0);
        EXPECT_EQ(back.FieldDefs()->Items(0)->DataType(), type);
        EXPECT_EQ(g->AsString(), f->AsString());
        // A formatted memo's field is a plain blob field (bytes) while the
        // packet carries it as text, so it comes back as a string.
        if (type == ftFmtMemo) continue;
        EXPECT_EQ(g->Value().Type(), stored.Type());
        EXPECT_TRUE(g->Value() == stored) << g->AsString() << " / " << f->AsString();
    }
}

// The types the separate lists used to sort differently, as decided once.
TEST(FieldTypeFacts, EdgesDecidedOnce) {
    struct Case {
        TFieldType Type;
        Dbx::TColumnType Column;
        bool Comparable;
        TFieldStorage Storage;
    };
    const Case cases[] = {
        // OLE and stream blobs are blobs to the SQL layer too.
        {ftParadoxOle, Dbx::TColumnType::Blob, false, TFieldStorage::Other},
        {ftDBaseOle, Dbx::TColumnType::Blob, false, TFieldStorage::Other},
        {ftStream, Dbx::TColumnType::Blob, false, TFieldStorage::Other},
        // Time stamps of every flavour hold a TDateTime and are sent as time stamps.
        {ftOraTimeStamp, Dbx::TColumnType::TimeStamp, true, TFieldStorage::DateTime},
        {ftTimeStampOffset, Dbx::TColumnType::TimeStamp, true, TFieldStorage::DateTime},
        // An interval is kept as text (its field is a string field).
        {ftOraInterval, Dbx::TColumnType::String, true, TFieldStorage::String},
        // What holds no value is never compared.
        {ftConnection, Dbx::TColumnType::Unknown, false, TFieldStorage::Other},
        {ftParams, Dbx::TColumnType::Unknown, false, TFieldStorage::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.Type));
        EXPECT_EQ(Dbx::ColumnTypeOfField(c.Type), c.Column);
        EXPECT_EQ(ComparableType(c.Type), c.Comparable);
        EXPECT_EQ(FieldTypeFacts(c.Type).Storage, c.Storage);
    }
    // Families: a persistent field stands for a column of its own family only.
    EXPECT_TRUE(CompatibleFieldTypes(ftInteger, ftSmallint));
    EXPECT_TRUE(CompatibleFieldTypes(ftTimeStamp, ftOraTimeStamp));
    EXPECT_TRUE(CompatibleFieldTypes(ftMemo, ftBlob));
    EXPECT_FALSE(CompatibleFieldTypes(ftInteger, ftLargeint));
    EXPECT_FALSE(CompatibleFieldTypes(ftBoolean, ftInteger));
    EXPECT_FALSE(CompatibleFieldTypes(ftADT, ftArray));
    EXPECT_FALSE(CompatibleFieldTypes(ftBytes, ftBlob));
}
