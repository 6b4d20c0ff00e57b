#include "datasnap/ProviderSql.h"

#include "db/Field.h"
#include "db/FieldClasses.h"
#include "db/FieldTypeFacts.h"
#include "db/SqlText.h"
#include "db/WhereMatch.h"
#include "datasnap/DataSnapConsts.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

bool ComparableType(TFieldType Type) { return FieldTypeFacts(Type).Comparable; }

// --- generated insert, update and delete

TUpdateStatements::TUpdateStatements(const TSqlBuilder& Sql, const std::string& Table, TDataSet& Delta)
    : FTable(Sql.QuoteTable(Table)) {
    int autoInc = -1, key = -1, keys = 0;
    for (TField* f : *Delta.Fields()) {
        if (f->FieldKind() != fkData || f->FieldNo() <= 0) continue;
        const int i = static_cast<int>(FColumns.size());
        FColumns.push_back({f, Sql.Quote(f->FieldName()), CanStandInWhere(*f),
                            f->DataType() == ftAutoInc});
        if (FColumns.back().AutoInc && autoInc < 0) autoInc = i;
        if (f->ProviderFlags().Contains(pfInKey)) {
            key = i;
            ++keys;
        }
    }
    // The server generates the auto-increment column's value, or else that of
    // a key made of one integer column (an identity or a trigger's).
    if (autoInc >= 0) {
        FKeyColumn = autoInc;
    } else if (keys == 1) {
        const TField* f = FColumns[static_cast<std::size_t>(key)].Field;
        if (dynamic_cast<const TIntegerField*>(f) || dynamic_cast<const TLargeintField*>(f)) FKeyColumn = key;
    }
    if (FKeyColumn >= 0) FReturning = Sql.Returning(FColumns[static_cast<std::size_t>(FKeyColumn)].Field->FieldName());
}

void TUpdateStatements::Take(std::size_t Column, char Use, Variant&& Value) {
    FKey[Column + 1] |= Use;
    FValues.push_back({FColumns[Column].Field, std::move(Value)});
}

void TUpdateStatements::ShapeWhere(TUpdateMode Mode, bool KeyOrAll) {
    bool anyKey = false;
    for (const TColumn& c : FColumns)
        if (c.Field->ProviderFlags().Contains(pfInKey)) {
            anyKey = true;
            break;
        }
    bool any = false;
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        const TColumn& c = FColumns[i];
        if (!c.Comparable) continue;
        TProviderFlags flags = c.Field->ProviderFlags();
        bool use = false;
        switch (Mode) {
            case upWhereAll: use = flags.Contains(pfInWhere); break;
            case upWhereChanged:
                use = flags.Contains(pfInKey) || (flags.Contains(pfInWhere) && !c.Field->NewValue().IsEmpty());
                break;
            case upWhereKeyOnly: use = flags.Contains(pfInKey); break;
        }
        // Without key fields the where-all rule is the only way to find the
        // row; where-key-only asked for a key and gets none.
        if (!anyKey && (Mode == upWhereChanged || KeyOrAll)) use = flags.Contains(pfInWhere);
        if (!use) continue;
        any = true;
        Variant old = c.Field->OldValue();
        if (old.IsNull() || old.IsEmpty()) {
            FKey[i + 1] |= uIsNull;
            continue;
        }
        Take(i, uMatch, std::move(old));
        // The upper end of a time stamp's millisecond is a value of its own.
        if (MatchesMillisecond(c.Field->DataType()))
            FValues.push_back({c.Field, NextMillisecond(FValues.back().second)});
    }
    if (!any) DatabaseError(SNoKeySpecified);
}

