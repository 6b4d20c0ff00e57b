// The wizard's steps that reach the databases through the data module.
#include <QListWidget>

#include "FWizardPump.h"
#include "PumpConsts.h"
#include "ZAVODbTables.h"
#include "ZAVOMetadata.h"
#include "db/DBScreen.h"
#include "gui/SqlWaitCursor.h"
#include "rtl/SysUtils.h"

#include "DMetaData.h"

namespace Zavolant {

namespace {
QString Q(const std::string& S) { return QString::fromStdString(S); }
std::string S(const QString& Q) { return Q.toStdString(); }
}  // namespace

void TfmWizardPump::CreateDataModule() { dmMetaData = new TdmMetaData(nullptr); }

void TfmWizardPump::FreeDataModule() {
    // The member is cleared before the delete, so a CloseDatabases call arriving meanwhile or
    // later returns at its null test.
    TdmMetaData* dm = dmMetaData;
    dmMetaData = nullptr;
    delete dm;
}

void TfmWizardPump::OpenSourceDatabase() { dmMetaData->OpenDatabase(GetSelectedSourceAlias()); }

void TfmWizardPump::CheckAndOpenTarget() {
    // Letter case is ignored, so "Sales" and "SALES" count as one alias; the test comes before the
    // target is opened.
    if (Rtl::SameText(GetSelectedSourceAlias(), GetSelectedTargetAlias()))
        throw Rtl::Exception(PumpSameAliasError);
    dmMetaData->OpenTargetDatabase(GetSelectedTargetAlias());
}

void TfmWizardPump::CloseDatabases() {
    if (!dmMetaData) return;
    dmMetaData->SQLMetaData->Close();
    dmMetaData->SQLTargetDB->Close();
}

// --- tables -----------------------------------------------------------------------------

void TfmWizardPump::LoadSourceTables() {
    // Both lists are emptied before the open, so a failed open leaves them empty rather than
    // showing another alias's tables.
    lbSourceTables->clear();
    lbTargetTables->clear();
    TZAVOSQLMetadata* tables = dmMetaData->tbTables;
    Gui::TBusyCursor busy;
    // Closes the table list on every way out; an exception leaving this destructor during
    // unwinding would end the program, so it is swallowed.
    struct TCloser {
        TZAVOSQLMetadata* T;
        ~TCloser() {
            try {
                T->Close();
            } catch (...) {
            }
        }
    } closer{tables};
    tables->Open();
    tables->First();
    Db::TField* name = tables->FieldByName(tables->GetMetadataNames()->META_TABLE_NAME());
    for (; !tables->Eof(); tables->Next()) AddSorted(lbSourceTables, Q(name->AsString()));
}

void TfmWizardPump::BuildMappings() {
    // Only the first build creates the dataset; later ones just drop the rows.
    if (cdsMappings->Active()) {
        cdsMappings->EmptyDataSet();
    } else {
        cdsMappings->CreateDataSet();
        cdsMappings->SetLogChanges(false);
    }
    cdsMappings->DisableControls();
    // Runs on failure too. Each step that may raise has its own try, so EnableControls is still
    // reached.
    struct TFinal {
        TfmWizardPump* F;
        ~TFinal() {
            Db::DBScreen().SetCursor(Db::crDefault);
            try {
                F->dmMetaData->SetShowMetaDetails(false);
            } catch (...) {
            }
            try {
                F->dmMetaData->tbTables->Close();
            } catch (...) {
            }
            F->cdsMappings->EnableControls();
        }
    } final{this};
    Db::DBScreen().SetCursor(Db::crHourGlass);
    dmMetaData->tbTables->Open();
    dmMetaData->SetShowMetaDetails(true);
    for (int i = 0; i < lbTargetTables->count(); ++i) AddMapping(S(lbTargetTables->item(i)->text()));
    cdsMappings->First();
}

void TfmWizardPump::AddMapping(const std::string& TableName) {
    TZAVOSQLMetadata* tables = dmMetaData->tbTables;
    // A name not found gets no mapping row and no error, so RunUpsize never sees that table.
    if (!tables->Locate(tables->GetMetadataNames()->META_TABLE_NAME(), Rtl::Variant(TableName), {})) return;
    TZAVOSQLMetadata* fields = dmMetaData->tbFields;
    cdsMappings->Append();
    try {
        cdsMappings->FieldByName("TABLENAME")->SetAsString(TableName);
        cdsMappings->FieldByName("FIELDSSTATUS")->SetAsString(PumpFieldsUnchanged);
        std::string mapping;
        if (fields->Active()) {
            Db::TField* column = fields->FieldByName(fields->GetMetadataNames()->META_COLUMN_NAME());
            // Columns ID and NAME give "ID=ID" and "NAME=NAME", one per line. TKeyLookup reads the
            // left side as the target field and the right as the source field.
            for (fields->First(); !fields->Eof(); fields->Next())
                mapping += column->AsString() + "=" + column->AsString() + "\r\n";
        }
        cdsMappings->FieldByName("FIELDSMAPPING")->SetAsString(mapping);
        // RunUpsize casts this number to TZAVOBatchMode and PrepareKeyLookup uses it as an index
        // into the rgBatchMode items, so both orders must agree.
        cdsMappings->FieldByName("BATCHMODE")->SetAsInteger(2);
        cdsMappings->Post();
    } catch (...) {
        // Drops the half-filled row; rows posted for earlier tables stay.
        cdsMappings->Cancel();
        throw;
    }
}

}  // namespace Zavolant
