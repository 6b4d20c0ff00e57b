#pragma once
// The Administrator's main window: the aliases of a connections file and the
// drivers of a drivers file, each edited in a working copy held in memory
// and written back only on Apply or Save Configuration As.
//
// Three independent conditions drive every enabling rule: which left page is
// shown (Databases or Configuration), whether changes are pending, and
// whether a database is open. The rules live in one update pass of the
// action list (ActionListUpdate and each action's rule), run whenever the
// application is idle.
#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>

#include "rtl/IniFiles.h"

class QCheckBox;
class QLineEdit;

class QLabel;
class QListWidget;
class QMenu;
class QTabWidget;
class QToolBar;
class QWidget;

namespace Zavolant {
class TdmMetaData;
class TZAVOMetadataNames;
namespace Db {
class TDataSource;
}
}  // namespace Zavolant

namespace Zavolant::Gui {
class TActionList;
class TValueListEditor;
class TDBGrid;
}  // namespace Zavolant::Gui

namespace Zavolant::Admin {

class TfmDBXAdmin : public QMainWindow {
    Q_OBJECT
public:
    // ProgramFolder (with a trailing separator) is where the program's files
    // are looked up; empty: the running program's folder.
    explicit TfmDBXAdmin(const QString& ProgramFolder = {}, QWidget* Parent = nullptr);
    ~TfmDBXAdmin() override;

    // State, as the enabling rules read it.
    bool AliasChanged() const { return FAliasChanged; }
    bool DriverChanged() const { return FDriverChanged; }
    QString ConfigFile() const;
    QString DriversFile() const;
    // The metadata data module: the browsed connection, its lists and table.
    TdmMetaData* DataModule() const { return dmMetaData.get(); }
    QString GetSelectedAlias() const;
    QString GetSelectedDriver() const;
    bool IsConnected() const;
    bool HasPendingChanges() const { return FAliasChanged || FDriverChanged; }
    bool CanEditAlias() const;
    // Whether a working copy of the connections file is loaded: while none
    // could be read, every command that needs one is disabled.
    bool HasConnections() const { return ConnIni != nullptr; }

    // Browsing: opens the selected alias, closes it again.
    void acOpenDBExecute();
    void acCloseDBExecute();
    // Names the three structure grids' columns after the set's answers.
    void BindGridColumns(TZAVOMetadataNames* Names);

    Gui::TActionList* ActionList() const { return FActionList; }
    // One update pass now (the same as at idle).
    void UpdateActions();

    // Rebuilds the context menus as when they open.
    void pmActionsPopup();
    void pmEditorPopup();

    // The editing aids of a parameter row with key Key: read-only, pick list.
    static bool IsReadOnlyKey(const QString& Key);
    static QStringList PickListOf(const QString& Key);
    // Why Name cannot be the name of an alias (empty: it can). Self is the
    // alias being renamed, which may keep its name in other letter case.
    QString CheckAliasName(const QString& Name, const QString& Self) const;
    // Why a parameter name or value cannot be written to an INI file (empty:
    // it can): what would not read back as the same line.
    static QString KeyProblem(const QString& Key);
    static QString ValueProblem(const QString& Value);

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildWindow();
    void BuildActions();
    void BuildMenus();
    void BuildDataStructurePage(QWidget* Page);

    void FormCreate();
    void FormShow();
    bool FormClose();
    void ActionListUpdate();

    void UpdateCaption();
    void UpdateHeaders();
    void UpdateTabVisibility();
    bool pcDatabasesChanging() const { return !HasPendingChanges(); }
    void pcDatabasesChange();
    void pcConfigurationChange();

