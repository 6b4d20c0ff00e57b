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
    // Quote character for identifiers.
    virtual std::string PSGetQuoteChar() { return "\""; }
    // How the provider's generated statements write names and ask for a key
    // the server generates; a SQL dataset answers from its driver's dialect.
    // PSQuoteIdentifier quotes a column name as the catalog stores it (a
    // field's name); PSQuoteTableName a table name as written in SQL, maybe
    // "schema.table". PSGetReturningClause is what an insert must end with so
    // that it yields the key the server makes for KeyField ("" when the
    // server reports keys without one, or not at all). The defaults, for a
    // dataset with no server whose folding of names is unknown, quote
    // columns with PSGetQuoteChar, leave the table name as written and ask
    // for no key.
    virtual std::string PSQuoteIdentifier(const std::string& Name);
    virtual std::string PSQuoteTableName(const std::string& Name) { return Name; }
    virtual std::string PSGetReturningClause(const std::string& KeyField) { return ""; }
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
