#pragma once
// Unit FWizardPump: the Data Pump's one window, a five-page wizard. Page 0
// chooses the source alias, page 1 the target alias, page 2 the tables,
// page 3 shows one mapping row per chosen table (field pairs and batch
// mode), and the copy run started there ends on page 4 with the report of
// every failure, which can be saved as an XML data packet.
//
// The window reaches the databases only through its data module (source
// "DbxConfig", target "DbxTarget") and lists aliases through the default
// session. Page steps raise; the actions' handlers show what they raise in
// a message box (the application's standard exception dialog) and the page
// stays as it was. Tests call the methods directly to see the exceptions.
#include <QMainWindow>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DBControls.h"
#include "datasnap/DBClient.h"
#include "db/DataSource.h"
#include "gui/ActionList.h"
#include "gui/DataGrid.h"
#include "gui/ValueListEditor.h"

class QAction;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace Zavolant {

class TdmMetaData;
class TZAVOBatchMove;
class TZAVOTable;

// Adds Text to a list kept sorted as the platform's sorted list boxes are
// (letter case ignored first, then as written).
void AddSorted(QListWidget* List, const QString& Text);

class TfmWizardPump : public QMainWindow {
    Q_OBJECT
public:
    // FormCreate: builds the window, the data module and the two client
    // datasets, and sets the application's help file.
    explicit TfmWizardPump(QWidget* Parent = nullptr);
    // FormDestroy: closes both connections and frees the data module.
    ~TfmWizardPump() override;

    TdmMetaData* dmMetaData = nullptr;

    // --- pages and their controls (objectName = the component name)
    QTabWidget* PageControl;
    QWidget* tsSourceAlias;
    QWidget* tsTargetAlias;
    QWidget* tsTables;
    QWidget* tsMappings;
    QWidget* tsReport;
    QPlainTextEdit* MemoSource;
    QPlainTextEdit* MemoDest;
    QPlainTextEdit* MemoTables;
    QPlainTextEdit* MemoMappings;
    QPlainTextEdit* MemoResult;
    QListWidget* lbAlias;
    Gui::TValueListEditor* vlEditor;
    QListWidget* lbDest;
    Gui::TValueListEditor* vlDest;
    QGroupBox* gbSourceTables;
    QListWidget* lbSourceTables;
    QWidget* paTableButtons;
    QListWidget* lbTargetTables;
    Gui::TDBGrid* DBGrid1;
    QWidget* paData;
    QGroupBox* gbPK;
    QLineEdit* edCommitCount;
    QGroupBox* gbFieldsMapping;
    TDBMemo* MemoFieldMappings;
    TDBRadioGroup* rgBatchMode;
    Gui::TDBGrid* DBGrid2;
    TDBMemo* DBMemoError;
    QWidget* paBottom;
    QProgressBar* ProgressBar;
    QWidget* paButtons;
    QPushButton* StopButton;
    QPushButton* BackButton;
    QPushButton* NextButton;
    QPushButton* UpsizeButton;
    QPushButton* HomeButton;
    QPushButton* ExitButton;

    // --- actions, in list order
    Gui::TActionList* ActionList;
    QAction* ExitAction;
    QAction* HelpAction;
    QAction* NextAction;
    QAction* BackAction;
    QAction* UpsizeAction;
    QAction* HomeAction;
    QAction* AddTableAction;
    QAction* RemoveTableAction;
    QAction* AddAllAction;
    QAction* RemoveAllAction;
    QAction* AboutAction;
    QAction* SaveReportAction;
    QAction* StopAction;
    QAction* LoadConnAction;

    // --- the mapping rows and the report
    DataSnap::TClientDataSet* cdsMappings;
    Db::TDataSource* dsMappings;
    DataSnap::TClientDataSet* cdsReport;
    Db::TDataSource* dsReports;
    TZAVOBatchMove* NoltBatchMove = nullptr;

    bool InProcess() const { return FInProcess; }
    void SetInProcess(bool Value);

    // --- page moves and the steps they run (raise on failure)
    void NextPage();
    void PriorPage();
    void GoFirstPage();
    bool IsFirstPage() const;
    bool CanGoBack() const { return !IsFirstPage(); }
    bool CanGoHome() const { return !IsFirstPage(); }
    bool CanGoNext() const;
    bool CanUpsize() const;
    bool CanExit() const { return true; }
    void UpdateCaption();
    void LoadSourceAliases();
    void ShowSourceAliasParams();
    std::string GetSelectedSourceAlias() const;
    void LoadTargetAliases();
    void ShowTargetAliasParams();
    std::string GetSelectedTargetAlias() const;
    void OpenSourceDatabase();
    void CheckAndOpenTarget();
    void CloseDatabases();
    void LoadSourceTables();
    void SelectTable(int Index);
    void DeselectTable(int Index);
    void CloseWizard();

    // --- mappings
    void BuildMappings();
    void AddMapping(const std::string& TableName);
    void cdsMappingsCalcFields(Db::TDataSet* DataSet);

    // --- the copy run and its report
    void RunUpsize();
    void AddReportLine(const std::string& Object, const std::string& Operation, const std::string& Error);
    void ClearReport();
    // Saves the report to FileName as a UTF-8 XML data packet.
    void SaveReport(const std::string& FileName);

    // Runs Step; what it raises is shown in the error message box.
    void Guarded(const std::function<void()>& Step);


protected:
    void showEvent(QShowEvent* Event) override;    // FormShow
    void closeEvent(QCloseEvent* Event) override;  // FormClose
    bool eventFilter(QObject* Watched, QEvent* Event) override;  // tsTablesResize

private:
    void CreatePages();
    void CreateActions();
    void CreateMenu();
    void CreateDataSets();
    void CreateDataModule();
    void CreateBatchMove();
    void FreeBatchMove();
    void FreeDataModule();
    void tsTablesResize();
    void SetRunControlsEnabled(bool Value);
    // The four error handlers of the batch move share this one.
    void ReportBatchError(const std::string& Operation, const std::string& ErrMsg);
    // The run's own steps (FWizardPumpRun.cpp).
    void LetWindowReact();
    // The rows of what ended a run (the current mapping row's table) and of
    // the tables whose copy had not begun.
    void ReportRunEnd(const std::string& Message, const std::vector<std::string>& NotCopied);
    // Gives the batch move the key lookup of an update mode; false when the
    // table is refused (no primary key), with its report row.
    bool PrepareKeyLookup(TZAVOTable& Table, const std::string& TableName, int Mode);
    // Opens the run's target table; one the target lacks is named with the alias.
    void OpenTargetTable(TZAVOTable& Table);

    std::string FCaption;
    bool FInProcess = false;
    bool FCloseAfterRun = false;
    bool FClosing = false;
    // When the window last reacted during a run, and the report rows since:
    // a table whose records keep failing lets it react between records.
    std::chrono::steady_clock::time_point FReactedAt{};
    int FReportedSinceReacting = 0;
};

}  // namespace Zavolant
