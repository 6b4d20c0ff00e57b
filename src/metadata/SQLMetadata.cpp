// The metadata dataset: its connection (given or its own), the schema list
// it asks the inner dataset for, and reading required-ness from a columns list.
#include "ZAVOMetadata.h"

#include "db/DBConsts.h"
#include "db/DBError.h"
#include "dbx/DBXCommon.h"
#include "metadata/MetadataDetail.h"
#include "rtl/TypInfo.h"
#include "db/DataSource.h"

namespace Zavolant {

using namespace Dbx;

ZV_IMPLEMENT_CLASS(TZAVOSQLMetadata, TZAVOCustomCachedDataSet)

namespace {
constexpr const char* InnerSuffix = "NoltMetaDataSet";
}  // namespace

TZAVOSQLMetadata::TZAVOSQLMetadata(Rtl::TComponent* AOwner) : TZAVOCustomCachedDataSet(AOwner) {
    FDataSet = std::make_unique<TSQLDataSet>(nullptr);
    FDataSet->SetName(Name() + InnerSuffix);
    FProvider->SetDataSet(FDataSet.get());
    TZAVOCustomCachedDataSet::SetReadOnly(true);
}

TZAVOSQLMetadata::~TZAVOSQLMetadata() {
    Destroying();
    SetActive(false);
    SetMasterSource(nullptr);
    FMetadataNames.reset();
    FProvider->SetDataSet(nullptr);
    FDataSet.reset();
    FSQLConnection.reset();
}

void TZAVOSQLMetadata::SetName(const std::string& NewName) {
    TZAVOCustomCachedDataSet::SetName(NewName);
    FDataSet->SetName(NewName + InnerSuffix);
}

// --- connection

TSQLConnection* TZAVOSQLMetadata::GetConnection() const {
    return FSQLConnection ? FSQLConnection.get() : FDataSet->SQLConnection();
}

void TZAVOSQLMetadata::SetConnection(TSQLConnection* Value) {
    if (Value == FDataSet->SQLConnection()) return;
    CheckInactive();
    // Also when Value is nil: an own connection left behind would still be
    // answered by DBConnection and ConnectionName.
    SetConnectionName("");
    FDataSet->SetSQLConnection(Value);
}

std::string TZAVOSQLMetadata::GetConnectionName() const {
    return FSQLConnection ? FSQLConnection->ConnectionName() : std::string();
}

void TZAVOSQLMetadata::SetConnectionName(const std::string& Value) {
    if (Value.empty()) {
        if (FSQLConnection) {
            FDataSet->SetSQLConnection(nullptr);
            FSQLConnection.reset();
        }
        return;
    }
    CheckInactive();
    // A connection given from outside may serve others (a database
    // component's shared connection): it is only left, never closed.
    if (TSQLConnection* used = FDataSet->SQLConnection()) {
        if (used == FSQLConnection.get()) used->Close();
        FDataSet->SetSQLConnection(nullptr);
    }
    if (FSQLConnection) {
        FSQLConnection->Close();
        if (FSQLConnection->ConnectionName() == Value) {
            FDataSet->SetSQLConnection(FSQLConnection.get());
            return;
        }
        FSQLConnection.reset();
    }
    auto connection = std::make_unique<TSQLConnection>(nullptr);
    connection->SetLoadParamsOnConnect(true);
    connection->SetConnectionName(Value);
    FSQLConnection = std::move(connection);
    FDataSet->SetSQLConnection(FSQLConnection.get());
}

// --- the list asked for

void TZAVOSQLMetadata::SetFType(TSchemaType Value) {
    if (Value == FType) return;
    FType = Value;
    if (Active()) CloseOpen();
}

void TZAVOSQLMetadata::SetObjectName(const std::string& Value) {
    if (Value == FObjectName) return;
    FObjectName = Value;
    if (Active()) CloseOpen();
}

void TZAVOSQLMetadata::SetPattern(const std::string& Value) {
    if (Value == FPattern) return;
    FPattern = Value;
    if (Active()) CloseOpen();
}

void TZAVOSQLMetadata::SetSchemaName(const std::string& Value) {
    if (Value == FSchemaName) return;
    FSchemaName = Value;
    if (Active()) CloseOpen();
}

void TZAVOSQLMetadata::CloseOpen() {
    Close();
    Open();
}

void TZAVOSQLMetadata::SetActive(bool Value) {
    FMetadataNames.reset();
    if (!Value) {
        TZAVOCustomCachedDataSet::SetActive(false);
        return;
    }
    // A list opens only when code opens it, never from a form file.
    if (ComponentState().Contains(Rtl::csLoading)) return;
    FDataSet->SetSchemaInfo(FType, AdjustSchemaInfoObjName(FObjectName), FPattern, "");
    FDataSet->SetSchemaName(FSchemaName);
    FDataSet->Close();
    TZAVOCustomCachedDataSet::SetActive(true);
}

// --- names

bool TZAVOSQLMetadata::IsMetadataVersion40() const {
    TSQLConnection* connection = GetConnection();
    if (!connection || !connection->DBXConnection()) return false;
    return connection->DBXConnection()->DatabaseMetaData()->MetaDataVersion() == DefaultMetaDataVersion;
}

TZAVOMetadataNames* TZAVOSQLMetadata::GetMetadataNames() {
    if (!FMetadataNames) FMetadataNames = MetadataDetail::CreateMetadataNames(IsMetadataVersion40());
    return FMetadataNames.get();
}

// --- clones and required-ness

void TZAVOSQLMetadata::CloneCursor(DataSnap::TCustomClientDataSet* Source, bool Reset, bool KeepSettings) {
    auto* source = dynamic_cast<TZAVOSQLMetadata*>(Source);
    if (!source) Db::DatabaseError("CloneConnection invalid: distinct ClientDataSet descendents", this);
    FProvider->SetDataSet(source->FProvider->DataSet());
    SetConnection(source->GetConnection());
    TZAVOCustomCachedDataSet::CloneCursor(Source, Reset, KeepSettings);
}

void TZAVOSQLMetadata::UpdateFieldDefsRequired(Db::TFieldDefs* FieldDefs) {
    if (Active())
        First();
    else
        Open();
    TZAVOMetadataNames* names = GetMetadataNames();
    const std::string nameField = names->META_COLUMN_NAME();
    const std::string nullableField = names->META_COLUMN_NULLABLE();
    while (!Eof()) {
        // Only what is wrong with this row passes it over: a column without
        // definition, a list without these columns, a value that does not
        // convert. Fetching the next row is outside, so a lost connection or
        // a failed fetch is raised.
        Db::TField* name = FindField(nameField);
        Db::TField* nullable = FindField(nullableField);
        if (name && nullable) {
            const int index = FieldDefs->IndexOf(name->AsString());
            if (index >= 0) {
                try {
                    FieldDefs->Items(index)->SetRequired(nullable->AsInteger() == 0);
                } catch (const Rtl::EConvertError&) {
                } catch (const Rtl::EVariantError&) {
                }
            }
        }
        Next();
    }
}

// --- published properties

namespace {
// The properties this class shows read-only: never written, and a form that
// sets one is refused.
template <class V>
auto ReadOnlyProperty(const char* Name) {
    return [Name](TZAVOSQLMetadata&, const V&) {
        throw Rtl::Exception(std::string("Property ") + Name + " is read-only");
    };
}
}  // namespace

ZV_PUBLISHED(TZAVOSQLMetadata) {
    using T = TZAVOSQLMetadata;
    auto never = [](const T&) { return false; };
    P.Property("CommandText", &T::CommandText, ReadOnlyProperty<std::string>("CommandText")).Stored(never);
    P.Property("MasterSource", &T::MasterSource, ReadOnlyProperty<Db::TDataSource*>("MasterSource")).Stored(never);
    P.Property("MasterFields", &T::MasterFields, ReadOnlyProperty<std::string>("MasterFields")).Stored(never);
    P.Property("ObjectView", &T::ObjectView, ReadOnlyProperty<bool>("ObjectView")).Stored(never);
    P.Property("ReadOnly", &T::ReadOnly, ReadOnlyProperty<bool>("ReadOnly")).Stored(never);
    P.Property("DBConnection", &T::DBConnection, &T::SetDBConnection);
    P.Property("ConnectionName", &T::ConnectionName, &T::SetConnectionName);
    P.Enum("SchemaInfoType", &T::SchemaInfoType, &T::SetSchemaInfoType,
           {"stNoSchema", "stTables", "stSysTables", "stProcedures", "stColumns", "stProcedureParams", "stIndexes",
            "stPackages", "stUserNames"})
        .NoDefault();
    P.Property("SchemaInfoObjectName", &T::SchemaInfoObjectName, &T::SetSchemaInfoObjectName);
    P.Property("SchemaInfoPattern", &T::SchemaInfoPattern, &T::SetSchemaInfoPattern);
    P.Property("SchemaName", &T::SchemaName, &T::SetSchemaName);
    P.Property("Active", [](const T& d) { return d.Active(); }, [](T& d, bool v) { d.SetActive(v); })
        .Stored(never);
}

}  // namespace Zavolant