TUpdateStatements::TStatement* TUpdateStatements::ForRecord(TUpdateKind Kind, TUpdateMode Mode) {
    FKey.assign(FColumns.size() + 1, 0);
    FValues.clear();
    switch (Kind) {
        case ukInsert:
            FKey[0] = 'I';
            for (std::size_t i = 0; i < FColumns.size(); ++i) {
                const TColumn& c = FColumns[i];
                // A read-only column (an array, say) is the server's to fill, as in an update.
                if (c.AutoInc || c.Field->ReadOnly() || !c.Field->ProviderFlags().Contains(pfInUpdate)) continue;
                Variant v = c.Field->NewValue();
                if (v.IsNull() || v.IsEmpty()) continue;  // the server's default applies
                Take(i, uSet, std::move(v));
            }
            break;
        case ukModify:
            FKey[0] = 'M';
            for (std::size_t i = 0; i < FColumns.size(); ++i) {
                const TColumn& c = FColumns[i];
                if (c.AutoInc || c.Field->ReadOnly()) continue;
                TProviderFlags flags = c.Field->ProviderFlags();
                if (!flags.Contains(pfInUpdate) || flags.Contains(pfHidden)) continue;
                Variant v = c.Field->NewValue();
                if (v.IsEmpty()) continue;  // unchanged
                Take(i, uSet, std::move(v));
            }
            if (FValues.empty()) return nullptr;
            ShapeWhere(Mode);
            break;
        case ukDelete:
            // The key finds the row when there is one; otherwise the where-all rule.
            FKey[0] = 'D';
            ShapeWhere(upWhereKeyOnly, true);
            break;
    }
    if (!FLast || FKey != FLastKey) {
        std::unique_ptr<TStatement>& shape = FShapes[FKey];
        if (!shape) shape = Build();
        FLast = shape.get();
        FLastKey = FKey;
    }
    for (std::size_t i = 0; i < FValues.size(); ++i)
        FLast->Params.Items(static_cast<int>(i))->AssignFieldValue(FValues[i].first, std::move(FValues[i].second));
    return FLast;
}

std::unique_ptr<TUpdateStatements::TStatement> TUpdateStatements::Build() const {
    auto st = std::make_unique<TStatement>();
    auto param = [&](const TColumn& C) {
        TParam* p = st->Params.AddParameter();
        p->SetName(C.Field->FieldName());
        p->SetParamType(ptInput);
    };
    // Values are bound in this order: the written ones, then the compared ones.
    const bool insert = FKey[0] == 'I';
    TSqlList written, marks;  // "a, b" and "?, ?" to insert; "a = ?, b = ?" to update
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        if (!(FKey[i + 1] & uSet)) continue;
        if (insert) {
            written.Add(FColumns[i].Quoted);
            marks.Add("?");
        } else {
            written.Add(FColumns[i].Quoted + " = ?");
        }
        param(FColumns[i]);
    }
    TSqlWhere where;
    for (std::size_t i = 0; i < FColumns.size(); ++i) {
        const char use = FKey[i + 1];
        if (!(use & (uMatch | uIsNull))) continue;
        const TColumn& c = FColumns[i];
        if (use & uIsNull)
            where.AddIsNull(c.Quoted);
        else
            where.AddMatch(c.Quoted, c.Field->DataType(), [&](bool) {
                param(c);
                return std::string("?");
            });
    }
    switch (FKey[0]) {
        case 'I':
            st->Text = SqlInsert(FTable, written.Text(), marks.Text());
            // Only an insert that leaves the key to the server asks for it.
            if (FKeyColumn >= 0 && !(FKey[static_cast<std::size_t>(FKeyColumn) + 1] & uSet)) st->Text += FReturning;
            break;
        case 'M': st->Text = SqlUpdate(FTable, written.Text(), where.Text()); break;
        default: st->Text = SqlDelete(FTable, where.Text()); break;
    }
    return st;
}

std::string TSqlBuilder::RefreshStatement(const std::string& Table, const TDataPacket& Row, TParams& Params) const {
    bool anyKey = false;
    for (const TPacketField& f : Row.Fields())
        if (f.ProviderFlags.Contains(pfInKey)) anyKey = true;
    TSqlList cols;
    TSqlWhere where;
    for (int i = 0; i < Row.FieldCount(); ++i) {
        const TPacketField& f = Row.Field(i);
        const std::string column = Quote(f.Name);
        cols.Add(column);
        bool use = anyKey ? f.ProviderFlags.Contains(pfInKey)
                          : f.ProviderFlags.Contains(pfInWhere) && ComparableType(f.DataType);
        if (!use) continue;
        const Variant& v = Row.Value(0, i);
        // A key is always bound, null or not: a source that knows the key
        // the server just generated for a new row fills it in there.
        if (!anyKey && (v.IsNull() || v.IsEmpty())) {
            where.AddIsNull(column);
            continue;
        }
        where.AddMatch(column, f.DataType, [&](bool Upper) {
            TParam* p = Params.AddParameter();
            p->SetName(f.Name);
            p->SetParamType(ptInput);
            p->SetDataType(f.DataType);
            p->SetValue(Upper ? NextMillisecond(v) : v);
            return std::string("?");
        });
    }
    if (where.Empty()) DatabaseError(SNoKeySpecified);
    return SqlSelect(cols.Text(), QuoteTable(Table), where.Text());
}

}  // namespace Zavolant::DataSnap
