#pragma once
// TZAVOStoredProc: a stored procedure of the server as a dataset. Its
// internal SQL dataset runs in stored-procedure mode with the procedure name
// as its command text, so the call statement is the driver's (a CALL, an
// EXECUTE PROCEDURE or a SELECT from a selectable procedure) and never pasted
// together here.
//
// Parameters. Params are the caller's list. "Describing" makes them the
// server's description of the procedure, keeping the values of parameters
// whose names stay: Params are copied to the internal dataset, the internal
// dataset takes the name (and asks the server when it is connected), and
// Params take the internal list back. A run or an open binds Params by name
// (ParamBindMode pbByName): the internal dataset gets the procedure's own
// list, in the order the server declares it, with the caller's values; with
// pbByNumber it gets the caller's list as it is, bound by place.
//
// When the name reaches the internal dataset:
//  - at once when the database component is connected (described), or at
//    design time (the database opens, then described);
//  - otherwise later, with the database opened first: a first name at
//    ExecProc (run with the caller's Params as they are, or with the
//    described list when there are none), ParamByName and Prepare (Params
//    become the described list); a name that replaces an
//    earlier one at any of these is described as a connected change would
//    have been, so the procedure that runs, prepares or is described is
//    always the one StoredProcName names;
//  - at every open.
//
// Without a DatabaseName, ExecProc, ParamByName, Prepare and a run-time name
// change raise EDatabaseError "Database name missing" (a name change stores
// the name first).
#include <cstdint>
#include <memory>
#include <string>

#include "dbtables/DBDataSet.h"

namespace Zavolant {

enum TParamBindMode { pbByName, pbByNumber };

class TZAVOStoredProc : public TZAVODBDataSet {
    ZV_DECLARE_CLASS(TZAVOStoredProc)
public:
    explicit TZAVOStoredProc(Rtl::TComponent* AOwner);
    ~TZAVOStoredProc() override;

    // How Params meet the procedure's parameters when it runs or opens: by
    // name (pbByName: the server's declaration gives the order, a list in any
    // order binds right), or by their place in the list (pbByNumber).
    TParamBindMode ParamBindMode() const { return FBindMode; }
    void SetParamBindMode(TParamBindMode Value) { FBindMode = Value; }
    const std::string& StoredProcName() const { return FStoredProcName; }
    // A different name (letter case counts) closes an open procedure and is
    // described as the header says.
    void SetStoredProcName(const std::string& Value);
    // Stored only: the server chooses the procedure by its name alone.
    std::uint16_t Overload() const { return FOverload; }
    void SetOverload(std::uint16_t Value);

    bool Prepared() { return GetPrepared(); }
    bool GetPrepared();
    void SetPrepared(bool Value);
    void Prepare() { SetPrepared(true); }
    void UnPrepare() { SetPrepared(false); }
    std::uint16_t ParamCount() const { return GetParamCount(); }
    std::uint16_t GetParamCount() const;
    bool DescriptionsAvailable() const { return true; }

    // Runs the procedure with Params (date-times sent as time stamps); the
    // output and result parameters then hold what the server returned. The
    // database component opens first when it is not connected.
    void ExecProc();
    // Opens the database component (and gives the internal dataset a name it
    // has not had yet); the platform's not-found error for an unknown name.
    Db::TParam* ParamByName(const std::string& Value);
    // Value becomes a copy of Params; when there are none and the procedure
    // is not prepared, it is prepared for the copy and unprepared after.
    void CopyParams(Db::TParams* Value);
    // The client dataset's properties, then "ParamData".
    void DefineProperties(Rtl::TFiler* Filer) override;

protected:
    void CreateInternalDataSet() override;
    std::unique_ptr<Db::TDataLink> CreateDataLink() override;
    // The name reaches the internal dataset with a copy of Params, the
    // database opened first so that a new name is described with it.
    void OpenCursor(bool InfoQuery) override;

private:
    // The bound database component; EDatabaseError without DatabaseName.
    TZAVODatabase* RequireDatabase();
    // The platform's "Driver %s does not support stored procedures", with
    // this component's name, where the connected driver has none.
    void CheckProceduresSupported(TZAVODatabase& Database);
    // Params := the server's description of StoredProcName, values kept.
    void DescribeParams();
    // Gives the internal dataset StoredProcName when it holds another text
    // (the database is connected): a first name takes the name alone (and
    // Params take its description when TakeDescription), a replaced one is
    // described.
    void BringNameToInternal(bool TakeDescription);
    // The internal dataset's Params for a run or an open: the procedure's own
    // list with the values of Params by name, or Params as they are, by the
    // bind mode.
    void PassParamsToInternal();

    TParamBindMode FParamBindMode = pbByName;
    TParamBindMode FBindMode = pbByName;
    std::uint16_t FOverload = 0;
    std::string FStoredProcName;
};

}  // namespace Zavolant
