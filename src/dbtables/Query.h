#pragma once
// TZAVOQuery: the query component. An SQL text with ":name" parameters that
// opens as a dataset (through the base's chain) or runs as a statement
// without rows (ExecSQL, RowsAffected).
//
// Parameters: Params is the list the base derives from the text. At every
// open and before every ExecSQL the parameters named as fields of the
// DataSource's dataset take that master's current values; the master link
// (TZAVOQueryDataLink) reopens an open query when the master opens or moves,
// so a detail query always shows the rows of the master's current record.
//
// Editing: a query is read-only unless CachedUpdates or RequestLive is set;
// GetTableName (the one table the text names) is what live statements
// address and whose key fields are marked.
//
// Desktop extensions: with RemoveTableNameExt on, an open strips ".DBF"
// extensions from the names of the text (see RemoveQueryTextExtensions) and
// the SQL property keeps the stripped text.
#include <cstdint>
#include <memory>
#include <string>

#include "db/DataSource.h"
#include "db/Params.h"
#include "dbtables/DBDataSet.h"

namespace Zavolant {

// Text with the ".DBF" extensions of its names removed, when one written in
// upper case is present; otherwise Text itself. An extension counts only when
// it ends a name (so "x.dbfinfo" stays) and stands outside quoted texts,
// quoted identifiers and comments; once one is found, every such extension
// goes, whatever its letter case.
std::string RemoveQueryTextExtensions(const std::string& Text);

class TZAVOQuery : public TZAVODBDataSet {
    ZV_DECLARE_CLASS(TZAVOQuery)
public:
    explicit TZAVOQuery(Rtl::TComponent* AOwner);
    ~TZAVOQuery() override;

    // Runs the SQL text as a statement without rows: the database component
    // is opened first when it is not connected, parameters take the master's
    // values, and output values come back into Params. The rows affected.
    std::int32_t ExecSQL();
    void Prepare() { SetPrepared(true); }
    void UnPrepare() { SetPrepared(false); }
    bool Prepared() { return GetPrepared(); }
    bool GetPrepared();
    // Binds first; preparing needs a DatabaseName (EDatabaseError otherwise)
    // and opens the database component when it is not connected.
    void SetPrepared(bool Value);
    // Case ignored; a missing name raises the parameter-not-found error.
    Db::TParam* ParamByName(const std::string& Value) const { return Params()->ParamByName(Value); }
    std::uint16_t ParamCount() const { return GetParamCount(); }
    std::uint16_t GetParamCount() const { return static_cast<std::uint16_t>(Params()->Count()); }
    bool Local() const { return GetLocal(); }
    bool GetLocal() const { return false; }
    // The rows affected by the last statement the query ran.
    std::int32_t RowsAffected() const { return GetRowsAffected(); }
    std::int32_t GetRowsAffected() const;

    bool RequestLive() const { return FRequestLive; }
    void SetRequestLive(bool Value);
    // Stored only.
    bool Constrained() const { return FConstrained; }
    void SetConstrained(bool Value) { FConstrained = Value; }
    bool UniDirectional() const { return FUniDirectional; }
    void SetUniDirectional(bool Value) { FUniDirectional = Value; }
    bool StoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool Value) { FStoreDefs = Value; }
    bool ConstraintsStored() const { return !Constraints().empty(); }

    std::string GetTableName() override;

    // The client dataset's properties, then "ParamData".
    void DefineProperties(Rtl::TFiler* Filer) override;

protected:
    // Base rule, then editable with CachedUpdates or RequestLive.
    void UpdateReadOnly() override;
    void OpenCursor(bool InfoQuery) override;
    std::unique_ptr<Db::TDataLink> CreateDataLink() override;

private:
    bool FRequestLive = false;
    bool FConstrained = false;
    bool FUniDirectional = false;
    bool FStoreDefs = false;
};

// The master link of a query (or another dataset of the library whose
// parameters follow its DataSource): reopens the detail when the master
// opens or moves, and posts or cancels the detail's pending edit first.
class TZAVOQueryDataLink : public Db::TDetailDataLink {
public:
    explicit TZAVOQueryDataLink(TZAVODBDataSet* ADataSet) : FDataSet(ADataSet) {}
    Db::TDataSet* GetDetailDataSet() const override { return FDataSet; }

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void RecordChanged(Db::TField* Field) override;

private:
    TZAVODBDataSet* FDataSet;  // the detail; owns this link
};

}  // namespace Zavolant
