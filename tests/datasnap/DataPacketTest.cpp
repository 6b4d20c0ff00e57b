/*
 * Tests the in-memory data packet and its XML form. Most tests build a packet by adding fields and
 * then rows, write it to XML, check parts of the text, and read it back. ExpectSamePacket then
 * compares the two packets, passing each pair of values to ExpectSameValue. Other tests start from
 * XML written by hand, to cover forms the writer does not produce and input the reader must refuse
 * with a database error whose text is checked. The last ones cover the packet's own rules for rows
 * and fields, and saving to and loading from files and streams.
 */
#include <climits>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "fixtures/TempDir.h"
#include "datasnap/DataPacket.h"
#include "db/DBError.h"

using namespace Zavolant;
using namespace Zavolant::DataSnap;
using Db::TFieldType;
using Rtl::Variant;

namespace {

// Same value and same kind of value (Variant's == compares numbers across kinds).
void ExpectSameValue(const Variant& Expected, const Variant& Actual, const std::string& Where) {
    EXPECT_EQ(Expected.Type(), Actual.Type()) << Where;
    EXPECT_TRUE(Expected == Actual) << Where << ": expected '" << Expected.AsString() << "', got '" << Actual.AsString()
                                    << "'";
    if (Expected.Type() == Rtl::TVarType::Bcd && Actual.Type() == Rtl::TVarType::Bcd) {
        // Compared as text, because a number's value says nothing of its scale: -123.45 coming
        // back for -123.4500 fails here.
        EXPECT_EQ(Expected.AsBcd().ToString(), Actual.AsBcd().ToString()) << Where;  // scale kept too
    }
    if (Expected.Type() == Rtl::TVarType::Double && Actual.Type() == Rtl::TVarType::Double) {
        double a = Expected.AsDouble(), b = Actual.AsDouble();
        // The sign of zero counts too: -0.0 == 0.0 holds, but their bytes differ.
        EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a)) << Where;  // bit for bit
    }
}

// The two ASSERTs guard the loops, which index Actual by the row and field counts of Expected.
// They leave only this helper when they fail; the calling test goes on.
void ExpectSamePacket(const TDataPacket& Expected, const TDataPacket& Actual) {
    ASSERT_EQ(Expected.Fields(), Actual.Fields());
    EXPECT_EQ(Expected.Params, Actual.Params);
    EXPECT_EQ(Expected.HasChangeLog(), Actual.HasChangeLog());
    ASSERT_EQ(Expected.RowCount(), Actual.RowCount());
    for (int r = 0; r < Expected.RowCount(); ++r) {
        EXPECT_EQ(Expected.RowState(r), Actual.RowState(r)) << "row " << r;
        for (int f = 0; f < Expected.FieldCount(); ++f)
            ExpectSameValue(Expected.Value(r, f), Actual.Value(r, f),
                            "row " + std::to_string(r) + " field " + Expected.Field(f).Name);
    }
}

// Goes through a string only. An error from the writer or the reader is thrown on to the test.
TDataPacket RoundTrip(const TDataPacket& P) { return ReadDataPacketXml(WriteDataPacketXml(P)); }

// Takes ints so that numbers such as 0xAB and characters such as 'P' can stand in one list; each
// item is cut to its low 8 bits.
Rtl::TBytes Bytes(std::initializer_list<int> Items) {
    Rtl::TBytes b;
    for (int i : Items) b.push_back(static_cast<std::uint8_t>(i));
    return b;
}

// 65536 bytes in which every block of 256 holds all byte values and starts one higher than the
// block before: b[0] is 0, b[256] is (1792 + 1) & 0xFF = 1. A lost, doubled or swapped block
// therefore shows up in the comparison. The length leaves a remainder of 1 when divided by 3, so
// the Base64 text ends in padding.
Rtl::TBytes BigBlob() {
    Rtl::TBytes b(65536);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
    return b;
}

// Made from text, not from a double, so that all digits and the trailing zeros of values such as
// -123.4500 are there to be compared.
Variant Bcd(const char* Text) { return Variant(Rtl::TBcd::FromString(Text)); }

// One field type with its attributes, the values to send through a file, and the pair of names
// that must identify the type there.
struct TypeCase {
    const char* Name;
    TFieldType Type;
    int Size, Precision, Scale;
    // Each value becomes a row of its own in a packet with a single field.
    std::vector<Variant> Values;
    const char* FieldType;  // as written in the file
    // An empty string means that the XML must have no SUBTYPE at all.
    const char* SubType;
};