    // Aliases.
    void LoadAliases();
    void ShowAliasParams();
    void SetupEditorItems(Gui::TValueListEditor* Editor);
    void StoreAliasParams();
    static void ClearSectionKeys(Rtl::TMemIniFile& Ini, const std::string& Section);
    void WriteAlias(const QString& Name, const QStringList& Lines);
    void RenameAlias();
    void SaveChangedFiles();
    void WriteCopy(Rtl::TMemIniFile& Ini);
    static std::unique_ptr<Rtl::TMemIniFile> ReadCopy(const QString& FileName);
    void StoreEditorRows(Rtl::TMemIniFile& Ini, const QString& Section, const Gui::TValueListEditor* Editor);
    void ShowSection(Gui::TValueListEditor* Editor, Rtl::TMemIniFile& Ini, const QString& Section);
    void SetConnectionsError(const QString& Why);
    bool ConfirmRecordedFile(const QString& Alias);
    void lbAliasDblClick(const QPoint& At);
    QStringList SectionLines(Rtl::TMemIniFile& Ini, const QString& Section) const;
    bool AskAliasName(const QString& Title, const QString& Prompt, const QString& Self, QString& Name);
    QString FreeAliasName(const QString& Base) const;
    void SelectAlias(const QString& Name);

    void lbAliasClick();
    void acApplyExecute();
    void acCancelExecute();
    void actnNewExecute();
    void acCloneExecute();
    void actnDeleteExecute();
    void actnOpenAccept();
    void actnSaveAsAccept();

    // Drivers.
    void LoadDrivers();
    void ShowDriverParams();
    void StoreDriverParams();
    void lbDriversClick();

    // Runs a command; an error is shown in the standard error box.
    template <class F>
    void Guard(F&& Step);

    void FillEditAction(QAction* Action, int Which);

    void ApplySchemaName();

    QString FProgramFolder;
    std::unique_ptr<TdmMetaData> dmMetaData;
    std::unique_ptr<Db::TDataSource> dsTabelle;
    std::unique_ptr<Db::TDataSource> dsCampiTabella;
    std::unique_ptr<Db::TDataSource> dsIndiciTabella;
    std::unique_ptr<Db::TDataSource> dsDataTable;
    bool FAliasChanged = false;
    bool FDriverChanged = false;
    bool FShownOnce = false;
    bool FSelecting = false;
    bool FClosing = false;
    QString FConnError;  // why no connections copy is loaded
    int FDatabasesPage = 0;
    std::unique_ptr<Rtl::TMemIniFile> ConnIni;
    std::unique_ptr<Rtl::TMemIniFile> DriversIni;

    Gui::TActionList* FActionList = nullptr;
    QToolBar* toMain = nullptr;
    QToolBar* toEdit = nullptr;
    QTabWidget* pcDatabases = nullptr;
    QTabWidget* pcConfiguration = nullptr;
    QWidget* tsDatabases = nullptr;
    QWidget* tsDrivers = nullptr;
    QWidget* tsRiepilogo = nullptr;
    QWidget* tsStrutture = nullptr;
    QWidget* tsDriverValues = nullptr;
    QListWidget* lbAlias = nullptr;
    QListWidget* lbDrivers = nullptr;
    Gui::TValueListEditor* vlEditor = nullptr;
    Gui::TValueListEditor* vlDriver = nullptr;
    QLabel* stDatabases = nullptr;
    QLabel* stConfiguration = nullptr;
    Gui::TDBGrid* dgTabelle = nullptr;
    Gui::TDBGrid* dgCampiTabella = nullptr;
    Gui::TDBGrid* dgIndiciTabella = nullptr;
    Gui::TDBGrid* dgData = nullptr;
    QLineEdit* edSchemaName = nullptr;
    QCheckBox* cbShowDetails = nullptr;
    QCheckBox* cbShowSysData = nullptr;
    QMenu* pmActions = nullptr;
    QMenu* pmEditor = nullptr;
};

// The program's picture, and making it the application's icon.
QIcon ProgramIcon();
void InstallProgramIcon();

// Fills Menu from the bar's buttons: a separator first, then one item per
// button bound to its action (disabled ones only with IncludeDisabled),
// separators as separators. Nothing when the bar is not showing.
void FillMenuFromToolBar(QMenu* Menu, QToolBar* Bar, bool IncludeDisabled);

// The entries a menu displays: separators at either end or after another
// separator are not shown.
QStringList DisplayedMenuItems(const QMenu* Menu);

}  // namespace Zavolant::Admin
