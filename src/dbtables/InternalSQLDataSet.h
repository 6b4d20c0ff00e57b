#pragma once
// TZAVOInternalSQLDataSet: the SQL dataset that every dataset of the library
// owns and feeds to its provider. It adapts three things on the way:
//  - time-stamp columns become date-time fields (and so date-time fields of
//    the client dataset the provider feeds); the drivers deliver them in
//    whole milliseconds, which a date-time keeps exactly, and a null stays
//    null;
//  - it never asks the server for key metadata of its own (GetMetadata is
//    false): the owning dataset marks its key fields itself;
//  - the refresh that reads a just-inserted record again is given the key
//    the server generated for it.
//
// The generated key. When the owning dataset names its auto-increment
// field (SetAutoIncFieldName), every insert statement run through
// PSExecuteStatement leaves the key the server generated for it, as the
// connection's driver yields it (reported afterwards, or through the
// returning clause the provider's insert carries where the server needs
// one); every other statement leaves none. The next statement consumes it:
// if that is a refresh (a result set asked for while FetchingAutoIncAfterPost
// is set), the parameter named as the auto-increment field takes the key as
// a 64-bit value and no other parameter changes. So a refresh after an edit,
// or a second refresh, never receives a key.
#include <cstdint>
#include <memory>
#include <string>

#include "dbx/SQLDataSet.h"

namespace Zavolant {

class TZAVOInternalSQLDataSet : public Dbx::TSQLDataSet {
    ZV_DECLARE_CLASS(TZAVOInternalSQLDataSet)
public:
    explicit TZAVOInternalSQLDataSet(Rtl::TComponent* AOwner);
    ~TZAVOInternalSQLDataSet() override;

    // True while the owning dataset reads its current record again after a post.
    bool FetchingAutoIncAfterPost() const { return FFetchingAutoIncAfterPost; }
    void SetFetchingAutoIncAfterPost(bool Value) { FFetchingAutoIncAfterPost = Value; }
    // The owning table's auto-increment field ("" = none: no key is kept).
    const std::string& AutoIncFieldName() const { return FAutoIncFieldName; }
    void SetAutoIncFieldName(const std::string& Value) { FAutoIncFieldName = Value; }
    // The key the last statement (an insert) generated; 0 when none. The
    // owning dataset may set it for an insert it ran by other means; the
    // next statement consumes it as above.
    std::int64_t LastAutoIncValue() const { return FLastAutoIncValue; }
    void SetLastAutoIncValue(std::int64_t Value) { FLastAutoIncValue = Value; }

    // Time stamps get the date-time field class that keeps their storage;
    // every other type the platform's class.
    Db::TFieldClass GetFieldClass(Db::TFieldType FieldType) const override;

    int PSExecuteStatement(const std::string& ASQL, Db::TParams* AParams,
                           std::unique_ptr<Db::TDataSet>* ResultSet = nullptr) override;

protected:
    void InternalInitFieldDefs() override;

private:
    bool FFetchingAutoIncAfterPost = false;
    std::int64_t FLastAutoIncValue = 0;
    std::string FAutoIncFieldName;
};

using TZAVOInternalSQLDataSetClass = Rtl::TClass;

}  // namespace Zavolant