// Many types share a fieldtype and differ only in SUBTYPE: Integer and AutoInc are both i4, and
// the blobs and memos are all bin.hex. A new type needs a pair no other entry uses, or it cannot
// be told apart on reading.
std::vector<TypeCase> TypeCases() {
    using namespace Db;
    using Rtl::EncodeDate;
    using Rtl::EncodeDateTime;
    using Rtl::EncodeTime;
    // Each value has the kind of Variant the reader returns, since ExpectSameValue compares kinds:
    // LongWord and Largeint values are 64-bit even when small, and Single values are floats
    // widened to double, because 0.1 itself would not survive as a float. The integer types are
    // tested at the ends of their ranges, the strings with markup, line breaks and non-ASCII text,
    // the blobs with zero bytes and with no bytes.
    return {
        {"String", ftString, 30, 0, 0, {"", "abc", "Grüße ✓ 日本語", "<&>\"'", "tab\there", "a\r\nb"}, "string", ""},
        {"FixedChar", ftFixedChar, 4, 0, 0, {"ab  "}, "string", "FixedChar"},
        {"Guid", ftGuid, 38, 0, 0, {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}"}, "string", "Guid"},
        {"WideString", ftWideString, 20, 0, 0, {"Ωmega", ""}, "string.uni", ""},
        {"FixedWideChar", ftFixedWideChar, 3, 0, 0, {"äöü"}, "string.uni", "FixedChar"},
        {"Shortint", ftShortint, 0, 0, 0, {-128, 127, 0}, "i1", ""},
        {"Byte", ftByte, 0, 0, 0, {0, 255}, "ui1", ""},
        {"Smallint", ftSmallint, 0, 0, 0, {-32768, 32767}, "i2", ""},
        {"Word", ftWord, 0, 0, 0, {0, 65535}, "ui2", ""},
        {"Integer", ftInteger, 0, 0, 0, {INT32_MIN, INT32_MAX, 0}, "i4", ""},
        {"AutoInc", ftAutoInc, 0, 0, 0, {1, 2147483647}, "i4", "Autoinc"},
        {"LongWord", ftLongWord, 0, 0, 0, {std::int64_t{0}, std::int64_t{4294967295}}, "ui4", ""},
        {"Largeint", ftLargeint, 0, 0, 0, {INT64_MIN, INT64_MAX, std::int64_t{-1}}, "i8", ""},
        {"Boolean", ftBoolean, 0, 0, 0, {true, false}, "boolean", ""},
        {"Single", ftSingle, 0, 0, 0, {static_cast<double>(0.1f), static_cast<double>(3.4e38f)}, "r4", ""},
        {"Float", ftFloat, 0, 0, 0, {0.1, -1e-300, 1.7976931348623157e308, 5e-324, 0.0, -2.5}, "r8", ""},
        {"Extended", ftExtended, 0, 0, 0, {1.0 / 3.0}, "r8", "Extended"},
        {"Currency",
         ftCurrency,
         0,
         0,
         0,
         {Rtl::TCurrency{INT64_MAX}, Rtl::TCurrency{INT64_MIN}, Rtl::TCurrency{-12345}},
         "r8",
         "Money"},
        {"BCD", ftBCD, 0, 18, 4, {Bcd("-123.4500"), Bcd("0.0001"), Bcd("99999999999999.9999"), Bcd("-7")}, "fixed", ""},
        {"FMTBcd",
         ftFMTBcd,
         0,
         38,
         8,
         {Bcd("-12345678901234567890.12345678"), Bcd("0.00000001"), Bcd("-0.5")},
         "fixedFMT",
         ""},
        {"Date",
         ftDate,
         0,
         0,
         0,
         {EncodeDate(2026, 12, 17), EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31), EncodeDate(1850, 6, 1)},
         "date",
         ""},
        {"Time", ftTime, 0, 0, 0, {EncodeTime(20, 15, 30, 123), EncodeTime(0, 0, 0, 0), EncodeTime(23, 59, 59, 999)}, "time", ""},
        {"DateTime",
         ftDateTime,
         0,
         0,
         0,
         {EncodeDateTime(2026, 12, 17, 20, 15, 30, 123), EncodeDateTime(1899, 12, 30, 0, 0, 0, 1),
          EncodeDateTime(1800, 1, 1, 12, 0, 0, 5), EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)},
         "dateTime",
         ""},
        {"TimeStamp", ftTimeStamp, 0, 0, 0, {EncodeDateTime(2001, 2, 3, 4, 5, 6, 7)}, "SQLdateTime", ""},
        {"Blob", ftBlob, 0, 0, 0, {Bytes({0, 1, 2, 0, 255}), Rtl::TBytes{}, Bytes({0}), BigBlob()}, "bin.hex", "Binary"},
        {"Bytes", ftBytes, 4, 0, 0, {Bytes({0, 0, 0xAB, 0})}, "bin.hex", "Bytes"},
        {"VarBytes", ftVarBytes, 10, 0, 0, {Bytes({9, 8, 7})}, "bin.hex", "VarBytes"},
        {"Graphic", ftGraphic, 0, 0, 0, {Bytes({0x89, 'P', 'N', 'G'})}, "bin.hex", "Graphics"},
        {"TypedBinary", ftTypedBinary, 0, 0, 0, {Bytes({1, 2})}, "bin.hex", "TypedBinary"},
        {"ParadoxOle", ftParadoxOle, 0, 0, 0, {Bytes({3})}, "bin.hex", "Ole"},
        {"DBaseOle", ftDBaseOle, 0, 0, 0, {Bytes({4})}, "bin.hex", "DBaseOle"},
        {"OraBlob", ftOraBlob, 0, 0, 0, {Bytes({5})}, "bin.hex", "OraBlob"},
        {"Memo", ftMemo, 0, 0, 0, {"line 1\r\nline 2", "", "x & y < z"}, "bin.hex", "Text"},
        {"WideMemo", ftWideMemo, 0, 0, 0, {"Ж\u2028\n中"}, "bin.hex", "WideText"},
        {"FmtMemo", ftFmtMemo, 0, 0, 0, {"{\\rtf1 hi}"}, "bin.hex", "Formatted"},
        {"OraClob", ftOraClob, 0, 0, 0, {"clob"}, "bin.hex", "OraClob"},
    };
}

}  // namespace

