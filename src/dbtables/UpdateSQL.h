#pragma once
// TZAVOUpdateSQL: the update object. It holds a modify, an insert and a
// delete statement and runs the one that fits a change, its parameters
// taken from a record's values: a parameter named "OLD_" and a field name
// (prefix in any letter case) takes that field's old value, any other
// parameter the new value of the field of its own name (the old one when the
// field did not change). A parameter that names no field keeps its value.
//
// Each statement runs through a query of its own, made at the first need
// with the attached dataset's DatabaseName (else the object's own) and kept
// until the object goes: a later change of either name does not reach it,
// a later change of the text does (its parameters are derived again).
//
// ExecSQL requires exactly one affected row, for every kind.
#include <array>
#include <memory>
#include <string>

#include "db/DataSet.h"
#include "db/FieldTypes.h"
#include "rtl/Classes.h"
#include "rtl/ComponentRef.h"

namespace Zavolant {

class TZAVODBDataSet;
class TZAVOQuery;

class TZAVOUpdateSQL : public Rtl::TComponent {
    ZV_DECLARE_CLASS(TZAVOUpdateSQL)
public:
    explicit TZAVOUpdateSQL(Rtl::TComponent* AOwner);
    // Writes no child: the statement queries are made on first use.
    void GetChildren(const std::function<void(Rtl::TComponent*)>& Proc) const override;
    // The owned queries go with the component.
    ~TZAVOUpdateSQL() override;

    // --- the statements
    Rtl::TStrings* ModifySQL() const { return GetSQLIndex(0); }
    void SetModifySQL(const Rtl::TStrings& Value) { SetSQLIndex(0, Value); }
    Rtl::TStrings* InsertSQL() const { return GetSQLIndex(1); }
    void SetInsertSQL(const Rtl::TStrings& Value) { SetSQLIndex(1, Value); }
    Rtl::TStrings* DeleteSQL() const { return GetSQLIndex(2); }
    void SetDeleteSQL(const Rtl::TStrings& Value) { SetSQLIndex(2, Value); }
    Rtl::TStrings* SQL(Db::TUpdateKind UpdateKind) const { return GetSQL(UpdateKind); }
    Rtl::TStrings* GetSQL(Db::TUpdateKind UpdateKind) const;
    // Copies Value's lines; an existing query of that kind follows.
    void SetSQL(Db::TUpdateKind UpdateKind, const Rtl::TStrings& Value);
    Rtl::TStrings* GetSQLIndex(int Index) const;
    void SetSQLIndex(int Index, const Rtl::TStrings& Value);

    // --- where they run
    // Used for the queries when no dataset is attached.
    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::string& Value) { FDatabaseName = Value; }
    // The dataset that uses this object (nullptr when none, or once it is freed).
    Db::TDataSet* DataSet() const { return GetDataSet(); }
    Db::TDataSet* GetDataSet() const;
    // Set by the dataset that takes this object as its UpdateObject.
    void SetDataSet(TZAVODBDataSet* Value);
    // The query of that kind, made on the first request.
    TZAVOQuery* Query(Db::TUpdateKind UpdateKind) { return GetQuery(UpdateKind); }
    TZAVOQuery* GetQuery(Db::TUpdateKind UpdateKind);

    // --- running
    // SetParamsFromDataSet with a provider's delta.
    void SetParamsFromDelta(Db::TUpdateKind UpdateKind, Db::TDataSet* DeltaDataSet);
    // SetParams, then ExecSQL.
    void Apply(Db::TUpdateKind UpdateKind);

protected:
    // The dataset base runs these for its cached updates.
    friend class TZAVODBDataSet;

    // The parameters of the query of that kind from DataSet's current record
    // (DataSet must be given: an assertion failure otherwise).
    virtual void SetParamsFromDataSet(Db::TUpdateKind UpdateKind, Db::TDataSet* DataSet);
    // From the attached dataset; nothing without one.
    virtual void SetParams(Db::TUpdateKind UpdateKind);
    // Prepares and runs the query of that kind; "Update failed. Record
    // changed or deleted by another user." unless exactly one row changed.
    virtual void ExecSQL(Db::TUpdateKind UpdateKind);
    // The change event of the three statement lists.
    void SQLChanged(Rtl::TObject* Sender);

private:
    Rtl::TComponentRef<TZAVODBDataSet> FDataSet{this};
    std::array<Rtl::TComponentRef<TZAVOQuery>, 3> FQueries{Rtl::TComponentRef<TZAVOQuery>(this),
                                                            Rtl::TComponentRef<TZAVOQuery>(this),
                                                            Rtl::TComponentRef<TZAVOQuery>(this)};
    std::array<std::unique_ptr<Rtl::TStringList>, 3> FSQLText;
    std::string FDatabaseName;
};

}  // namespace Zavolant
