// The copy run: one batch move per mapping row, in grid order, every failure
// the batch move reports becoming a report row, and what ended the run (an
// error or Stop) with the tables it left out becoming rows too.
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <memory>
#include <vector>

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

// A table whose records keep failing lets the window react after this many
// report rows, or after this long, whichever comes first.
constexpr int ReportRowsPerReaction = 64;
constexpr std::chrono::milliseconds ReactionInterval{100};

// The fields of the open target table that make its primary key.
std::vector<Db::TField*> KeyFieldsOf(TZAVOTable& Table) {
    std::vector<Db::TField*> keys;
    for (Db::TField* field : *Table.Fields())
        if (field->ProviderFlags().Contains(Db::pfInKey)) keys.push_back(field);
    return keys;
}

// The batch move's key lookup for a target with a primary key: the target's
// rows are read once and kept ordered by the key, so each source record's
// row is found by a binary search; the key values are the source fields
// that the mapping pairs with the key fields.
class TKeyLookup {
public:
    TKeyLookup(TZAVOTable& Target, Db::TDataSet& Source, const std::vector<Db::TField*>& Keys,
               const Rtl::TStrings& Mappings)
        : FTarget(Target), FSource(Source) {
        std::vector<std::string> keyNames;
        for (Db::TField* key : Keys) {
            keyNames.push_back(key->FieldName());
            const std::string mapped = Mappings.Values(key->FieldName());
            FSourceNames.push_back(mapped.empty() ? key->FieldName() : mapped);
        }
        FKeyNames = Rtl::JoinFieldList(keyNames);
        // The in-memory order of the rows, not the table's statement order.
        Target.DataSnap::TCustomClientDataSet::SetIndexFieldNames(FKeyNames);
    }

    bool Find() {
        // The source opens inside the batch move: its fields are known from
        // the first record on.
        if (FSourceFields.empty())
            for (const std::string& name : FSourceNames) FSourceFields.push_back(FSource.FindField(name));
        std::vector<Rtl::Variant> values;
        for (Db::TField* field : FSourceFields) {
            if (!field) return false;  // no source value for the key: the append says why
            values.push_back(field->Value());
        }
        return FTarget.Locate(FKeyNames, values.size() == 1 ? values[0] : Rtl::Variant::Array(std::move(values)), {});
    }

private:
    TZAVOTable& FTarget;
    Db::TDataSet& FSource;
    std::string FKeyNames;
    std::vector<std::string> FSourceNames;
    std::vector<Db::TField*> FSourceFields;
};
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
    // Records that keep failing may make a table last long: the window
    // reacts between them now and then, so that Stop and closing are heard.
    if (++FReportedSinceReacting < ReportRowsPerReaction &&
        std::chrono::steady_clock::now() - FReactedAt < ReactionInterval)
        return;
    LetWindowReact();
    if (!FInProcess) NoltBatchMove->Stop();
}

void TfmWizardPump::LetWindowReact() {
    QApplication::processEvents();
    FReactedAt = std::chrono::steady_clock::now();
    FReportedSinceReacting = 0;
}

void TfmWizardPump::ReportRunEnd(const std::string& Message, const std::vector<std::string>& NotCopied) {
    AddReportLine(cdsMappings->FieldByName("TABLENAME")->AsString(), PumpOpRunEnded, Message + "\r\n");
    for (const std::string& table : NotCopied)
        AddReportLine(table, PumpOpNotCopied, Rtl::Format(PumpTableNotCopied, {table}) + "\r\n");
}

void TfmWizardPump::OpenTargetTable(TZAVOTable& Table) {
    try {
        Table.Open();
    } catch (const Rtl::Exception&) {
        // A table the target does not have is said as such, naming the alias;
        // any other failure keeps its own message.
        bool listed = true;
        try {
            Rtl::TStringList names;
            dmMetaData->SQLTargetDB->GetTableNames(names);
            listed = false;
            for (int i = 0; i < names.Count() && !listed; ++i)
                listed = Rtl::SameText(names.Strings(i), Table.TableName()) ||
                         Rtl::SameText(names.Strings(i), Table.TableNameAsWritten());
        } catch (const Rtl::Exception&) {
            // the list cannot be read either: the open's own error tells more
        }
        if (!listed)
            throw Db::EDatabaseError(Rtl::Format(PumpNoTargetTable, {Table.TableNameAsWritten(), GetSelectedTargetAlias()}));
        throw;
    }
}