TEST(DataPacketXml, EveryFieldTypeRoundTripsExactly) {
    for (const TypeCase& c : TypeCases()) {
        SCOPED_TRACE(c.Name);
        TDataPacket p;
        // Precision and Scale are set through the returned reference before any row is added.
        TPacketField& f = p.AddField(c.Name, c.Type, c.Size);
        f.Precision = c.Precision;
        f.Scale = c.Scale;
        for (const Variant& v : c.Values) p.AppendRow({v});
        // A null row follows the values, so that null and the empty strings and blobs in the table
        // must stay apart: null leaves the attribute out, an empty value writes it with no text.
        p.AppendRow({Variant::Null()});

        std::string xml = WriteDataPacketXml(p);
        // The message shows just the first 300 characters, which hold the field definition; the
        // Blob case would otherwise print its whole 64 KB value.
        EXPECT_NE(xml.find(std::string("fieldtype=\"") + c.FieldType + "\""), std::string::npos) << xml.substr(0, 300);
        if (*c.SubType) {
            EXPECT_NE(xml.find(std::string("SUBTYPE=\"") + c.SubType + "\""), std::string::npos);
        } else {
            EXPECT_EQ(xml.find("SUBTYPE"), std::string::npos);
        }
        ExpectSamePacket(p, ReadDataPacketXml(xml));
        // The two names alone must lead back to the type, also without a packet around them.
        EXPECT_EQ(c.Type, PacketFieldType(c.FieldType, c.SubType));
    }
}

TEST(DataPacketXml, ValuesAreWrittenInTheirDocumentedForm) {
    struct Case {
        TFieldType Type;
        Variant Value;
        const char* Text;
    };
    using namespace Db;
    // Despite its name, bin.hex holds Base64: the bytes 00 61 FF split into the 6-bit groups 0, 6,
    // 7, 63, which are A, G, H and /. Currency counts ten-thousandths, so -12345 is -1.2345. Times
    // have three decimals even when these are zero. Tabs and line breaks are written as character
    // references, because an XML parser turns literal ones in an attribute into blanks.
    const Case cases[] = {
        {ftLargeint, INT64_MIN, "-9223372036854775808"},
        {ftBoolean, true, "TRUE"},
        {ftBoolean, false, "FALSE"},
        {ftFloat, 0.1, "0.1"},
        {ftFloat, 1e300, "1e+300"},
        {ftCurrency, Rtl::TCurrency{-12345}, "-1.2345"},
        {ftBCD, Bcd("-123.4500"), "-123.4500"},
        {ftDate, Rtl::EncodeDate(2026, 12, 17), "20261217"},
        {ftTime, Rtl::EncodeTime(20, 15, 30, 0), "20:15:30.000"},
        {ftDateTime, Rtl::EncodeDateTime(2026, 12, 17, 20, 15, 30, 123), "20261217T20:15:30.123"},
        {ftTimeStamp, Rtl::EncodeDateTime(1, 1, 1, 0, 0, 0, 0), "00010101T00:00:00.000"},
        {ftBlob, Bytes({0, 'a', 0xFF}), "AGH/"},
        {ftBlob, Bytes({'a'}), "YQ=="},
        {ftMemo, "a\r\nb\t\"c\"&<>", "a&#013;&#010;b&#009;&quot;c&quot;&amp;&lt;&gt;"},
    };
    for (const Case& c : cases) {
        TDataPacket p;
        // No size, precision or scale is given, so the trailing zeros expected for the BCD value
        // come from the value itself.
        p.AddField("V", c.Type, 0);
        p.AppendRow({c.Value});
        std::string xml = WriteDataPacketXml(p);
        // The search text runs from the start of the row to its end, so extra characters in the
        // value or another attribute in the row make it fail.
        EXPECT_NE(xml.find(std::string("<ROW V=\"") + c.Text + "\"/>"), std::string::npos)
            << Db::FieldTypeName(c.Type) << ": " << xml;
    }
}

