/*
 * Runs one SQL statement at a time over the client's message buffers. Prepare describes parameters
 * and columns as slots, Bind keeps values, and Execute lays them out in an input message. A
 * statement with a cursor then delivers its rows through Fetch into one output buffer that each
 * fetch overwrites; any other statement runs at once and leaves at most one row, already decoded.
 * Outside an explicit transaction the statement starts its own, which ends with the execution or,
 * for a cursor, in Close. Client exceptions leave through the connection's Raise.
 */
#include <cstring>
#include <map>
#include <vector>

#include "FbDriver.h"
#include "dbx/drivers/DriverUtil.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx::Firebird {

using ::Firebird::FbException;
using ::Firebird::IMessageMetadata;
using ::Firebird::ITransaction;
using Rtl::Variant;

namespace {

// The names come back untrimmed; MarkIdentityColumns removes their padding itself.
const char* const IdentityColumnsSql =
    "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
    "WHERE TRIM(RDB$RELATION_NAME) = CAST(? AS VARCHAR(252) CHARACTER SET UTF8) "
    "AND RDB$IDENTITY_TYPE IS NOT NULL";

// Text in this character set is handled as raw bytes throughout, both when read and when bound.
constexpr unsigned CharSetOctets = 1;
// Lengths in this character set are in bytes, at four per character, so dividing by 4 gives the
// declared number of characters.
constexpr unsigned CharSetUtf8 = 4;
// ISC_DATE counts days from 1858-11-17, TDateTime from 1899-12-30.
constexpr std::int64_t IscDateDelta = 15018;
// Also the size of ReadBlob's stack buffer. Segment lengths are 16-bit in Firebird, so a larger
// value must still fit below 64 KB.
constexpr unsigned BlobSegment = 32768;

// The lowest bit of an SQL type code marks the item as nullable. Clearing it lets the switches
// below compare with the plain SQL_ constants; BuildInput sets it again for what it sends.
unsigned BaseType(unsigned type) { return type & ~1u; }

// A blob's whole value, read into a buffer sized once from the blob's length.
template <typename T, typename TStatus>
T ReadBlob(::Firebird::IBlob& Blob, TStatus& St) {
    const unsigned char items[] = {isc_info_blob_total_length};
    unsigned char info[16] = {};
    Blob.getInfo(&St, sizeof items, items, sizeof info, info);
    T data;
    // The length just saves regrowing the buffer. If the answer holds another item, nothing is
    // reserved and the loop below still reads the whole value.
    if (info[0] == isc_info_blob_total_length) {
        // Item, two bytes of length, then the value, least significant byte first.
        const unsigned size = std::min<unsigned>(info[1] | (info[2] << 8), sizeof info - 3);
        std::uint64_t length = 0;
        // Goes from the last byte to the first: the bytes 0x10 0x27 give 0x27, then 0x2710, a
        // length of 10000.
        for (unsigned k = size; k-- > 0;) length = length << 8 | info[3 + k];
        data.reserve(length);
    }
    char buffer[BlobSegment];
    for (;;) {
        unsigned got = 0;
        const int rc = Blob.getSegment(&St, sizeof buffer, buffer, &got);
        // RESULT_SEGMENT means the buffer took just part of a segment; those bytes count like any
        // others and the next call brings the rest. Any other result but RESULT_OK ends the blob.
        if (rc != ::Firebird::IStatus::RESULT_OK && rc != ::Firebird::IStatus::RESULT_SEGMENT) break;
        data.insert(data.end(), buffer, buffer + got);
    }
    return data;
}

// Copies instead of casting the pointer, since a position inside a byte buffer need not be aligned
// for T.
template <typename T>
T Read(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The counterpart of Read, copying for the same reason.
template <typename T>
void Write(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// The first Count characters of a UTF-8 text: CHAR columns arrive padded to
// four bytes per character.
std::string Utf8Prefix(const char* data, std::size_t size, std::size_t count) {
    // A CHAR(2) holding "é" arrives as 8 bytes: two for the letter and six blanks. Counting two
    // characters stops at byte 3, so the result is the letter and one blank, the declared width.
    std::size_t pos = 0;
    for (std::size_t n = 0; pos < size && n < count; ++n) {
        // Steps over the lead byte, then over the continuation bytes (10xxxxxx) that belong to the
        // same character.
        ++pos;
        while (pos < size && (static_cast<unsigned char>(data[pos]) & 0xC0) == 0x80) ++pos;
    }
    return std::string(data, pos);
}

// Fractions are ten-thousandths of a second, so 12:34:56.7890 is 452967890 and becomes 45296789
// milliseconds. The integer division drops the digit below a millisecond.
Rtl::TDateTime IscDateTime(std::int64_t days, std::int64_t fractions) {
    return Rtl::MSecsSince1899ToDateTime((days - IscDateDelta) * Rtl::MSecsPerDay + fractions / 10);
}

Variant DateTimeFromIsc(std::int64_t days, std::int64_t fractions) { return Variant(IscDateTime(days, fractions)); }

// The reverse of the day shift in IscDateTime: 1899-12-30, day 0 of a TDateTime, becomes 15018.
ISC_DATE IscDate(const DriverUtil::TDateTimeParts& p) {
    return static_cast<ISC_DATE>(Rtl::DaysSince1899(p.Year, p.Month, p.Day) + IscDateDelta);
}

// 01:02:03.004 is 3723 seconds and 4 milliseconds, hence 37230000 + 40 = 37230040.
ISC_TIME IscTime(const DriverUtil::TDateTimeParts& p) {
    return static_cast<ISC_TIME>(((p.Hour * 60 + p.Minute) * 60 + p.Second) * 10000 + p.MSec * 10);
}

}  // namespace

// Close may raise, and an exception must not leave a destructor. Whatever happens there, Release
// still lets go of the interfaces.
TFbStatement::~TFbStatement() {
    try {
        Close();
    } catch (...) {
    }
    Release();
}

// Goes from the dependent to what it depends on: the cursor before its transaction, and the
// statement last. Nothing is committed here, so callers that want an orderly end call Close first,
// as Prepare and the destructor do.
void TFbStatement::Release() {
    FCursor.Reset();
    FAutoTransaction.Reset();
    FServerIn.Reset();
    FIn.Reset();
    FOut.Reset();
    FStatement.Reset();
}

// Does nothing when the statement runs inside the connection's explicit transaction, which leaves
// that one to Commit and Rollback of the connection.
void TFbStatement::EndAutoTransaction(bool Commit) {
    if (!FAutoTransaction) return;
    // Moving the owner out first leaves the member empty even if the commit throws, so a later
    // Close does not try to end the same transaction again.
    auto tra = std::move(FAutoTransaction);  // ended either way
    try {
        if (Commit)
            tra->commit(&FConnection.St());
        else
            tra->rollback(&FConnection.St());
        // A successful commit or rollback has released the interface already; without Forget the
        // owner would release it a second time. After a failure this line is skipped and the owner
        // does release it.
        tra.Forget();
    } catch (const FbException& e) {
        FConnection.Raise(e);
    }
}

// Ends whatever the previous statement left open, then prepares and describes the new one. Bound
// values are dropped, so Bind comes after this call.
void TFbStatement::Prepare(const std::string& Sql) {
    Close();
    Release();
    FParams.clear();
    FColumns.clear();
    // The shapes are cached by column index, which means nothing for the next statement's columns.
    FArrayShapes.clear();
    auto& st = FConnection.St();
    ITransaction* tra = FConnection.Transaction();
    TFbRef<ITransaction> own;
    if (!tra) own = FConnection.StartAutoTransaction();
    try {
        // The length of 0 makes the client take the text up to its terminating null, and 3 is the
        // SQL dialect. Prefetching brings the metadata along with the prepare, sparing the calls
        // below further trips to the server.
        FStatement.Reset(FConnection.Attachment()->prepare(&st, tra ? tra : own.Get(), 0, Sql.c_str(), 3,
                                                           ::Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        // The transaction was needed for the prepare alone. The statement outlives it, and Execute
        // starts another when there is no explicit one.
        if (own) {
            own->commit(&st);
            own.Forget();
        }
        FType = FStatement->getType(&st);
        // An INSERT ... RETURNING reports itself as a procedure call.
        const auto first = Sql.find_first_not_of(" \t\r\n(");
        // The text test looks past leading white space and opening parentheses. Execute uses the
        // flag to decide whether the result's first value is a generated key.
        FInsert = FType == isc_info_sql_stmt_insert ||
                  (first != std::string::npos && Rtl::SameText(Sql.substr(first, 6), "INSERT"));
        FServerIn.Reset(FStatement->getInputMetadata(&st));
        FOut.Reset(FStatement->getOutputMetadata(&st));

        // Where item i of a message sits, as its metadata describes it.
        auto slotOf = [&](IMessageMetadata* Meta, unsigned i) {
            TSlot s;
            s.Type = BaseType(Meta->getType(&st, i));
            s.Length = Meta->getLength(&st, i);
            s.Scale = Meta->getScale(&st, i);
            s.SubType = Meta->getSubType(&st, i);
            s.CharSet = Meta->getCharSet(&st, i);
            s.Offset = Meta->getOffset(&st, i);
            s.NullOffset = Meta->getNullOffset(&st, i);
            return s;
        };

        const unsigned inCount = FServerIn->getCount(&st);
        FParams.resize(inCount);
        FServerSlots.resize(inCount);
        // BuildInput consults these slots where the bound value does not settle the type: for
        // nulls, booleans, blobs and dates bound without a type.
        for (unsigned i = 0; i < inCount; ++i) FServerSlots[i] = slotOf(FServerIn, i);

        const unsigned outCount = FOut->getCount(&st);
        // One message long and reused for every row, so text cells made by DecodeCell point into
        // it.
        FOutBuffer.assign(FOut->getMessageLength(&st), 0);
        FOutSlots.resize(outCount);
        FColumns.resize(outCount);
        for (unsigned i = 0; i < outCount; ++i) {
            const TSlot& s = FOutSlots[i] = slotOf(FOut, i);
            auto& c = FColumns[i];
            c.Name = FOut->getAlias(&st, i);
            // A column without an alias falls back to the name of the field it reads.
            if (c.Name.empty()) c.Name = FOut->getField(&st, i);
            c.Required = !FOut->isNullable(&st, i);
            const bool octets = s.CharSet == CharSetOctets;
            // A VARCHAR(20) in UTF8 has a length of 80 bytes and so a size of 20; other character
            // sets are taken at one byte per character.
            const unsigned perChar = s.CharSet == CharSetUtf8 ? 4 : 1;
            switch (s.Type) {
                case SQL_TEXT:
                    c.Type = octets ? TColumnType::Bytes : TColumnType::FixedString;
                    c.Size = static_cast<int>(s.Length / perChar);
                    break;
                case SQL_VARYING:
                    c.Type = octets ? TColumnType::Bytes : TColumnType::String;
                    c.Size = static_cast<int>(s.Length / perChar);
                    break;
                case SQL_SHORT:
                case SQL_LONG:
                case SQL_INT64:
                    if (s.Scale < 0) {
                        c.Type = TColumnType::Bcd;
                        // The precision follows from the storage type and not from the
                        // declaration: a NUMERIC(5,2) is kept in 32 bits and reports precision 9
                        // with scale 2.
                        c.Precision = s.Type == SQL_SHORT ? 4 : s.Type == SQL_LONG ? 9 : 18;
                        c.Scale = -s.Scale;
                    } else {
                        c.Type = s.Type == SQL_SHORT  ? TColumnType::Int16
                                 : s.Type == SQL_LONG ? TColumnType::Int32
                                                      : TColumnType::Int64;
                    }
                    break;
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_D_FLOAT: c.Type = TColumnType::Double; break;
                case SQL_TIMESTAMP: c.Type = TColumnType::TimeStamp; break;
                case SQL_TYPE_DATE: c.Type = TColumnType::Date; break;
                case SQL_TYPE_TIME: c.Type = TColumnType::Time; break;
                case SQL_BOOLEAN: c.Type = TColumnType::Boolean; break;
                // Sub type 1 is text; the other sub types are handed out as bytes.
                case SQL_BLOB: c.Type = s.SubType == 1 ? TColumnType::Memo : TColumnType::Blob; break;
                case SQL_ARRAY: c.Type = TColumnType::Array; break;
                // A type not listed does not stop the prepare; the error comes from Decode, when a
                // value of the column is asked for.
                default: c.Type = TColumnType::Unknown; break;
            }
        }
    } catch (const FbException& e) {
        // The cleanup has to come before Raise, which does not return.
        own.Reset();
        Release();
        FConnection.Raise(e);
    }
    MarkIdentityColumns();
}

// Integer columns read from a table's identity column (the server fills it
// when an insert leaves it out). A column filled by a trigger cannot be told
// from an ordinary one and stays ordinary.
void TFbStatement::MarkIdentityColumns() {
    auto& st = FConnection.St();
    std::vector<std::pair<std::string, std::string>> origins(FColumns.size());
    bool any = false;
    try {
        for (std::size_t i = 0; i < FColumns.size(); ++i) {
            const TColumnType type = FColumns[i].Type;
            if (type != TColumnType::Int16 && type != TColumnType::Int32 && type != TColumnType::Int64) continue;
            const char* r = FOut->getRelation(&st, static_cast<unsigned>(i));
            const char* f = FOut->getField(&st, static_cast<unsigned>(i));
            // A computed column has no relation or field behind it and keeps an empty origin,
            // which the loop below skips.
            if (!r || !f || !*r || !*f) continue;
            origins[i] = {r, f};
            any = true;
        }
    } catch (const FbException& e) {
        FConnection.Raise(e);
    }
    // Also what ends the recursion: the catalog query below is itself a statement of this driver,
    // but its single column is text, so it stops here without a query of its own.
    if (!any) return;
    // Several integer columns of one table cost a single catalog query. A table without identity
    // columns is remembered too, as an empty list.
    std::map<std::string, std::vector<std::string>> identities;  // per relation
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        const auto& [relation, field] = origins[i];
        if (relation.empty()) continue;
        auto found = identities.find(relation);
        if (found == identities.end()) {
            std::vector<std::string> names;
            auto rows = DriverUtil::ExecuteWith(FConnection, IdentityColumnsSql, {Variant(relation)});
            while (rows->Fetch()) names.push_back(Rtl::TrimRight(rows->Value(0).AsString()));
            found = identities.emplace(relation, std::move(names)).first;
        }
        // The comparison uses the field's own name and not the alias, so a renamed identity column
        // is still found.
        for (const std::string& name : found->second)
            if (name == field) FColumns[i].AutoIncrement = true;
    }
}

// Just stores the value; conversion and its errors wait for Execute. Values stay bound from one
// execution to the next until they are replaced or Prepare clears them.
void TFbStatement::Bind(int Index, const Variant& Value, TColumnType Type) {
    if (Index < 0 || Index >= ParamCount()) throw EDriverError(FConnection.DriverName() + ": parameter index out of range");
    FParams[static_cast<std::size_t>(Index)] = TParam{Value, Type};
}

// The server describes each parameter; the message sent declares each value
// as what it is (a 64-bit integer, an exact scaled integer, UTF-8 text, ...)
// and the server converts it to the column's type. The layout is rebuilt only
// when the kinds of the bound values change.
void TFbStatement::BuildInput(ITransaction* Tra) {
    auto& st = FConnection.St();
    std::vector<TSlot> slots(FParams.size());
    std::vector<std::size_t> sizes(FParams.size(), 0);
    for (std::size_t i = 0; i < FParams.size(); ++i) {
        const TSlot& server = FServerSlots[i];
        const Variant& v = FParams[i].Value;
        const TColumnType hint = FParams[i].Type;
        TSlot& s = slots[i];
        switch (v.Type()) {
            case Rtl::TVarType::Empty:
            case Rtl::TVarType::Null:
                // A null says nothing about its type, so the server's own description is used.
                s = server;
                s.Offset = s.NullOffset = 0;
                break;
            case Rtl::TVarType::Boolean:
            case Rtl::TVarType::Integer:
            case Rtl::TVarType::Int64:
                // Integers and booleans share this case: for a boolean parameter both travel as
                // SQL_BOOLEAN, for any other as a 64-bit integer.
                if (server.Type == SQL_BOOLEAN)
                    s = {SQL_BOOLEAN, 1, 0, 0, 0, 0, 0};
                else
                    s = {SQL_INT64, 8, 0, 0, 0, 0, 0};
                break;
            case Rtl::TVarType::Double:
                s = {SQL_DOUBLE, 8, 0, 0, 0, 0, 0};
                break;
            case Rtl::TVarType::Currency:
                // Currency is held in ten-thousandths, so 12.34 travels as 123400 with scale -4
                // and stays exact.
                s = {SQL_INT64, 8, 0, 0, 0, -4, 0};
                break;
            case Rtl::TVarType::Bcd: {
                const Rtl::TBcd bcd = v.AsBcd();
                std::int64_t unscaled = 0;
                // A decimal of up to 18 places goes as a scaled integer if it fits 64 bits: 12.345
                // becomes 12345 with scale -3. Otherwise it is sent as text, which the server
                // converts.
                if (bcd.Scale() <= 18 && bcd.ToScaled(bcd.Scale(), unscaled)) {
                    s = {SQL_INT64, 8, 0, 0, 0, -bcd.Scale(), 0};
                } else {
                    sizes[i] = bcd.ToString().size();
                    s = {SQL_VARYING, static_cast<unsigned>(sizes[i]), CharSetUtf8, 0, 0, 0, 0};
                }
                break;
            }
            case Rtl::TVarType::Date: {
                // The type given to Bind decides; the server's type is asked just when the caller
                // gave Unknown. If neither says date or time, the full time stamp is sent.
                const bool date = hint == TColumnType::Date || (hint == TColumnType::Unknown && server.Type == SQL_TYPE_DATE);
                const bool time = hint == TColumnType::Time || (hint == TColumnType::Unknown && server.Type == SQL_TYPE_TIME);
                if (date)
                    s = {SQL_TYPE_DATE, 4, 0, 0, 0, 0, 0};
                else if (time)
                    s = {SQL_TYPE_TIME, 4, 0, 0, 0, 0, 0};
                else
                    s = {SQL_TIMESTAMP, 8, 0, 0, 0, 0, 0};
                break;
            }
            default: {  // text and bytes
                const bool bytes = v.Type() == Rtl::TVarType::Bytes;
                std::string_view content;
                sizes[i] = v.ContentView(content) ? content.size() : v.AsString().size();
                // For a blob the message carries the 8-byte id, and WriteParam creates the blob
                // itself. Other text is declared with its own length in bytes, at least 1, so an
                // empty text still gets a valid type.
                if (server.Type == SQL_BLOB)
                    s = {SQL_BLOB, 8, 0, 0, 0, 0, server.SubType};
                else
                    s = {SQL_VARYING, static_cast<unsigned>(std::max<std::size_t>(sizes[i], 1)),
                         bytes ? CharSetOctets : CharSetUtf8, 0, 0, 0, 0};
                break;
            }
        }
    }
    try {
        if (!FIn || slots != FInSlots) {
            FIn.Reset();
            // Starting from the server's metadata gives the builder the right number of items; the
            // loop then overwrites their descriptions.
            TFbRef<::Firebird::IMetadataBuilder> builder(FServerIn->getBuilder(&st));
            for (unsigned i = 0; i < slots.size(); ++i) {
                // The added bit declares each item nullable, whatever the server said, so that the
                // null indicator may be set.
                builder->setType(&st, i, slots[i].Type | 1u);
                builder->setSubType(&st, i, slots[i].SubType);
                builder->setLength(&st, i, slots[i].Length);
                builder->setCharSet(&st, i, slots[i].CharSet);
                builder->setScale(&st, i, slots[i].Scale);
            }
            FIn.Reset(builder->getMetadata(&st));
            FInSlots = slots;
            // The client decides where each item goes, so the offsets are known only once the
            // metadata has been built.
            for (unsigned i = 0; i < slots.size(); ++i) {
                FInSlots[i].Offset = FIn->getOffset(&st, i);
                FInSlots[i].NullOffset = FIn->getNullOffset(&st, i);
            }
            FInBuffer.assign(FIn->getMessageLength(&st), 0);
        }
        for (std::size_t i = 0; i < FParams.size(); ++i) WriteParam(i, Tra);
    } catch (const FbException& e) {
        FConnection.Raise(e);
    }
}

void TFbStatement::WriteParam(std::size_t Index, ITransaction* Tra) {
    const TSlot& s = FInSlots[Index];
    const Variant& v = FParams[Index].Value;
    unsigned char* p = FInBuffer.data() + s.Offset;
    const bool null = v.IsNull() || v.IsEmpty();
    // The indicator is -1 for null and 0 for a value. For a null the value's bytes are left as
    // they are, since the server does not look at them.
    Write<short>(FInBuffer.data() + s.NullOffset, null ? -1 : 0);
    if (null) return;
    switch (s.Type) {
        case SQL_BOOLEAN: Write<FB_BOOLEAN>(p, v.AsBoolean() ? FB_TRUE : FB_FALSE); break;
        case SQL_INT64:
            if (v.Type() == Rtl::TVarType::Bcd) {
                std::int64_t unscaled = 0;
                // The result needs no check: BuildInput chose this slot after the same conversion
                // had succeeded at the same scale.
                v.AsBcd().ToScaled(-s.Scale, unscaled);
                Write<std::int64_t>(p, unscaled);
            } else if (v.Type() == Rtl::TVarType::Currency) {
                Write<std::int64_t>(p, v.AsCurrency().Scaled);
            } else {
                Write<std::int64_t>(p, v.AsInt64());
            }
            break;
        case SQL_DOUBLE: Write<double>(p, v.AsDouble()); break;
        // The time of day is dropped here, as the date is in the next case.
        case SQL_TYPE_DATE: Write<ISC_DATE>(p, IscDate(Rtl::DateTimeToParts(v.AsDateTime()))); break;
        case SQL_TYPE_TIME: Write<ISC_TIME>(p, IscTime(Rtl::DateTimeToParts(v.AsDateTime()))); break;
        case SQL_TIMESTAMP: {
            const auto parts = Rtl::DateTimeToParts(v.AsDateTime());
            Write<ISC_TIMESTAMP>(p, ISC_TIMESTAMP{IscDate(parts), IscTime(parts)});
            break;
        }
        case SQL_VARYING: {
            const std::string text = v.Type() == Rtl::TVarType::Bcd ? v.AsBcd().ToString() : v.AsString();
            // A varying item is a 16-bit length followed by the bytes, without a terminating null:
            // "abc" is the number 3 and three characters.
            Write<ISC_USHORT>(p, static_cast<ISC_USHORT>(text.size()));
            std::memcpy(p + sizeof(ISC_USHORT), text.data(), text.size());
            break;
        }
        case SQL_BLOB: {
            // Text or bytes in place, as raw characters.
            std::string_view data;
            std::string converted;
            if (!v.ContentView(data)) data = converted = v.AsString();
            ISC_QUAD id{};
            auto& st = FConnection.St();
            // The blob must be created in the transaction the statement runs in, which is why Tra
            // is passed down from Execute.
            TFbRef<::Firebird::IBlob> blob(FConnection.Attachment()->createBlob(&st, Tra, &id, 0, nullptr));
            // 70000 bytes go as segments of 32768, 32768 and 4464. An empty value writes none,
            // which leaves an empty blob and not a null.
            for (std::size_t pos = 0; pos < data.size(); pos += BlobSegment) {
                const auto n = static_cast<unsigned>(std::min<std::size_t>(BlobSegment, data.size() - pos));
                blob->putSegment(&st, n, data.data() + pos);
            }
            // The blob is complete once closed, so its id goes into the message after that. A
            // successful close also releases the interface, hence the Forget.
            blob->close(&st);
            blob.Forget();
            Write<ISC_QUAD>(p, id);
            break;
        }
        default: break;
    }
}

void TFbStatement::Execute() {
    if (!FStatement) throw EDriverError(FConnection.DriverName() + DriverUtil::SStatementNotPrepared);
    // Ends the cursor, and with it the own transaction, of an earlier execution. The prepared
    // statement and the bound values remain, so it can be executed repeatedly.
    Close();
    auto& st = FConnection.St();
    ITransaction* tra = FConnection.Transaction();
    if (!tra) {
        FAutoTransaction = FConnection.StartAutoTransaction();
        tra = FAutoTransaction;
    }
    try {
        BuildInput(tra);
        // Without a cursor the statement yields at most one row, which execute writes straight
        // into the output buffer.
        const bool cursor = FStatement->getFlags(&st) & ::Firebird::IStatement::FLAG_HAS_CURSOR;
        if (cursor) {
            // The rows are still to come, so an own transaction stays open past this return until
            // Close, called by Fetch at the end or by the user, commits it.
            FCursor.Reset(FStatement->openCursor(&st, tra, FIn, FInBuffer.data(), FOut, 0));
            FRowsAffected = 0;
            return;  // an own transaction ends with the cursor
        }
        const bool returns = !FColumns.empty();
        FStatement->execute(&st, tra, FIn, FInBuffer.data(), returns ? FOut.Get() : nullptr,
                            returns ? FOutBuffer.data() : nullptr);
        FRowsAffected = static_cast<std::int64_t>(FStatement->getAffectedRecords(&st));
        if (returns) {
            // Read the returned row now: its blobs need the transaction,
            // which an own transaction ends right here.
            FSingletonRow.clear();
            // Decoding copies the values out, blobs included, so the row stays readable after the
            // commit below.
            for (std::size_t i = 0; i < FColumns.size(); ++i) FSingletonRow.push_back(Decode(i, tra));
            FSingletonReady = true;
        }
        if (FInsert) RememberKey();
    } catch (const FbException& e) {
        try {
            // A failing rollback is swallowed so that the caller sees the error that caused it.
            EndAutoTransaction(false);
        } catch (...) {
        }
        FConnection.Raise(e);
    } catch (...) {
        try {
            EndAutoTransaction(false);
        } catch (...) {
        }
        throw;
    }
    // Reached by statements without a cursor alone. A failing commit raises from here, after the
    // row was decoded.
    EndAutoTransaction(true);
}

// An insert's key is what its RETURNING clause gave back; an insert without
// one leaves no key rather than an earlier insert's.
void TFbStatement::RememberKey() {
    // Just the first returned column counts, and just as an unscaled integer: a text, a null or a
    // NUMERIC with decimals gives 0.
    const bool returned = !FColumns.empty() && !FSingletonRow.empty() &&
                          (FSingletonRow.front().Type() == Rtl::TVarType::Integer ||
                           FSingletonRow.front().Type() == Rtl::TVarType::Int64);
    FConnection.SetLastKey(returned ? FSingletonRow.front().AsInt64() : 0);
}

bool TFbStatement::Fetch() {
    FOnSingleton = FOnCursorRow = FRowDecoded = false;
    // The row is handed out once. The next call finds neither the flag nor a cursor and returns
    // false.
    if (FSingletonReady) {
        FSingletonReady = false;
        FOnSingleton = true;
        DecodeRow();
        return true;
    }
    if (!FCursor) return false;
    try {
        // Overwrites the output buffer, so text cells taken from the previous row are no longer
        // valid.
        if (FCursor->fetchNext(&FConnection.St(), FOutBuffer.data()) == ::Firebird::IStatus::RESULT_OK) {
            FOnCursorRow = true;
            DecodeRow();
            return true;
        }
    } catch (const FbException& e) {
        FConnection.Raise(e);
    }
    // Running off the end commits an own transaction. It stands outside the try because Close
    // turns client exceptions into driver errors itself.
    Close();
    return false;
}

Variant TFbStatement::Value(int Index) const {
    Column(Index);
    if (FOnSingleton) return FSingletonRow[static_cast<std::size_t>(Index)];
    if (!FOnCursorRow) throw EDriverError(FConnection.DriverName() + DriverUtil::SNoCurrentRow);
    try {
        // Decodes afresh on each call, so a blob or array is read from the server each time. The
        // transaction has to be the one the cursor was opened in: the own one if there is one,
        // else the connection's.
        return Decode(static_cast<std::size_t>(Index),
                      FAutoTransaction ? FAutoTransaction : FConnection.Transaction());
    } catch (const FbException& e) {
        FConnection.Raise(e);
    }
}

// The row as cells: the singleton row's variants as they are; of a cursor
// row the kinds that need no conversion of text or a blob read (integers
// without scale, floats, time stamps and text), the rest Absent for Value.
void TFbStatement::DecodeRow() {
    const std::size_t n = FColumns.size();
    FRow.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        TCellRef& cell = FRow[i];
        if (FOnSingleton) {
            // Points at the stored value without copying; it holds until the next execution clears
            // the singleton row.
            cell.Var = &FSingletonRow[i];
            cell.Kind = cell.Var->IsNull() ? TCellRef::Null : TCellRef::Other;
        } else {
            DecodeCell(i, cell);
        }
    }
    FRowDecoded = true;
}

void TFbStatement::DecodeCell(std::size_t Index, TCellRef& Ref) const {
    const TSlot& s = FOutSlots[Index];
    const unsigned char* p = FOutBuffer.data() + s.Offset;
    // Absent is the starting point, so each path below that returns without setting a kind sends
    // the reader to Value.
    Ref.Kind = TCellRef::Absent;
    if (Read<short>(FOutBuffer.data() + s.NullOffset) != 0) {
        Ref.Kind = TCellRef::Null;
        return;
    }
    auto integer = [&](TCellRef::TKind Kind, std::int64_t V) {
        // A scaled integer stays Absent: its raw number, say 12345 for 123.45, must not pass for
        // the value.
        if (s.Scale < 0) return;
        Ref.Kind = Kind;
        Ref.Int = V;
    };
    switch (s.Type) {
        case SQL_SHORT: return integer(TCellRef::Int32, Read<std::int16_t>(p));
        case SQL_LONG: return integer(TCellRef::Int32, Read<std::int32_t>(p));
        case SQL_INT64: return integer(TCellRef::Int64, Read<std::int64_t>(p));
        case SQL_FLOAT: Ref.Kind = TCellRef::Double; Ref.Float = Read<float>(p); return;
        case SQL_DOUBLE:
        case SQL_D_FLOAT: Ref.Kind = TCellRef::Double; Ref.Float = Read<double>(p); return;
        case SQL_TIMESTAMP: {
            const auto ts = Read<ISC_TIMESTAMP>(p);
            Ref.Kind = TCellRef::DateTime;
            Ref.Float = IscDateTime(ts.timestamp_date, ts.timestamp_time).Value;
            return;
        }
        case SQL_VARYING:
            if (s.CharSet == CharSetOctets) return;
            Ref.Kind = TCellRef::Text;
            // The view refers to the output buffer and copies nothing, so it lasts only as long as
            // the row.
            Ref.Str = std::string_view(reinterpret_cast<const char*>(p + sizeof(ISC_USHORT)), Read<ISC_USHORT>(p));
            return;
        default: return;
    }
}

Variant TFbStatement::Decode(std::size_t Index, ITransaction* Tra) const {
    const TSlot& s = FOutSlots[Index];
    const unsigned char* p = FOutBuffer.data() + s.Offset;
    if (Read<short>(FOutBuffer.data() + s.NullOffset) != 0) return Variant::Null();
    auto scaled = [&](std::int64_t v) -> Variant {
        // A stored 12345 with scale -2 becomes the decimal 123.45. Unscaled values keep their
        // width: 16 and 32 bits become a 32-bit integer, 64 bits stay.
        if (s.Scale < 0) return Variant(Rtl::TBcd::FromScaled(v, -s.Scale));
        return s.Type == SQL_INT64 ? Variant(v) : Variant(static_cast<std::int32_t>(v));
    };
    switch (s.Type) {
        case SQL_TEXT: {
            const auto* text = reinterpret_cast<const char*>(p);
            if (s.CharSet == CharSetOctets) return Variant(Rtl::TBytes(p, p + s.Length));
            // A CHAR(3) in UTF8 has a length of 12, so the first three characters are kept and the
            // padding beyond them is cut off.
            if (s.CharSet == CharSetUtf8) return Variant(Utf8Prefix(text, s.Length, s.Length / 4));
            return Variant(std::string(text, s.Length));
        }
        case SQL_VARYING: {
            const auto n = Read<ISC_USHORT>(p);
            const unsigned char* data = p + sizeof(ISC_USHORT);
            if (s.CharSet == CharSetOctets) return Variant(Rtl::TBytes(data, data + n));
            return Variant(std::string(reinterpret_cast<const char*>(data), n));
        }
        case SQL_SHORT: return scaled(Read<std::int16_t>(p));
        case SQL_LONG: return scaled(Read<std::int32_t>(p));
        case SQL_INT64: return scaled(Read<std::int64_t>(p));
        case SQL_FLOAT: return Variant(static_cast<double>(Read<float>(p)));
        case SQL_DOUBLE:
        case SQL_D_FLOAT: return Variant(Read<double>(p));
        case SQL_BOOLEAN: return Variant(Read<FB_BOOLEAN>(p) != FB_FALSE);
        case SQL_TYPE_DATE: return DateTimeFromIsc(Read<ISC_DATE>(p), 0);
        // Passing the delta as the day makes the date part 0, so the result holds the time of day
        // alone.
        case SQL_TYPE_TIME: return DateTimeFromIsc(IscDateDelta, Read<ISC_TIME>(p));
        case SQL_TIMESTAMP: {
            const auto ts = Read<ISC_TIMESTAMP>(p);
            return DateTimeFromIsc(ts.timestamp_date, ts.timestamp_time);
        }
        case SQL_BLOB: {
            ISC_QUAD id = Read<ISC_QUAD>(p);
            auto& st = FConnection.St();
            // The message holds just the blob's id; the content is fetched here, within the
            // transaction that read the row.
            TFbRef<::Firebird::IBlob> blob(FConnection.Attachment()->openBlob(&st, Tra, &id, 0, nullptr));
            Variant value = s.SubType == 1 ? Variant(ReadBlob<std::string>(*blob, st))
                                           : Variant(ReadBlob<Rtl::TBytes>(*blob, st));
            blob->close(&st);
            blob.Forget();
            return value;
        }
        case SQL_ARRAY: return ReadArray(Index, Tra);
        default: throw EDriverError(FConnection.DriverName() + ": unsupported column type");
    }
}

// Ends the execution but not the statement, which stays prepared. With neither a cursor nor an own
// transaction it just resets the row flags, so calling it twice does no harm.
void TFbStatement::Close() {
    FSingletonReady = FOnSingleton = FOnCursorRow = FRowDecoded = false;
    if (FCursor) {
        auto cursor = std::move(FCursor);  // gone either way
        try {
            cursor->close(&FConnection.St());
            cursor.Forget();
        } catch (const FbException& e) {
            // The cursor goes before the rollback of the transaction it lives in. An error in that
            // rollback is dropped in favour of the one from the close.
            cursor.Reset();
            try {
                EndAutoTransaction(false);
            } catch (...) {
            }
            FConnection.Raise(e);
        }
    }
    // Reading is over, so an own transaction is committed; any changes made by the selected
    // statement are kept.
    EndAutoTransaction(true);
}

}  // namespace Zavolant::Dbx::Firebird
