// The copy run: one batch move per mapping row, in grid order, every failure
// the batch move reports becoming a report row.
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <memory>

#include "FWizardPump.h"
#include "PumpConsts.h"
#include "ZAVODbTables.h"
#include "db/SqlText.h"
#include "gui/Dialogs.h"
#include "rtl/SysUtils.h"

#include "DMetaData.h"
#include "dbtables/BatchMove.h"

namespace Zavolant {

namespace {
std::string S(const QString& Q) { return Q.toStdString(); }

// The source server's dialect, from the query's database (opened by then).
const Db::TSqlDialect& SourceDialect(TZAVOQuery& Query) {
    if (TZAVODatabase* database = Query.GetDatabase())
        if (Dbx::TSQLConnection* connection = database->SQLConnection())
            if (const Db::TSqlDialect* dialect = connection->Dialect()) return *dialect;
    return Db::StandardSqlDialect();
}
}  // namespace

void TfmWizardPump::CreateBatchMove() {
    NoltBatchMove = new TZAVOBatchMove(nullptr);
    NoltBatchMove->SetName("NoltBatchMove");
    NoltBatchMove->OnAppendError = [this](Rtl::TObject*, const std::string& ErrMsg) {
        ReportBatchError(PumpOpAppend, ErrMsg);
    };
    NoltBatchMove->OnUpdateError = [this](Rtl::TObject*, const std::string& ErrMsg) {
        ReportBatchError(PumpOpUpdate, ErrMsg);
    };
    NoltBatchMove->OnDeleteError = [this](Rtl::TObject*, const std::string& ErrMsg) {
        ReportBatchError(PumpOpDelete, ErrMsg);
    };
    NoltBatchMove->OnUnespectedError = [this](Rtl::TObject*, const std::string& ErrMsg) {
        ReportBatchError(PumpOpBatch, ErrMsg);
    };
}

void TfmWizardPump::FreeBatchMove() {
    delete NoltBatchMove;
    NoltBatchMove = nullptr;
}

void TfmWizardPump::ReportBatchError(const std::string& Operation, const std::string& ErrMsg) {
    std::string text = ErrMsg + "\r\n";
    const Rtl::TStrings& values = *NoltBatchMove->RecordValueList();
    for (int i = 0; i < values.Count(); ++i) text += values.Strings(i) + "\r\n";
    AddReportLine(cdsMappings->FieldByName("TABLENAME")->AsString(), Operation, text);
}

void TfmWizardPump::RunUpsize() {
    ClearReport();
    cdsMappings->First();
    std::unique_ptr<TZAVOQuery> query;
    std::unique_ptr<TZAVOTable> table;
    SetRunControlsEnabled(false);
    struct TFinal {
        TfmWizardPump* F;
        std::unique_ptr<TZAVOQuery>& Query;
        std::unique_ptr<TZAVOTable>& Table;
        ~TFinal() {
            try {
                F->NextPage();
            } catch (...) {
                // from the mapping page the move runs no step
            }
            F->ProgressBar->hide();
            F->SetInProcess(false);
            F->NoltBatchMove->SetSource(nullptr);
            F->NoltBatchMove->SetDestination(nullptr);
            Query.reset();
            Table.reset();
            F->SetRunControlsEnabled(true);
            if (F->FCloseAfterRun) {
                F->FCloseAfterRun = false;
                F->FClosing = true;
                QTimer::singleShot(0, F, [F = F] { F->close(); });
            }
        }
    } final{this, query, table};

    CloseDatabases();
    OpenSourceDatabase();
    CheckAndOpenTarget();
    ProgressBar->setMaximum(cdsMappings->RecordCount());
    ProgressBar->setValue(0);
    ProgressBar->show();
    query = std::make_unique<TZAVOQuery>(nullptr);
    table = std::make_unique<TZAVOTable>(nullptr);
    query->SetDatabaseName(dmMetaData->SQLMetaData->DatabaseName());
    table->SetDatabaseName(dmMetaData->SQLTargetDB->DatabaseName());
    table->SetUpdateMode(Db::upWhereKeyOnly);
    NoltBatchMove->SetSource(query.get());
    NoltBatchMove->SetDestination(table.get());
    NoltBatchMove->SetCommitCount(Rtl::StrToInt(S(edCommitCount->text())));
    SetInProcess(true);
    while (!cdsMappings->Eof()) {
        ProgressBar->setValue(ProgressBar->value() + 1);
        // The one point of a run at which the window reacts (Stop, close).
        QApplication::processEvents();
        if (!FInProcess) {
            if (!FCloseAfterRun)
                Gui::Dialogs().MessageDlg(this, "Information", PumpStopped, Gui::mtInformation, {Gui::mbOK});
            break;
        }
        const std::string tableName = cdsMappings->FieldByName("TABLENAME")->AsString();
        query->Close();
        // The name is a table's, never SQL of its own: quoted where it must be.
        query->SQL()->SetText(Db::SqlSelect("*", SourceDialect(*query).WriteTableName(tableName)));
        table->Close();
        table->SetTableName(tableName);
        table->SetPacketRecords(0);
        table->Open();
        const int mode = cdsMappings->FieldByName("BATCHMODE")->AsInteger();
        if (mode == batUpdate) {
            // Nothing tells the batch move how to find a target row, so an
            // update would read every source row and change nothing: say so.
            AddReportLine(tableName, PumpOpUpdate,
                          Rtl::Format(PumpUpdateModeNoKey, {std::string("Only Update"), tableName}) + "\r\n");
        } else {
            NoltBatchMove->SetMode(static_cast<TZAVOBatchMode>(mode));
            Rtl::TStringList mappings;
            mappings.SetText(cdsMappings->FieldByName("FIELDSMAPPING")->AsString());
            NoltBatchMove->SetMappings(mappings);
            NoltBatchMove->Execute();
        }
        cdsMappings->Next();
    }
}

}  // namespace Zavolant