TEST(DataPacketXml, OtherTextFormsAreRead) {
    struct Case {
        const char* FieldType;
        const char* Text;
        Variant Expected;
    };
    // A fraction is read as a decimal part, so .5 is 500 milliseconds, and .123456 comes down to
    // 123. A date without a time is midnight of that day. Line breaks inside Base64 are skipped:
    // YW and Jj together give the bytes a, b, c.
    const Case cases[] = {
        {"date", "2026-12-17", Rtl::EncodeDate(2026, 12, 17)},
        {"time", "20:15:30", Rtl::EncodeTime(20, 15, 30, 0)},
        {"time", "20:15:30.5", Rtl::EncodeTime(20, 15, 30, 500)},
        {"dateTime", "2026-12-17T20:15:30.123", Rtl::EncodeDateTime(2026, 12, 17, 20, 15, 30, 123)},
        {"dateTime", "2026-12-17T20:15:30.123456", Rtl::EncodeDateTime(2026, 12, 17, 20, 15, 30, 123)},
        {"dateTime", "2026-12-17 20:15:30", Rtl::EncodeDateTime(2026, 12, 17, 20, 15, 30, 0)},
        {"SQLdateTime", "20261217", Rtl::EncodeDate(2026, 12, 17)},
        {"boolean", "true", true},
        {"i4", "+42", 42},
        {"r8", "1E3", 1000.0},
        {"bin.hex", "YW\r\nJj", Rtl::TBytes{'a', 'b', 'c'}},
    };
    for (const Case& c : cases) {
        // Put together by hand, since the writer produces only one form of each value. The field
        // has neither SUBTYPE nor WIDTH, so the reader must manage without them.
        std::string xml = std::string("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"V\" fieldtype=\"") +
                          c.FieldType + "\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW V=\"" + c.Text +
                          "\"/></ROWDATA></DATAPACKET>";
        TDataPacket p = ReadDataPacketXml(xml);
        // Guards the access to row 0 below. As an ASSERT in the test itself, it also ends the
        // remaining cases.
        ASSERT_EQ(1, p.RowCount()) << c.Text;
        ExpectSameValue(c.Expected, p.Value(0, 0), c.Text);
    }
}

// The Data Pump's report: the exact shape its readers rely on.
TEST(DataPacketXml, ReportPacketHasTheExpectedShape) {
    TDataPacket p;
    p.AddField("OBJECT", Db::ftString, 30);
    p.AddField("OPERATION", Db::ftString, 30);
    p.AddField("ERROR", Db::ftMemo);
    // The memo has a line break and quotes, which must appear in the file as references and
    // entities for the text to come back unchanged.
    p.AppendRow({"CUSTOMER", "INSERT", "violation of PRIMARY KEY\r\nkey \"ID\" = 7"});
    p.AppendRow({"ORDERS", "BATCH", Variant::Null()});

    // Compared as a whole, so the order of the attributes, the empty PARAMS element, the missing
    // ERROR of the second row and the final line feed are all fixed. A change in the writer that
    // is still good XML fails here too.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"OBJECT\" fieldtype=\"string\" WIDTH=\"30\"/>"
        "<FIELD attrname=\"OPERATION\" fieldtype=\"string\" WIDTH=\"30\"/>"
        "<FIELD attrname=\"ERROR\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>"
        "<ROW OBJECT=\"CUSTOMER\" OPERATION=\"INSERT\" ERROR=\"violation of PRIMARY KEY&#013;&#010;key &quot;ID&quot; = 7\"/>"
        "<ROW OBJECT=\"ORDERS\" OPERATION=\"BATCH\"/>"
        "</ROWDATA></DATAPACKET>\n";
    EXPECT_EQ(expected, WriteDataPacketXml(p));
    // Row states are written only for a packet with a change log.
    EXPECT_EQ(std::string::npos, WriteDataPacketXml(p).find("RowState"));
    ExpectSamePacket(p, RoundTrip(p));
}

TEST(DataPacketXml, ChangeLogRowStatesRoundTrip) {
    TDataPacket p;
    p.AddField("ID", Db::ftInteger).Required = true;
    p.AddField("NAME", Db::ftString, 20);
    p.AddField("NOTE", Db::ftMemo);
    // This switch, not the states given to AppendRow, makes the packet one with a change log;
    // ExpectSamePacket compares it as well.
    p.SetHasChangeLog(true);
    p.AppendRow({1, "one", "n1"}, TRowState::rsUnmodified);
    // The original row has to come before its modified row, as the modified one holds only what
    // changed; the reader refuses it otherwise.
    p.AppendRow({2, "two", "n2"}, TRowState::rsOriginal);
    // Modified: ID unchanged, NAME changed, NOTE changed to null.
    p.AppendRow({Variant(), "TWO", Variant::Null()}, TRowState::rsModified);
    p.AppendRow({3, "three", Variant::Null()}, TRowState::rsInserted);
    p.AppendRow({4, "four", "n4"}, TRowState::rsDeleted);

    std::string xml = WriteDataPacketXml(p);
    EXPECT_NE(xml.find("<ROW RowState=\"0\" ID=\"1\""), std::string::npos) << xml;
    // In a modified row a missing attribute means unchanged, so a change to null needs a mark of
    // its own: ID is left out, and NOTE is listed in RowNulls.
    EXPECT_NE(xml.find("<ROW RowState=\"8\" NAME=\"TWO\" RowNulls=\"NOTE\"/>"), std::string::npos) << xml;
    // An inserted row has no unchanged values, so its null NOTE is simply left out and needs no
    // RowNulls.
    EXPECT_NE(xml.find("<ROW RowState=\"4\" ID=\"3\" NAME=\"three\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<ROW RowState=\"2\""), std::string::npos);
    EXPECT_NE(xml.find("<ROW RowState=\"1\""), std::string::npos);
    // The comparison of kinds matters here: the modified row's ID must come back as unassigned and
    // its NOTE as null.
    ExpectSamePacket(p, ReadDataPacketXml(xml));
}