bool TfmWizardPump::PrepareKeyLookup(TZAVOTable& Table, const std::string& TableName, int Mode) {
    NoltBatchMove->OnFindKey = nullptr;
    if (Mode != batUpdate && Mode != batAppendUpdate) return true;
    const std::vector<Db::TField*> keys = KeyFieldsOf(Table);
    if (keys.empty()) {
        const std::string caption = S(rgBatchMode->Items().value(Mode));
        AddReportLine(TableName, PumpOpUpdate, Rtl::Format(PumpUpdateModeNoKey, {caption, TableName}) + "\r\n");
        return false;
    }
    // Read before the first record: a target that cannot be read ends the
    // run here rather than failing each record. The table's own FetchAll
    // reads nothing while it shows no row (PacketRecords 0): ask its rows.
    Table.DataSnap::TCustomClientDataSet::FetchAll();
    // An empty target has no row to update: every record is appended, with
    // no lookup, so the batch move can let go of each once it is on the
    // server and a copy of any size holds a bounded number of rows.
    if (Table.RecordCount() == 0) return true;
    auto lookup = std::make_shared<TKeyLookup>(Table, *NoltBatchMove->Source(), keys, *NoltBatchMove->Mappings());
    NoltBatchMove->OnFindKey = [lookup](Rtl::TObject*, bool& Found) { Found = lookup->Find(); };
    return true;
}

void TfmWizardPump::RunUpsize() {
    ClearReport();
    cdsMappings->First();
    std::unique_ptr<TZAVOQuery> query;
    std::unique_ptr<TZAVOTable> table;
    SetRunControlsEnabled(false);
    // The report page is not shown during the run: its views read the rows
    // once at the end, so that a report row costs the same however many
    // there are.
    cdsReport->DisableControls();
    struct TFinal {
        TfmWizardPump* F;
        std::unique_ptr<TZAVOQuery>& Query;
        std::unique_ptr<TZAVOTable>& Table;
        ~TFinal() {
            F->cdsReport->EnableControls();
            try {
                F->NextPage();
            } catch (...) {
                // from the mapping page the move runs no step
            }
            F->ProgressBar->hide();
            F->SetInProcess(false);
            F->NoltBatchMove->SetSource(nullptr);
            F->NoltBatchMove->SetDestination(nullptr);
            F->NoltBatchMove->OnFindKey = nullptr;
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
    // The tables in grid order, for the rows of those a run leaves out.
    std::vector<std::string> tables;
    for (; !cdsMappings->Eof(); cdsMappings->Next()) tables.push_back(cdsMappings->FieldByName("TABLENAME")->AsString());
    cdsMappings->First();
    std::size_t next = 0;  // the first table whose copy has not begun
    auto notCopied = [&] { return std::vector<std::string>(tables.begin() + static_cast<std::ptrdiff_t>(next), tables.end()); };
    auto stopped = [&] {
        if (!FCloseAfterRun)
            Gui::Dialogs().MessageDlg(this, "Information", PumpStopped, Gui::mtInformation, {Gui::mbOK});
        ReportRunEnd(PumpStopped, notCopied());
    };
    SetInProcess(true);
    try {
        while (!cdsMappings->Eof()) {
            ProgressBar->setValue(ProgressBar->value() + 1);
            // Between tables the window always reacts (Stop, close).
            LetWindowReact();
            if (!FInProcess) {
                stopped();
                break;
            }
            const std::string tableName = cdsMappings->FieldByName("TABLENAME")->AsString();
            query->Close();
            // The name is a table's, never SQL of its own: quoted where it must be.
            query->SQL()->SetText(Db::SqlSelect("*", SourceDialect(*query).WriteTableName(tableName)));
            table->Close();
            // The last table's key order must not reach this one's open.
            table->DataSnap::TCustomClientDataSet::SetIndexFieldNames("");
            table->SetTableName(tableName);
            table->SetPacketRecords(0);
            OpenTargetTable(*table);
            const int mode = cdsMappings->FieldByName("BATCHMODE")->AsInteger();
            NoltBatchMove->SetMode(static_cast<TZAVOBatchMode>(mode));
            Rtl::TStringList mappings;
            mappings.SetText(cdsMappings->FieldByName("FIELDSMAPPING")->AsString());
            NoltBatchMove->SetMappings(mappings);
            const bool accepted = PrepareKeyLookup(*table, tableName, mode);
            ++next;
            if (accepted) {
                NoltBatchMove->Execute();
                if (NoltBatchMove->Stopped()) {  // between two records of this table
                    stopped();
                    break;
                }
            }
            cdsMappings->Next();
        }
    } catch (const std::exception& E) {
        // The dialog shows the error; the report keeps it with the tables left out.
        ReportRunEnd(E.what(), notCopied());
        throw;
    }
}

}  // namespace Zavolant
