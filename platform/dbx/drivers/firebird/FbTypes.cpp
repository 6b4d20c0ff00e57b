/*
 * Turns a Firebird field's type code and attributes, as the catalog stores them, into a column
 * description, and hands the SQL type name back through TypeName. The integer codes share one
 * lambda that decides between a plain integer and an exact decimal.
 */
#include "FbDriver.h"

namespace Zavolant::Dbx::Firebird {

// Field type codes of RDB$FIELDS.RDB$FIELD_TYPE.
TColumnDesc ColumnFromCatalog(int FieldType, int SubType, int Length, int CharLength, int Precision, int Scale,
                              int CharSetId, std::string& TypeName) {
    TColumnDesc c;
    const bool octets = CharSetId == 1;
    auto integer = [&](TColumnType type, const char* name, int digits) {
        // The catalog holds scale as zero or negative, so it is negated here. Code 8 with
        // Precision 9, Scale -2 and SubType 1 becomes Bcd 9,2 named NUMERIC; with Precision 0 it
        // takes the integer's own 10 digits.
        if (Scale < 0 || SubType != 0) {
            c.Type = TColumnType::Bcd;
            c.Precision = Precision > 0 ? Precision : digits;
            c.Scale = -Scale;
            TypeName = SubType == 2 ? "DECIMAL" : "NUMERIC";
        } else {
            c.Type = type;
            c.Precision = digits;
            TypeName = name;
        }
    };
    switch (FieldType) {
        case 7: integer(TColumnType::Int16, "SMALLINT", 5); break;
        case 8: integer(TColumnType::Int32, "INTEGER", 10); break;
        case 16: integer(TColumnType::Int64, "BIGINT", 19); break;
        case 10: c.Type = TColumnType::Double; TypeName = "FLOAT"; break;
        case 27: c.Type = TColumnType::Double; TypeName = "DOUBLE PRECISION"; break;
        case 12: c.Type = TColumnType::Date; TypeName = "DATE"; break;
        case 13: c.Type = TColumnType::Time; TypeName = "TIME"; break;
        case 35: c.Type = TColumnType::TimeStamp; TypeName = "TIMESTAMP"; break;
        case 23: c.Type = TColumnType::Boolean; TypeName = "BOOLEAN"; break;
        case 14:
            c.Type = octets ? TColumnType::Bytes : TColumnType::FixedString;
            // Size counts characters for text and bytes for octets. A CharLength of 0 counts as
            // not given, and the byte length stands in.
            c.Size = octets || CharLength == 0 ? Length : CharLength;
            TypeName = "CHAR";
            break;
        case 37:
            c.Type = octets ? TColumnType::Bytes : TColumnType::String;
            c.Size = octets || CharLength == 0 ? Length : CharLength;
            TypeName = "VARCHAR";
            break;
        case 261:
            c.Type = SubType == 1 ? TColumnType::Memo : TColumnType::Blob;
            TypeName = SubType == 1 ? "BLOB SUB_TYPE TEXT" : "BLOB";
            break;
        // Only the name is set here; c.Type keeps the value TColumnDesc starts with.
        default: TypeName = "UNKNOWN"; break;
    }
    return c;
}

}  // namespace Zavolant::Dbx::Firebird