TEST(DataPacketXml, FieldAttributesNamesAndParamsRoundTrip) {
    TDataPacket p;
    // The returned references are used up before the next AddField, so the test does not depend on
    // their staying valid after it.
    TPacketField& id = p.AddField("ID", Db::ftAutoInc);
    id.Required = true;
    id.ReadOnly = true;
    id.ProviderFlags = {Db::pfInUpdate, Db::pfInWhere, Db::pfInKey};
    TPacketField& secret = p.AddField("SECRET", Db::ftString, 10);
    secret.Hidden = true;
    // No flags at all is a setting too and must be kept as such.
    secret.ProviderFlags = {};
    p.AddField("PIC", Db::ftBlob).SubType = "Icon";  // unknown sub-type of a plain blob is kept
    p.AddField("BIG", Db::ftMemo, 240);
    // Names that are not XML names, and ones that look like ROW attributes.
    for (const char* name : {"COUNT(*)", "first name", "RowState", "RowNulls", "_xA_", "1st", "Ünïcode"})
        p.AddField(name, Db::ftInteger);
    // Neither name nor value of a parameter has to be an XML name: both are attribute values, so
    // blanks and markup are allowed in them.
    p.Params = {{"CHANGE_LOG", "1 0 4"}, {"my param", "<x>"}};
    // AppendRow wants one value per field: these four and the seven numbers from the loop fill the
    // eleven fields. The numbers follow the order of the names, so COUNT(*) holds 0 and RowState
    // holds 2, as looked for below.
    std::vector<Variant> values{7, "s", Bytes({1}), "memo"};
    for (int i = 0; i < 7; ++i) values.push_back(i);
    p.AppendRow(values);

    std::string xml = WriteDataPacketXml(p);
    // The three provider flags are single bits, 1 + 2 + 4 = 7.
    EXPECT_NE(xml.find("<FIELD attrname=\"ID\" fieldtype=\"i4\" required=\"true\" readonly=\"true\" SUBTYPE=\"Autoinc\">"
                       "<PARAM Name=\"PROVFLAGS\" Value=\"7\" Type=\"i4\"/></FIELD>"),
              std::string::npos)
        << xml;
    // A character that cannot stand in an XML name is written as its hexadecimal code: 28, 2A and
    // 29 are the parentheses and the asterisk.
    EXPECT_NE(xml.find("COUNT_x0028__x002A__x0029_=\"0\""), std::string::npos) << xml;
    // A field named like one of the row's own attributes has its first letter escaped (52 is R),
    // so the reader cannot take its value for the row's state.
    EXPECT_NE(xml.find("_x0052_owState=\"2\""), std::string::npos) << xml;
    ExpectSamePacket(p, ReadDataPacketXml(xml));
}

TEST(DataPacketXml, AcceptsByteOrderMarkAndEmptyRowData) {
    TDataPacket p;
    p.AddField("A", Db::ftString, 5);
    // The mark is added here because the writer does not produce one.
    std::string xml = "\xEF\xBB\xBF" + WriteDataPacketXml(p);
    ExpectSamePacket(p, ReadDataPacketXml(xml));
    // Both PARAMS and ROWDATA may be missing; the result is a packet with its fields and no rows.
    // METADATA and FIELDS are required, as the next test shows.
    TDataPacket q = ReadDataPacketXml(
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
        "</DATAPACKET>");
    EXPECT_EQ(1, q.FieldCount());
    EXPECT_EQ(0, q.RowCount());
}

