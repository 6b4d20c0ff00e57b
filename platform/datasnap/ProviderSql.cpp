#include "datasnap/ProviderSql.h"

#include "db/Field.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

bool ComparableType(TFieldType Type) {
    switch (Type) {
        case ftUnknown: case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo:
        case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor: case ftADT: case ftArray:
        case ftReference: case ftDataSet: case ftOraBlob: case ftOraClob: case ftWideMemo: case ftVariant:
        case ftInterface: case ftIDispatch: case ftStream: case ftObject:
            return false;
        default: return true;
    }
}

std::string TSqlBuilder::Quote(const std::string& Name) const {
    if (FQuote.empty()) return Name;
    std::string out = FQuote;
    for (std::size_t i = 0; i < Name.size(); ++i) {
        if (Name.compare(i, FQuote.size(), FQuote) == 0) out += FQuote;
        out += Name[i];
    }
    return out + FQuote;
}

namespace {
void Bind(TParams& Params, const TField* Field, const Variant& Value) {
    TParam* p = Params.AddParameter();
    p->SetName(Field->FieldName());
    p->SetParamType(ptInput);
    p->AssignFieldValue(Field, Value);
}
bool IsData(const TField* F) { return F->FieldKind() == fkData && F->FieldNo() > 0; }
}  // namespace

std::string TSqlBuilder::WhereClause(TDataSet& Delta, TUpdateMode Mode, TParams& Params) const {
    bool anyKey = false;
    for (TField* f : *Delta.Fields())
        if (IsData(f) && f->ProviderFlags().Contains(pfInKey)) anyKey = true;
    std::string where;
    for (TField* f : *Delta.Fields()) {
        if (!IsData(f) || !ComparableType(f->DataType()) || f->IsBlob()) continue;
        TProviderFlags flags = f->ProviderFlags();
        bool use = false;
        switch (Mode) {
            case upWhereAll: use = flags.Contains(pfInWhere); break;
            case upWhereChanged:
                use = flags.Contains(pfInKey) || (flags.Contains(pfInWhere) && !f->NewValue().IsEmpty());
                break;
            case upWhereKeyOnly: use = flags.Contains(pfInKey); break;
        }
        // Without key fields the where-all rule is the only way to find the row.
        if (Mode != upWhereAll && !anyKey) use = flags.Contains(pfInWhere);
        if (!use) continue;
        if (!where.empty()) where += " and ";
        Variant old = f->OldValue();
        if (old.IsNull() || old.IsEmpty()) {
            where += Quote(f->FieldName()) + " is null";
        } else {
            where += Quote(f->FieldName()) + " = ?";
            Bind(Params, f, old);
        }
    }
    if (where.empty()) DatabaseError("Cannot update or delete record - no key specified");
    return where;
}

std::string TSqlBuilder::InsertStatement(const std::string& Table, TDataSet& Delta, TParams& Params) const {
    std::string cols, marks;
    for (TField* f : *Delta.Fields()) {
        if (!IsData(f) || !f->ProviderFlags().Contains(pfInUpdate) || f->DataType() == ftAutoInc) continue;
        Variant v = f->NewValue();
        if (v.IsNull() || v.IsEmpty()) continue;  // the server's default applies
        if (!cols.empty()) {
            cols += ", ";
            marks += ", ";
        }
        cols += Quote(f->FieldName());
        marks += "?";
        Bind(Params, f, v);
    }
    return "insert into " + Table + " (" + cols + ") values (" + marks + ")";
}

std::string TSqlBuilder::ModifyStatement(const std::string& Table, TDataSet& Delta, TUpdateMode Mode,
                                         TParams& Params) const {
    std::string set;
    for (TField* f : *Delta.Fields()) {
        if (!IsData(f) || f->ReadOnly() || f->DataType() == ftAutoInc) continue;
        TProviderFlags flags = f->ProviderFlags();
        if (!flags.Contains(pfInUpdate) || flags.Contains(pfHidden)) continue;
        Variant v = f->NewValue();
        if (v.IsEmpty()) continue;  // unchanged
        if (!set.empty()) set += ", ";
        set += Quote(f->FieldName()) + " = ?";
        Bind(Params, f, v);
    }
    if (set.empty()) return {};
    return "update " + Table + " set " + set + " where " + WhereClause(Delta, Mode, Params);
}

std::string TSqlBuilder::DeleteStatement(const std::string& Table, TDataSet& Delta, TUpdateMode Mode,
                                         TParams& Params) const {
    // The key finds the row when there is one; otherwise the update mode's rule.
    return "delete from " + Table + " where " + WhereClause(Delta, upWhereKeyOnly, Params);
}

std::string TSqlBuilder::RefreshStatement(const std::string& Table, const TDataPacket& Row, TParams& Params) const {
    bool anyKey = false;
    for (const TPacketField& f : Row.Fields())
        if (f.ProviderFlags.Contains(pfInKey)) anyKey = true;
    std::string cols, where;
    for (int i = 0; i < Row.FieldCount(); ++i) {
        const TPacketField& f = Row.Field(i);
        if (!cols.empty()) cols += ", ";
        cols += Quote(f.Name);
        bool use = anyKey ? f.ProviderFlags.Contains(pfInKey)
                          : f.ProviderFlags.Contains(pfInWhere) && ComparableType(f.DataType);
        if (!use) continue;
        if (!where.empty()) where += " and ";
        const Variant& v = Row.Value(0, i);
        if (v.IsNull() || v.IsEmpty()) {
            where += Quote(f.Name) + " is null";
            continue;
        }
        where += Quote(f.Name) + " = ?";
        TParam* p = Params.AddParameter();
        p->SetName(f.Name);
        p->SetParamType(ptInput);
        p->SetDataType(f.DataType);
        p->SetValue(v);
    }
    if (where.empty()) DatabaseError("Cannot update or delete record - no key specified");
    return "select " + cols + " from " + Table + " where " + where;
}

}  // namespace Zavolant::DataSnap
