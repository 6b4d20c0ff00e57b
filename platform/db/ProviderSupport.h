#pragma once
// What a provider asks of the dataset it reads from and resolves to. Every
// TDataSet answers it; the defaults suit a dataset with no server behind it,
// and SQL datasets override what they can do better.
#include <memory>
#include <string>

#include "db/FieldTypes.h"

namespace Zavolant::Db {

class TDataSet;
class TParams;

class TProviderSupport {
public:
    virtual ~TProviderSupport() = default;

    // Runs ASQL with AParams bound in order. With ResultSet given, the
    // statement's rows are returned in a new open dataset placed there (the
    // caller owns it); without, the statement yields no rows. Returns the rows
    // affected. The default cannot run SQL and raises EDatabaseError.
    virtual int PSExecuteStatement(const std::string& ASQL, TParams* AParams,
                                   std::unique_ptr<TDataSet>* ResultSet = nullptr);
    // The table that generated statements write to; "" when unknown.
    virtual std::string PSGetTableName() { return ""; }
    // ";"-separated key field names; "" when unknown.
    virtual std::string PSGetKeyFields() { return ""; }
    virtual void PSStartTransaction() {}
    virtual void PSEndTransaction(bool Commit) {}
    virtual bool PSInTransaction() { return false; }
    // Quote character for identifiers in generated statements.
    virtual std::string PSGetQuoteChar() { return "\""; }
    virtual bool PSIsSQLBased() { return false; }
    // A hook before the provider generates SQL for one delta record: true
    // when the dataset applied it itself.
    virtual bool PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) { return false; }
    virtual void PSReset() {}

    // The dataset's command, as a client dataset reaches it through a
    // provider. PSSetParams hands in parameter values (before the dataset
    // opens or executes); PSGetParams gives the dataset's own list (nullptr
    // when it has none), output values included. PSExecute runs the command
    // without reading rows. PSSetCommandText replaces the command, which a
    // provider allows only with poAllowCommandText. The defaults suit a
    // dataset without a command: an empty parameter list is accepted,
    // anything else raises EDatabaseError.
    virtual void PSSetParams(TParams* AParams);
    virtual TParams* PSGetParams() { return nullptr; }
    virtual void PSExecute();
    virtual void PSSetCommandText(const std::string& CommandText);
};

}  // namespace Zavolant::Db