TEST(DataPacketXml, BadInputsRaiseAClearDatabaseError) {
    // Wraps the given fields and rows in an otherwise good packet, so that a case can fail only
    // for the part it passes in.
    auto packet = [](const std::string& Fields, const std::string& Rows) {
        return "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>" + Fields +
               "</FIELDS><PARAMS/></METADATA><ROWDATA>" + Rows + "</ROWDATA></DATAPACKET>";
    };
    const std::string i4 = "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>";
    struct Case {
        std::string Text;
        // A part of the message, found anywhere in it; the common beginning is checked separately
        // for every case.
        const char* Message;
    };
    // Rows and fields are counted from 1 in the messages: the bad 12x stands in the second row and
    // is reported as row 2. Field names are compared without regard to case, so id repeats ID. A
    // field given both a value and a place in RowNulls counts as given twice. Numbers must fit
    // their type: 40000 is beyond the 32767 of i2.
    const Case cases[] = {
        {"", "Invalid data packet: it is empty"},
        {"\xEF\xBB\xBF  \n", "Invalid data packet: it is empty"},
        {"ID;NAME\n1;x\n", "Invalid data packet: it is not XML"},
        {"<DATAPACKET><METADATA>", "Invalid data packet: it is not well-formed XML ("},
        {"<html><body/></html>", "Invalid data packet: its root element is <html>, not <DATAPACKET>"},
        {"<DATAPACKET Version=\"2.0\"/>", "Invalid data packet: it has no METADATA element"},
        {"<DATAPACKET><METADATA><PARAMS/></METADATA></DATAPACKET>", "its METADATA has no FIELDS element"},
        {packet("<FIELD attrname=\"X\" fieldtype=\"money\"/>", ""), "field 'X' has the unknown field type 'money'"},
        {packet("<FIELD fieldtype=\"i4\"/>", ""), "field 1 has no attrname"},
        {packet(i4 + "<FIELD attrname=\"id\" fieldtype=\"i2\"/>", ""), "the field name 'id' is used twice"},
        {packet("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"wide\"/>", ""),
         "field 'S' has the invalid WIDTH 'wide'"},
        {packet(i4, "<ROW ID=\"1\"/><ROW ID=\"12x\"/>"), "row 2, field 'ID': '12x' is not a valid i4 value"},
        {packet(i4, "<ROW ID=\"\"/>"), "row 1, field 'ID': '' is not a valid i4 value"},
        {packet("<FIELD attrname=\"N\" fieldtype=\"i2\"/>", "<ROW N=\"40000\"/>"), "'40000' is not a valid i2 value"},
        {packet("<FIELD attrname=\"N\" fieldtype=\"ui4\"/>", "<ROW N=\"-1\"/>"), "'-1' is not a valid ui4 value"},
        {packet("<FIELD attrname=\"B\" fieldtype=\"boolean\"/>", "<ROW B=\"yes\"/>"),
         "'yes' is not a valid boolean value"},
        {packet("<FIELD attrname=\"D\" fieldtype=\"date\"/>", "<ROW D=\"20261332\"/>"),
         "'20261332' is not a valid date value"},
        {packet("<FIELD attrname=\"D\" fieldtype=\"date\"/>", "<ROW D=\"20261217T10:00:00.000\"/>"),
         "is not a valid date value"},
        {packet("<FIELD attrname=\"T\" fieldtype=\"dateTime\"/>", "<ROW T=\"20261217T25:00:00.000\"/>"),
         "is not a valid dateTime value"},
        {packet("<FIELD attrname=\"F\" fieldtype=\"r8\"/>", "<ROW F=\"1,5\"/>"), "'1,5' is not a valid r8 value"},
        {packet("<FIELD attrname=\"M\" fieldtype=\"fixed\" WIDTH=\"10\" DECIMALS=\"2\"/>", "<ROW M=\"1.2.3\"/>"),
         "'1.2.3' is not a valid fixed value"},
        {packet("<FIELD attrname=\"C\" fieldtype=\"r8\" SUBTYPE=\"Money\"/>", "<ROW C=\"1e30\"/>"),
         "'1e30' is not a valid r8 Money value"},
        {packet("<FIELD attrname=\"B\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>", "<ROW B=\"Y@==\"/>"),
         "'Y@==' is not a valid bin.hex Binary value"},
        {packet("<FIELD attrname=\"B\" fieldtype=\"bin.hex\"/>", "<ROW B=\"YQ=\"/>"), "'YQ=' is not a valid"},
        {packet(i4, "<ROW ID=\"1\" NAME=\"x\"/>"), "row 1 has a value for the unknown field 'NAME'"},
        {packet(i4, "<ROW RowState=\"3\" ID=\"1\"/>"), "row 1 has the invalid RowState '3'"},
        {packet(i4, "<ROW RowState=\"8\" RowNulls=\"ID X\"/>"), "row 1 lists the unknown field 'X' in RowNulls"},
        {packet("<FIELD attrname=\"ID\" fieldtype=\"i4\"><PARAM Name=\"PROVFLAGS\" Value=\"99\"/></FIELD>", ""),
         "field 'ID' has the invalid provider flags '99'"},
        // Character zero would end the value early, silently.
        {packet("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"9\"/>", "<ROW S=\"ab&#0;cd\"/>"),
         "character reference '&#0;'"},
        {packet("<FIELD attrname=\"S\" fieldtype=\"string\" WIDTH=\"9\"/>", "<ROW S=\"ab&#x000;cd\"/>"),
         "character reference '&#x000;'"},
        // Of two attributes of one name, either could be the meant one.
        {packet(i4, "<ROW ID=\"1\" ID=\"2\"/>"), "row 1 gives the field 'ID' twice"},
        {packet(i4, "<ROW ID=\"1\" RowNulls=\"ID\"/>"), "row 1 gives the field 'ID' twice"},
        {packet(i4, "<ROW RowState=\"4\" RowState=\"0\" ID=\"1\"/>"), "row 1 gives RowState twice"},
        {packet("<FIELD attrname=\"ID\" fieldtype=\"i4\" fieldtype=\"string\"/>", ""),
         "element <FIELD> has the attribute 'fieldtype' twice"},
        // A modified row holds only the changed values: it needs its original.
        {packet(i4, "<ROW RowState=\"8\" ID=\"1\"/>"), "row 1 is a modified row without its original row"},
        {packet(i4, "<ROW RowState=\"4\" ID=\"1\"/><ROW RowState=\"8\" ID=\"2\"/>"),
         "row 2 is a modified row without its original row"},
    };
    for (const Case& c : cases) {
        try {
            ReadDataPacketXml(c.Text);
            // Records a failure and goes on, so one run reports all the cases that were wrongly
            // accepted. An exception of another type is not caught and ends the test.
            ADD_FAILURE() << "no error for: " << c.Text;
        } catch (const Db::EDatabaseError& e) {
            EXPECT_NE(std::string::npos, e.Message().find(c.Message)) << e.Message();
            EXPECT_EQ(0u, e.Message().find("Invalid data packet: ")) << e.Message();
        }
    }
}

// A WIDTH says how long a field's values can be: one beyond any column is
// refused, and so is a string or byte value longer than its field's WIDTH
// (rather than loaded whole). Memos take any length whatever their WIDTH.
TEST(DataPacketXml, WidthsAreBoundedAndValuesMustFitThem) {
    // Field holds the attributes of the single field V apart from its name, and Value the text of
    // its one row.
    auto packet = [](const std::string& Field, const std::string& Value) {
        return "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"V\" " +
               Field + "/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW V=\"" + Value + "\"/></ROWDATA></DATAPACKET>";
    };
    const std::string longText(5000, 'x');
    struct Case {
        std::string Field;
        std::string Value;
        const char* Error;  // nullptr: read
    };
    // The limit itself is allowed: 1048576 is read and 1048577 refused. Strings are measured in
    // characters, not bytes, so three umlauts in six UTF-8 bytes fit a WIDTH of 3. Byte fields are
    // measured after decoding: AQID is four characters of text but the three bytes 1, 2, 3, too
    // many for a WIDTH of 2.
    const Case cases[] = {
        {"fieldtype=\"string\" WIDTH=\"2147483647\"", "x", "field 'V' has the WIDTH 2147483647, more than the largest"},
        {"fieldtype=\"string\" WIDTH=\"1048577\"", "x", "more than the largest a data packet allows (1048576)"},
        {"fieldtype=\"string\" WIDTH=\"1048576\"", "x", nullptr},
        {"fieldtype=\"fixed\" WIDTH=\"10\" DECIMALS=\"2147483647\"", "1", "field 'V' has the DECIMALS 2147483647"},
        {"fieldtype=\"string\" WIDTH=\"3\"", "abcd", "row 1, field 'V': the value has 4 characters, more than the "
                                                       "field's WIDTH of 3"},
        {"fieldtype=\"string\" WIDTH=\"30\"", longText, "the value has 5000 characters"},
        {"fieldtype=\"string.uni\" WIDTH=\"3\"", "\xC3\xA4\xC3\xB6\xC3\xBC", nullptr},  // three characters
        {"fieldtype=\"string\" WIDTH=\"3\"", "abc", nullptr},
        {"fieldtype=\"string\"", longText, nullptr},  // no WIDTH, no limit
        {"fieldtype=\"bin.hex\" SUBTYPE=\"Bytes\" WIDTH=\"2\"", "AQID", "the value has 3 bytes, more than the "
                                                                          "field's WIDTH of 2"},
        {"fieldtype=\"bin.hex\" SUBTYPE=\"Bytes\" WIDTH=\"3\"", "AQID", nullptr},
        {"fieldtype=\"bin.hex\" SUBTYPE=\"Text\" WIDTH=\"3\"", longText, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Field);
        if (!c.Error) {
            EXPECT_EQ(1, ReadDataPacketXml(packet(c.Field, c.Value)).RowCount());
            continue;
        }
        try {
            ReadDataPacketXml(packet(c.Field, c.Value));
            ADD_FAILURE() << "no error";
        } catch (const Db::EDatabaseError& e) {
            EXPECT_NE(std::string::npos, e.Message().find(c.Error)) << e.Message();
            EXPECT_EQ(0u, e.Message().find("Invalid data packet: ")) << e.Message();
        }
    }

    // What could not be read back is not written either.
    TDataPacket wide;
    // There are no rows, so the size of the field alone must make the writer refuse. The constant
    // is the same limit the reader uses, here plus one.
    wide.AddField("V", Db::ftString, MaxPacketFieldWidth + 1);
    try {
        WriteDataPacketXml(wide);
        ADD_FAILURE() << "no error";
    } catch (const Db::EDatabaseError& e) {
        EXPECT_NE(std::string::npos, e.Message().find("field 'V' has the size 1048577")) << e.Message();
    }
}

TEST(DataPacketXml, ValuesThatDoNotFitTheirFieldAreNotWritten) {
    struct Case {
        TFieldType Type;
        Variant Value;
        const char* Message;
    };
    using namespace Db;
    // The strings with a NUL are built with an explicit length, since a plain literal would end at
    // the zero byte. XML 1.0 has no way to write that character, not even as a reference, so the
    // writer must refuse it.
    const Case cases[] = {
        {ftInteger, "abc", "Cannot write data packet: row 1, field 'V': "},
        {ftSmallint, 70000, "70000 is out of the range of i2"},
        {ftLongWord, -1, "-1 is out of the range of ui4"},
        {ftString, std::string("a\0b", 3), "NUL character"},
        {ftMemo, std::string("\0", 1), "NUL character"},
        {ftDate, "not a date", "row 1, field 'V'"},
        {ftBlob, 12, "row 1, field 'V'"},
    };
    for (const Case& c : cases) {
        TDataPacket p;
        p.AddField("V", c.Type);
        // Outside the try on purpose: a row accepts any value, and the check against the field's
        // type comes when the packet is written.
        p.AppendRow({c.Value});
        try {
            WriteDataPacketXml(p);
            ADD_FAILURE() << "no error for " << FieldTypeName(c.Type);
        } catch (const Db::EDatabaseError& e) {
            EXPECT_NE(std::string::npos, e.Message().find(c.Message)) << e.Message();
        }
    }
    TDataPacket odd;
    // A type for which the packet format has no pair of names.
    odd.AddField("A", Db::ftADT);
    EXPECT_THROW(WriteDataPacketXml(odd), Db::EDatabaseError);
    // AddField accepts both names; the writer refuses them because they differ only in case, which
    // the reader would report as one name used twice.
    TDataPacket twice;
    twice.AddField("A", Db::ftInteger);
    twice.AddField("a", Db::ftInteger);
    EXPECT_THROW(WriteDataPacketXml(twice), Db::EDatabaseError);
    TDataPacket badSub;
    badSub.AddField("A", Db::ftBlob).SubType = "Text";  // would read back as a memo
    EXPECT_THROW(WriteDataPacketXml(badSub), Db::EDatabaseError);
}

TEST(DataPacketModel, RowsAndFields) {
    TDataPacket p;
    p.AddField("A", Db::ftInteger);
    p.AddField("B", Db::ftString, 5);
    EXPECT_EQ(1, p.IndexOfField("b"));
    EXPECT_EQ(-1, p.IndexOfField("C"));
    // Returns the index of the new row, whose values all start as null.
    int r = p.AppendRow();
    EXPECT_TRUE(p.Value(r, 0).IsNull());
    // Value gives access to the stored value itself, so the assignment is seen through Row as
    // well.
    p.Value(r, 1) = "x";
    EXPECT_EQ("x", p.Row(0)[1].AsString());
    // Each row holds one value per field, so the fields are fixed as long as there are rows; once
    // ClearRows has run, a field can be added again.
    EXPECT_THROW(p.AddField("C", Db::ftInteger), Db::EDatabaseError);
    EXPECT_THROW(p.AppendRow({1}), Db::EDatabaseError);
    // The only row is row 0. An index out of range raises the list error, not the database error.
    EXPECT_THROW(p.Value(1, 0), Rtl::EListError);
    p.ClearRows();
    EXPECT_EQ(0, p.RowCount());
    p.AddField("C", Db::ftInteger);
    // The two first fields and the one just added: the refused AddField above left nothing behind.
    EXPECT_EQ(3, p.FieldCount());
}

TEST(DataPacketFile, SaveAndLoad) {
    Testing::TempDir dir;
    std::string file = dir.File("report.xml");
    TDataPacket p;
    p.AddField("OBJECT", Db::ftString, 30);
    p.AddField("ERROR", Db::ftMemo);
    for (int i = 0; i < 100; ++i) p.AppendRow({"T" + std::to_string(i), "line\r\nline"});
    SaveDataPacketToFile(p, file);
    ExpectSamePacket(p, LoadDataPacketFromFile(file));
    // Looks at the raw file, because a comparison of packets would not show how the line breaks
    // were stored.
    EXPECT_NE(std::string::npos, Testing::ReadWholeFile(file).find("ERROR=\"line&#013;&#010;line\""));

    // Overwriting leaves just the file: no temporary beside it.
    p.ClearRows();
    // The new content is much shorter than the 100 rows it replaces, so anything left of the old
    // file would spoil the load that follows.
    SaveDataPacketToFile(p, file);
    EXPECT_EQ(0, LoadDataPacketFromFile(file).RowCount());
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(1, entries);

    // Streams.
    std::stringstream ss;
    // The packet has no rows by now, so the streams carry just the field definitions and an empty
    // set of rows.
    WriteDataPacketXml(p, ss);
    ExpectSamePacket(p, ReadDataPacketXml(ss));
}

TEST(DataPacketFile, ErrorsNameTheFile) {
    Testing::TempDir dir;
    struct Case {
        std::string File;
        const char* Content;  // nullptr: do not create
        const char* Message;
    };
    // The last case is the folder itself, which exists but cannot be read as a file. The cases
    // that reach the parser show that the file's name takes the place of the usual beginning of
    // the message, with the same reason after it.
    const Case cases[] = {
        {dir.File("missing.xml"), nullptr, "Cannot open data packet file \""},
        {dir.File("text.xml"), "just text", "\" is not a valid data packet: it is not XML"},
        {dir.File("other.xml"), "<?xml version=\"1.0\"?><config/>", "its root element is <config>"},
        {dir.Path(), nullptr, "it is a folder"},
    };
    for (const Case& c : cases) {
        if (c.Content) Testing::WriteWholeFile(c.File, c.Content);
        try {
            LoadDataPacketFromFile(c.File);
            ADD_FAILURE() << c.File;
        } catch (const Db::EDatabaseError& e) {
            EXPECT_NE(std::string::npos, e.Message().find(c.File)) << e.Message();
            EXPECT_NE(std::string::npos, e.Message().find(c.Message)) << e.Message();
        }
    }
    TDataPacket p;
    p.AddField("A", Db::ftInteger);
    // The folders on this path do not exist. Saving does not create them but fails with the full
    // target path in the message.
    std::string target = dir.File("no/such/folder/x.xml");
    try {
        SaveDataPacketToFile(p, target);
        ADD_FAILURE();
    } catch (const Db::EDatabaseError& e) {
        EXPECT_NE(std::string::npos, e.Message().find(target)) << e.Message();
    }
}
