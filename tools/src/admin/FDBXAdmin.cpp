/*
 * Runs the main window that edits an aliases file and a drivers file through working copies held
 * in memory. Choosing a list entry shows its section in a value editor; an edit there sets a
 * changed flag, which locks that list until Apply or Cancel. Apply checks the rows, stores them in
 * the copy and writes the copy to disk, while Cancel reads the file again. An alias can also be
 * opened, which fills the data structure page from the metadata module. Commands run through
 * Guard, which turns exceptions into an error box.
 */
#include "FDBXAdmin.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "AdminFiles.h"
#include "AdminIcons.h"
#include "AdminStrings.h"
#include "FAboutNolt.h"
#include "FSelectOption.h"
#include "DMetaData.h"
#include "ZAVODbTables.h"
#include "ZAVOMetadata.h"
#include "db/DataSource.h"
#include "gui/ActionList.h"
#include "gui/DataGrid.h"
#include "gui/Dialogs.h"
#include "gui/Help.h"
#include "gui/ValueListEditor.h"
#include "gui/VersionInfo.h"

namespace Zavolant::Admin {

namespace {

// Both conversions go through UTF-8, so names beyond ASCII pass unchanged between the widgets and
// the ini classes.
QString Q(const std::string& S) { return QString::fromStdString(S); }
std::string S(const QString& Value) { return Value.toStdString(); }

// The four keys whose value names a library file: never edited by hand.
const char* const ReadOnlyKeys[] = {"VendorName", "GetDriverFunc", "LibraryName", "VendorLib"};
// PickListOf looks for these inside the upper-cased key, so new entries must be written in upper
// case. A key such as "Multiple Transaction" then matches.
const char* const SwitchKeys[] = {"AUTHENTICATION", "LONGSTRINGS", "ENABLEBCD",  "FETCHALL",
                                  "PREPARED",       "MULTIPLE TRANSACTION", "TRIM CHAR", "TRIMFIXEDCHAR"};

enum TEditKind { ekCut, ekCopy, ekPaste, ekSelectAll, ekUndo };

// The line edit that the standard edit commands act on: the focused one, or
// the line of a focused editable combo box (a pick-list cell).
QLineEdit* FocusedEdit() {
    QWidget* w = QApplication::focusWidget();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e;
    // A combo box that cannot be edited has no line edit and returns null, which the callers treat
    // as no edit at all.
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->lineEdit();
    return nullptr;
}

bool EditActionEnabled(int Which) {
    QLineEdit* e = FocusedEdit();
    if (!e) return false;
    switch (Which) {
        // A field that hides its text, such as a password, can be neither cut nor copied, so these
        // two commands are disabled for it as well.
        case ekCut: return e->hasSelectedText() && !e->isReadOnly() && e->echoMode() == QLineEdit::Normal;
        case ekCopy: return e->hasSelectedText() && e->echoMode() == QLineEdit::Normal;
        // Only text on the clipboard counts; a copied image leaves Paste disabled.
        case ekPaste: return !e->isReadOnly() && !QApplication::clipboard()->text().isEmpty();
        case ekSelectAll: return !e->text().isEmpty();
        case ekUndo: return e->isUndoAvailable();
    }
    return false;
}

void RunEditAction(int Which) {
    // The focus is looked up again because it may have moved since the command was last enabled.
    QLineEdit* e = FocusedEdit();
    if (!e) return;
    switch (Which) {
        case ekCut: e->cut(); break;
        case ekCopy: e->copy(); break;
        case ekPaste: e->paste(); break;
        case ekSelectAll: e->selectAll(); break;
        case ekUndo: e->undo(); break;
    }
}

QLabel* HeaderText(const QString& Name, const QString& Text, QWidget* Parent) {
    auto* label = new QLabel(Text, Parent);
    label->setObjectName(Name);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAutoFillBackground(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QFrame* HeaderPanel(const QString& Name, QLabel* Header, QWidget* Parent) {
    auto* panel = new QFrame(Parent);
    panel->setObjectName(Name);
    panel->setFixedHeight(24);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(Header);
    Header->setParent(panel);
    return panel;
}

// The content of a working copy, put back when a change of several steps
// fails halfway, so that a failed command leaves the copy as it was.
class TCopySnapshot {
public:
    // A null copy makes the snapshot do nothing, which acApplyExecute uses for a copy without
    // changes. The snapshot keeps only a pointer, so the copy must neither die nor be replaced
    // before Restore.
    explicit TCopySnapshot(Rtl::TMemIniFile* Ini) : FIni(Ini) {
        if (FIni) FIni->GetStrings(FLines);
    }
    void Restore() {
        if (FIni) FIni->SetStrings(FLines);
    }

private:
    Rtl::TMemIniFile* FIni;
    Rtl::TStringList FLines;
};

bool BreaksLine(const QString& Text) {
    return Text.contains('\n') || Text.contains('\r') || Text.contains(QChar(0));
}

// Takes the text before the first "=", so "A=b=c" gives A; a line without "=" is returned whole.
QString KeyOf(const QString& Line) { return Line.section('=', 0, 0); }

// The layout makes the page the parent of Content, so widgets created without a parent are owned
// once they pass through here. The page itself gets its parent from addTab.
QWidget* FilledPage(const QString& Name, QWidget* Content) {
    auto* page = new QWidget;
    page->setObjectName(Name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Content);
    return page;
}

}  // namespace

// The program's own picture: a small database drum.
QIcon ProgramIcon() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 60, 120), 1.5));
    p.setBrush(QColor(70, 130, 200));
    p.drawRect(QRectF(5, 8, 22, 16));
    p.drawEllipse(QRectF(5, 19, 22, 8));
    // The lid is painted last, in a lighter colour, so that it covers the upper edge of the body.
    p.setBrush(QColor(140, 190, 240));
    p.drawEllipse(QRectF(5, 4, 22, 8));
    return QIcon(pm);
}

void InstallProgramIcon() { QApplication::setWindowIcon(ProgramIcon()); }

// The menu receives the toolbar's own action objects, so an item and its button share state and
// effect. A hidden bar, or one in a hidden or disabled panel, adds nothing, not even the leading
// separator.
void FillMenuFromToolBar(QMenu* Menu, QToolBar* Bar, bool IncludeDisabled) {
    if (!Bar || !Bar->isVisible()) return;
    if (QWidget* parent = Bar->parentWidget(); parent && (!parent->isEnabled() || !parent->isVisible())) return;
    const QList<QAction*> buttons = Bar->actions();
    if (buttons.isEmpty()) return;
    Menu->addSeparator();
    for (QAction* action : buttons) {
        if (action->isSeparator()) {
            Menu->addSeparator();
            continue;
        }
        if (!IncludeDisabled && !action->isEnabled()) continue;
        // A checked command of a radio group is a state, not a command.
        if (action->isCheckable() && action->isChecked() && action->actionGroup()) continue;
        Menu->addAction(action);
    }
}

// Gives the items as a user sees them: leading and trailing separators are dropped and runs of
// them become one. A separator, Open, two separators, New and a separator give "Open", "-", "New".
QStringList DisplayedMenuItems(const QMenu* Menu) {
    QStringList items;
    for (QAction* a : Menu->actions()) {
        if (!a->isVisible()) continue;
        if (a->isSeparator()) {
            if (!items.isEmpty() && items.last() != "-") items << "-";
        } else
            items << a->text();
    }
    while (!items.isEmpty() && items.last() == "-") items.removeLast();
    return items;
}

// An exception must not escape from a slot or event handler into Qt's event loop, so it ends here
// in an error box. What the step did before it threw stays done, which is why steps that change a
// working copy restore it themselves and throw again. The caller goes on after a failure and must
// look at the state to notice one.
template <class F>
void TfmDBXAdmin::Guard(F&& Step) {
    try {
        Step();
    } catch (const std::exception& E) {
        Gui::Dialogs().ShowError(this, QString::fromUtf8(E.what()));
    }
}

TfmDBXAdmin::TfmDBXAdmin(const QString& ProgramFolder, QWidget* Parent)
    : QMainWindow(Parent), FProgramFolder(ProgramFolder.isEmpty() ? Q(Gui::ProgramFolder()) : ProgramFolder) {
    // The order is fixed: the actions go into the toolbars made here, the menus look the actions
    // up by name, and FormCreate fills widgets that the others have made.
    BuildWindow();
    BuildActions();
    BuildMenus();
    FormCreate();
}

TfmDBXAdmin::~TfmDBXAdmin() {
    // The grids let go of the data sources, and these of the module's
    // datasets, before any of them dies.
    for (Gui::TDBGrid* grid : {dgTabelle, dgCampiTabella, dgIndiciTabella, dgData}) grid->SetDataSource(nullptr);
    // FormCreate makes the sources, so a pointer can still be empty if it did not get that far.
    for (auto* ds : {dsTabelle.get(), dsCampiTabella.get(), dsIndiciTabella.get(), dsDataTable.get()})
        if (ds) ds->SetDataSet(nullptr);
    if (dmMetaData) {
        try {
            // An error while closing is dropped, since an exception must not leave a destructor.
            dmMetaData->SQLMetaData->Close();
        } catch (const std::exception&) {
        }
    }
    // The working copies die unwritten.
    ConnIni.reset();
    DriversIni.reset();
    dmMetaData.reset();
}

// ---------------------------------------------------------------- layout

void TfmDBXAdmin::BuildWindow() {
    setObjectName("fmDBXAdmin");
    QFont font("Segoe UI");
    font.setPixelSize(11);
    setFont(font);
    setMinimumSize(400, 300);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        pmActionsPopup();
        pmActions->exec(mapToGlobal(At));
    });

    auto* central = new QWidget(this);
    central->setObjectName("paMain");
    auto* main = new QVBoxLayout(central);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    setCentralWidget(central);

    auto* paToolbars = new QFrame(central);
    paToolbars->setObjectName("paToolbars");
    paToolbars->setFixedHeight(27);
    auto* bars = new QHBoxLayout(paToolbars);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    toMain = new QToolBar(paToolbars);
    toMain->setObjectName("toMain");
    toEdit = new QToolBar(paToolbars);
    toEdit->setObjectName("toEdit");
    for (QToolBar* bar : {toMain, toEdit}) {
        bar->setIconSize(QSize(16, 16));
        bar->setFixedHeight(27);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bars->addWidget(bar);
    }
    bars->addStretch();
    auto* imagePanel = new QFrame(paToolbars);
    imagePanel->setObjectName("ImagePanel");
    imagePanel->setFixedWidth(76);
    imagePanel->setFrameShape(QFrame::Panel);
    imagePanel->setFrameShadow(QFrame::Sunken);
    auto* imageLayout = new QHBoxLayout(imagePanel);
    imageLayout->setContentsMargins(1, 1, 1, 1);
    auto* image = new QLabel(imagePanel);
    image->setObjectName("Image");
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(ProgramIcon().pixmap(22, 22));
    imageLayout->addWidget(image);
    bars->addWidget(imagePanel);
    main->addWidget(paToolbars);

    auto* split = new QSplitter(Qt::Horizontal, central);
    split->setObjectName("VertSplitter");
    split->setHandleWidth(4);
    // Neither half can be dragged shut; each keeps at least its minimum width of 50.
    split->setChildrenCollapsible(false);
    main->addWidget(split, 1);

    // Left half: aliases or drivers.
    auto* paLeft = new QWidget(split);
    paLeft->setObjectName("paLeft");
    paLeft->setMinimumWidth(50);
    auto* left = new QVBoxLayout(paLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    stDatabases = HeaderText("stDatabases", SAllDatabaseAliases, paLeft);
    left->addWidget(HeaderPanel("paTop", stDatabases, paLeft));
    pcDatabases = new QTabWidget(paLeft);
    pcDatabases->setObjectName("pcDatabases");
    // Both page names stay readable in the narrow left half.
    pcDatabases->setUsesScrollButtons(false);
    pcDatabases->tabBar()->setStyleSheet("QTabBar::tab { padding: 4px 6px; }");
    // Made without a parent: FilledPage puts the list into a page, which then owns it.
    lbAlias = new QListWidget;
    lbAlias->setObjectName("lbAlias");
    lbDrivers = new QListWidget;
    lbDrivers->setObjectName("lbDrivers");
    tsDatabases = FilledPage("tsDatabases", lbAlias);
    tsDrivers = FilledPage("tsDrivers", lbDrivers);
    pcDatabases->addTab(tsDatabases, "Databases");
    pcDatabases->addTab(tsDrivers, "Configuration");
    left->addWidget(pcDatabases, 1);

    // Right half: the chosen alias's or driver's parameters.
    auto* paClient = new QWidget(split);
    paClient->setObjectName("paClient");
    paClient->setMinimumWidth(50);
    auto* right = new QVBoxLayout(paClient);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    stConfiguration = HeaderText("stConfiguration", "Definition of", paClient);
    right->addWidget(HeaderPanel("paTopRight", stConfiguration, paClient));
    pcConfiguration = new QTabWidget(paClient);
    pcConfiguration->setObjectName("pcConfiguration");
    vlEditor = new Gui::TValueListEditor;
    vlEditor->setObjectName("vlEditor");
    vlDriver = new Gui::TValueListEditor;
    vlDriver->setObjectName("vlDriver");
    for (Gui::TValueListEditor* editor : {vlEditor, vlDriver}) {
        editor->SetKeysEditable(true);
        editor->SetTitles("Key", "Value");
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        // The filter adds Insert for a new row and Ctrl+Delete for removing one, both handled in
        // eventFilter.
        editor->installEventFilter(this);
        editor->horizontalHeader()->setStretchLastSection(true);
        // Column 0 holds the keys, and each column has its own check. StoreEditorRows applies the
        // same two checks again to every row that is not wholly empty before anything is stored.
        editor->OnCheckText = [](int Column, const QString& Text) {
            return Column == 0 ? KeyProblem(Text) : ValueProblem(Text);
        };
        editor->OnRefused = [this](const QString& Why) { statusBar()->showMessage(Why); };
        editor->setColumnWidth(0, 150);
        connect(editor, &QWidget::customContextMenuRequested, this, [this, editor](const QPoint& At) {
            pmEditorPopup();
            pmEditor->exec(editor->viewport()->mapToGlobal(At));
        });
    }
    vlEditor->setColumnWidth(1, 575);
    vlDriver->setColumnWidth(1, 374);
    tsRiepilogo = FilledPage("tsRiepilogo", vlEditor);
    tsStrutture = new QWidget;
    tsStrutture->setObjectName("tsStrutture");
    BuildDataStructurePage(tsStrutture);
    tsDriverValues = FilledPage("tsDriverValues", vlDriver);
    pcConfiguration->addTab(tsRiepilogo, "Definition");
    pcConfiguration->addTab(tsStrutture, "Data structure");
    pcConfiguration->addTab(tsDriverValues, "Driver Parameters");
    right->addWidget(pcConfiguration, 1);

    split->addWidget(paLeft);
    split->addWidget(paClient);
    // With stretch 0 on the left and 1 on the right, width gained by enlarging the window goes to
    // the parameters.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // 175 + 849 = 1024, the window width that FormCreate sets at 96 dots per inch.
    split->setSizes({175, 849});

    statusBar()->setObjectName("StatusBar1");

    Gui::SetHelpContext(this, 20);
    Gui::SetHelpContext(vlEditor, 50);
    Gui::SetHelpContext(tsStrutture, 60);
    Gui::SetHelpContext(vlDriver, 65);

    pmActions = new QMenu(this);
    pmActions->setObjectName("pmActions");
    connect(pmActions, &QMenu::aboutToShow, this, [this] { pmActionsPopup(); });
    pmEditor = new QMenu(this);
    pmEditor->setObjectName("pmEditor");
    connect(pmEditor, &QMenu::aboutToShow, this, [this] { pmEditorPopup(); });

    // Fires for the keyboard as well as the mouse. Code that refills the list or moves the
    // selection blocks this signal and then shows the parameters itself where that is needed.
    connect(lbAlias, &QListWidget::currentRowChanged, this, [this] {
        if (!FSelecting) Guard([this] { lbAliasClick(); });
    });
    // Mouse events of an item view arrive at its viewport, not at the list itself, so the filter
    // has to sit there.
    lbAlias->viewport()->installEventFilter(this);
    connect(lbDrivers, &QListWidget::currentRowChanged, this, [this] {
        if (!FSelecting) Guard([this] { lbDriversClick(); });
    });
    // Filling the editor from code must not count as an edit, so ShowAliasParams clears this flag
    // after it has loaded a section.
    vlEditor->OnStringsChange = [this] { FAliasChanged = true; };
    vlDriver->OnStringsChange = [this] { FDriverChanged = true; };
    connect(pcDatabases, &QTabWidget::currentChanged, this, [this](int Index) {
        // FDatabasesPage is the last page that was accepted, so nothing is to be done when the
        // signal names that page again.
        if (Index == FDatabasesPage) return;
        if (!pcDatabasesChanging()) {
            // Leaving the page is refused while changes are pending.
            QSignalBlocker block(pcDatabases);
            // The tab has already changed when the signal arrives, so a refusal has to set it
            // back; the blocker keeps that step from being handled as another change.
            pcDatabases->setCurrentIndex(FDatabasesPage);
            return;
        }
        FDatabasesPage = Index;
        Guard([this] { pcDatabasesChange(); });
    });
    connect(pcConfiguration, &QTabWidget::currentChanged, this, [this] { Guard([this] { pcConfigurationChange(); }); });
}

void TfmDBXAdmin::BuildDataStructurePage(QWidget* Page) {
    auto* layout = new QVBoxLayout(Page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* paSchema = new QFrame(Page);
    paSchema->setObjectName("paSchema");
    paSchema->setFixedHeight(29);
    auto* schema = new QHBoxLayout(paSchema);
    schema->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel("Schema Name:", paSchema);
    label->setObjectName("Label1");
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edSchemaName = new QLineEdit(paSchema);
    edSchemaName->setObjectName("edSchemaName");
    edSchemaName->setFixedWidth(117);
    cbShowDetails = new QCheckBox("Show details (fields and indexes)", paSchema);
    cbShowDetails->setObjectName("cbShowDetails");
    cbShowSysData = new QCheckBox("Show system data", paSchema);
    cbShowSysData->setObjectName("cbShowSysData");
    schema->addWidget(label);
    schema->addWidget(edSchemaName);
    schema->addSpacing(8);
    schema->addWidget(cbShowDetails);
    schema->addWidget(cbShowSysData);
    schema->addStretch();
    layout->addWidget(paSchema);

    auto* paTables = new QSplitter(Qt::Vertical, Page);
    paTables->setObjectName("paTables");
    paTables->setHandleWidth(4);
    dgTabelle = new Gui::TDBGrid(paTables);
    dgTabelle->setObjectName("dgTabelle");
    // Only the titles and widths here are final. BindGridColumns later replaces the field names by
    // position, so a column added, removed or moved in one of these lists needs the same change in
    // its list of roles there.
    dgTabelle->SetColumns({{"Table Name", "TABLE_NAME", 160},
                           {"Catalog Name", "CATALOG_NAME", 100},
                           {"Schema Name", "SCHEMA_NAME", 100},
                           {"Object Type", "TABLE_TYPE", -1}});
    auto* pcStruttura = new QTabWidget(paTables);
    pcStruttura->setObjectName("pcStruttura");
    dgCampiTabella = new Gui::TDBGrid;
    dgCampiTabella->setObjectName("dgCampiTabella");
    dgCampiTabella->SetColumns({{"Column Name", "COLUMN_NAME", 100},
                                {"Pos.", "COLUMN_POSITION", 33},
                                {"Data Type", "COLUMN_DATATYPE", 74},
                                {"Type Name", "COLUMN_TYPENAME", 80},
                                {"Length", "COLUMN_LENGTH", 54},
                                {"Precision", "COLUMN_PRECISION", 56},
                                {"Scale", "COLUMN_SCALE", 45},
                                {"Nullable", "COLUMN_NULLABLE", 61}});
    dgIndiciTabella = new Gui::TDBGrid;
    dgIndiciTabella->setObjectName("dgIndiciTabella");
    dgIndiciTabella->SetColumns({{"Index Name", "INDEX_NAME", 100},
                                 {"Column Name", "COLUMN_NAME", 114},
                                 {"Pos.", "COLUMN_POSITION", 53},
                                 {"P.K.Name", "PKEY_NAME", 100},
                                 {"Index Type", "INDEX_TYPE", 56},
                                 {"Filter", "FILTER", 50},
                                 {"Sort Order", "SORT_ORDER", 50}});
    dgData = new Gui::TDBGrid;
    dgData->setObjectName("dgData");
    pcStruttura->addTab(FilledPage("tsColonne", dgCampiTabella), "Columns");
    pcStruttura->addTab(FilledPage("tsIndici", dgIndiciTabella), "Indexes");
    pcStruttura->addTab(FilledPage("tsData", dgData), "Data");
    paTables->addWidget(dgTabelle);
    paTables->addWidget(pcStruttura);
    paTables->setSizes({169, 300});
    layout->addWidget(paTables, 1);

    // Fires on Enter and when the field loses the focus, so the schema name takes effect without a
    // button.
    connect(edSchemaName, &QLineEdit::editingFinished, this, [this] { Guard([this] { ApplySchemaName(); }); });
    // The clicked signal comes only from the user; setChecked does not raise it, so
    // acOpenDBExecute can set the box without calling back into the module.
    connect(cbShowDetails, &QCheckBox::clicked, this,
            [this](bool Checked) { Guard([this, Checked] { dmMetaData->SetShowMetaDetails(Checked); }); });
    connect(cbShowSysData, &QCheckBox::clicked, this,
            [this](bool Checked) { Guard([this, Checked] { dmMetaData->SetShowSystemData(Checked); }); });
}

void TfmDBXAdmin::BuildActions() {
    FActionList = new Gui::TActionList(this);
    FActionList->setObjectName("ActionList");
    QStyle* st = style();
    auto spec = [](const char* Name, const char* Caption, const char* Hint, const char* Key = "",
                   const char* Category = "") {
        return Gui::TActionSpec{Name, Caption, Hint, QKeySequence(Key), Category};
    };
    // Builds one command. Update tells whether it is enabled and is asked on each update pass, so
    // it should be cheap; Execute is wrapped in Guard. SP_CustomBase stands for no style picture,
    // in which case the caller sets an icon afterwards.
    auto add = [&](Gui::TActionSpec Spec, QStyle::StandardPixmap Icon, std::function<bool()> Update,
                   std::function<void()> Execute) {
        QAction* a = FActionList->Add(Spec, std::move(Update),
                                      [this, Execute = std::move(Execute)] { Guard(Execute); });
        if (Icon != QStyle::SP_CustomBase) a->setIcon(WithDisabledForm(st->standardIcon(Icon)));
        return a;
    };
    const auto noPending = [this] { return !HasPendingChanges(); };
    const auto canEdit = [this] { return CanEditAlias(); };

    QAction* acOpenDB = add(spec("acOpenDB", "Open", "Open Database"), QStyle::SP_DialogOpenButton, canEdit, [this] { acOpenDBExecute(); });
    // This condition does more than answer: it also shows the data structure page when a database
    // is open and hides it when none is. Removing the command would leave that page in its old
    // state after opening or closing.
    QAction* acCloseDB = add(spec("acCloseDB", "Close", "Close Database"), QStyle::SP_BrowserStop,
                             [this] {
                                 const bool open = IsConnected();
                                 // Set only on a change: the pass runs at every
                                 // idle moment, and a repaint would wake it again.
                                 const int tab = pcConfiguration->indexOf(tsStrutture);
                                 if (pcConfiguration->isTabVisible(tab) != open)
                                     pcConfiguration->setTabVisible(tab, open);
                                 return open;
                             },
                             [this] { acCloseDBExecute(); });
    // New does not use canEdit, because it needs no selected alias: it has to work on an empty
    // list too.
    QAction* actnNew = add(spec("actnNew", "New", "New Database Alias", "Ctrl+N"), QStyle::SP_FileIcon,
                           [this] { return HasConnections() && !HasPendingChanges() && !IsConnected(); },
                           [this] { actnNewExecute(); });
    QAction* actnDelete = add(spec("actnDelete", "Delete", "Delete Database Alias", "Ctrl+D"),
                              QStyle::SP_TrashIcon, canEdit, [this] { actnDeleteExecute(); });
    // Calls RenameAlias directly, the method that actnNewExecute also uses to ask for the name of
    // a new alias.
    QAction* actnRename = add(spec("actnRename", "Rename", "Rename Database Alias", "Ctrl+M"),
                              QStyle::SP_CustomBase, canEdit, [this] { RenameAlias(); });
    actnRename->setIcon(CommandIcon(TCommandPicture::Rename));
    QAction* acClone = add(spec("acClone", "Clone as...", "Clone Database Alias", "Ctrl+S"),
                           QStyle::SP_FileDialogNewFolder, canEdit, [this] { acCloneExecute(); });
    QAction* acApply = add(spec("acApply", "Apply", "Apply changes", "F10"), QStyle::SP_DialogApplyButton,
                           [this] { return HasPendingChanges(); }, [this] { acApplyExecute(); });
    QAction* acCancel = add(spec("acCancel", "Cancel", "Cancel changes", "F9"),
                            QStyle::SP_DialogCancelButton, [this] { return HasPendingChanges(); },
                            [this] { acCancelExecute(); });
    add(spec("actnOpen", "Open Configuration...", "Open Configuration file", "", "File"), QStyle::SP_DirOpenIcon, {},
        [this] { actnOpenAccept(); });
    add(spec("actnSaveAs", "Save Configuration As...", "Save Configuration File", "", "File"),
        QStyle::SP_DialogSaveButton, [this] { return HasConnections(); }, [this] { actnSaveAsAccept(); });
    // Exit is disabled while changes are pending. The window's own close button stays usable and
    // leads to closeEvent, where FormClose asks what to do with the changes.
    add(spec("acWindowClose", "Exit", "Exit from Tessaroc", "", "Window"), QStyle::SP_TitleBarCloseButton, noPending,
        [this] { close(); });
    const struct {
        const char* Name;
        const char* Caption;
        const char* Hint;
        const char* Key;
        int Kind;
    } edits[] = {{"acEditCut", "Cut", "Cut", "Ctrl+X", ekCut},
                 {"acEditCopy", "Copy", "Copy", "Ctrl+C", ekCopy},
                 {"acEditPaste", "Paste", "Paste", "Ctrl+V", ekPaste},
                 {"acEditSelectAll", "Select All", "Select All", "Ctrl+A", ekSelectAll},
                 {"acEditUndo", "Undo", "Undo edit", "Ctrl+Z", ekUndo}};
    // Matched with the table above by index, so both must keep the same order, and the loop count
    // must follow their length.
    const TCommandPicture editIcons[] = {TCommandPicture::Cut, TCommandPicture::Copy, TCommandPicture::Paste,
                                         TCommandPicture::SelectAll, TCommandPicture::Undo};
    for (int i = 0; i < 5; ++i) {
        const int kind = edits[i].Kind;
        // The kind is captured by value, since the table is a local that is gone by the time the
        // command runs.
        QAction* a = add(spec(edits[i].Name, edits[i].Caption, edits[i].Hint, edits[i].Key, "Edit"),
                         QStyle::SP_CustomBase, [kind] { return EditActionEnabled(kind); },
                         [kind] { RunEditAction(kind); });
        a->setIcon(CommandIcon(editIcons[i]));
        // The line edit has these keys of its own; the shortcut serves the
        // menu's display and the cells that are not being edited.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    add(spec("actnAbout", "About", "About Tessaroc"), QStyle::SP_MessageBoxInformation, {},
        [] { ShowModalForm<TfmAboutNolt>(); });
    add(spec("actnContents", "Contents", ""), QStyle::SP_DialogHelpButton, {},
        [this] { Gui::ApplicationHelp().ShowHelpContext(10, this); });
    // Runs with the update pass of the commands, so the lists and editors are enabled or locked by
    // the same state as the buttons.
    FActionList->OnUpdate = [this] { ActionListUpdate(); };

    for (QAction* a : {acOpenDB, acCloseDB}) toMain->addAction(a);
    toMain->addSeparator();
    for (QAction* a : {actnNew, actnRename, actnDelete, acClone}) toMain->addAction(a);
    toMain->addSeparator();
    for (QAction* a : {acCancel, acApply}) toMain->addAction(a);
    toMain->addSeparator();
    for (const char* name : {"acEditCut", "acEditCopy", "acEditPaste"}) toEdit->addAction(FActionList->Find(name));
    for (QToolBar* bar : {toMain, toEdit})
        for (QAction* a : bar->actions())
            if (QWidget* button = bar->widgetForAction(a)) {
                button->setFixedHeight(23);
                // Names each button after its action, so actnNew gives "tbactnNew"; separators get
                // the height but no name.
                if (!a->isSeparator()) button->setObjectName("tb" + a->objectName());
            }
    // Shortcuts work from anywhere in the window.
    for (int i = 0; i < FActionList->Count(); ++i) addAction(FActionList->Actions(i));
}

void TfmDBXAdmin::BuildMenus() {
    auto* bar = new QMenuBar(this);
    bar->setObjectName("CBXMainMenu");
    setMenuBar(bar);
    auto fill = [this](QMenu* Menu, const QStringList& Names) {
        // A "-" stands for a separator. Every other name must be one registered in BuildActions,
        // whose action objects the menus share with the toolbars.
        for (const QString& name : Names) {
            if (name == "-")
                Menu->addSeparator();
            else
                Menu->addAction(FActionList->Find(name));
        }
    };
    QMenu* object = bar->addMenu("Object");
    object->setObjectName("mnObject");
    fill(object, {"acOpenDB", "acCloseDB", "-", "actnNew", "actnDelete", "actnRename", "acApply", "acCancel",
                  "acClone", "-", "actnOpen", "actnSaveAs", "acWindowClose"});
    QMenu* edit = bar->addMenu("Edit");
    edit->setObjectName("mnEdit");
    fill(edit, {"acEditUndo", "-", "acEditCut", "acEditCopy", "acEditPaste", "-", "acEditSelectAll"});
    QMenu* help = bar->addMenu("Help");
    help->setObjectName("mnHelp");
    fill(help, {"actnContents", "actnAbout"});
}

// ---------------------------------------------------------------- life cycle

void TfmDBXAdmin::FormCreate() {
    // Comes first, because the file names, the data sources and IsConnected all depend on the
    // module.
    dmMetaData = std::make_unique<TdmMetaData>(nullptr);
    const std::string folder = AdminDataFolder(S(FProgramFolder));
    // Guarded on its own, so a failure to find the recorded file shows an error box and the rest
    // of the window is still set up. If no file name results, LoadAliases reports that in the
    // status bar.
    Guard([&] { dmMetaData->SetConfigFile(GetConfigFileName(true, folder + SConnectionsFileName)); });
    dmMetaData->SetDriversFile(folder + SDriversFileName);
    Gui::ApplicationHelp().SetHelpFile(Gui::ResolveHelpFile(FProgramFolder, SHelpFileName));
    Gui::InstallHelpKey();

    double scale = 1.0;
    // 96 dots per inch count as scale 1: a screen of 144 gives 1.5 and a window of 1536 by 1152.
    if (QScreen* screen = this->screen()) scale = screen->logicalDotsPerInch() / 96.0;
    resize(static_cast<int>(std::lround(1024 * scale)), static_cast<int>(std::lround(768 * scale)));
    // Puts the window's centre on the centre of the usable screen area. With 1920 by 1040 free
    // from the origin and a window of 1024 by 768, it moves to 959 - 511 = 448 and 519 - 383 =
    // 136.
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());

    pcDatabases->setCurrentWidget(tsDatabases);
    pcConfiguration->setCurrentWidget(tsRiepilogo);

    for (QLabel* header : {stDatabases, stConfiguration}) {
        QPalette pal = header->palette();
        // HeaderText turned on the automatic background, which is painted with the Window role.
        // The highlight colour goes there, and its matching text colour into WindowText, so the
        // caption stays readable.
        pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
        pal.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
        header->setPalette(pal);
        QFont f = header->font();
        f.setBold(true);
        header->setFont(f);
    }
    dsTabelle = std::make_unique<Db::TDataSource>(nullptr);
    dsCampiTabella = std::make_unique<Db::TDataSource>(nullptr);
    dsIndiciTabella = std::make_unique<Db::TDataSource>(nullptr);
    dsDataTable = std::make_unique<Db::TDataSource>(nullptr);
    // Each source links one dataset of the module to one grid. The destructor undoes the links in
    // the reverse direction, grids first.
    dsTabelle->SetDataSet(dmMetaData->tbTables);
    dsCampiTabella->SetDataSet(dmMetaData->tbFields);
    dsIndiciTabella->SetDataSet(dmMetaData->tbIndexes);
    dsDataTable->SetDataSet(dmMetaData->DataTable);
    dgTabelle->SetDataSource(dsTabelle.get());
    dgCampiTabella->SetDataSource(dsCampiTabella.get());
    dgIndiciTabella->SetDataSource(dsIndiciTabella.get());
    dgData->SetDataSource(dsDataTable.get());
    // The metadata lists are read-only; the data grid edits the table's rows.
    for (Gui::TDBGrid* grid : {dgTabelle, dgCampiTabella, dgIndiciTabella}) grid->Model()->SetReadOnly(true);

    Guard([this] {
        LoadDrivers();
        UpdateTabVisibility();
        UpdateHeaders();
    });
}

void TfmDBXAdmin::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // The window can be shown more than once, for example after being hidden; the flag keeps a
    // later show from running FormShow again.
    if (!FShownOnce) {
        FShownOnce = true;
        Guard([this] { FormShow(); });
    }
}

void TfmDBXAdmin::FormShow() {
    UpdateCaption();
    // The connections file is read here, on the first show, and not in the constructor, so the
    // list is empty until the window appears.
    if (lbAlias->count() == 0) LoadAliases();
}

void TfmDBXAdmin::closeEvent(QCloseEvent* Event) {
    if (FormClose())
        Event->accept();
    else
        Event->ignore();
}

bool TfmDBXAdmin::FormClose() {
    // Changes still pending are applied, dropped or kept with the window open,
    // as the user chooses: closing never loses them unasked.
    if (HasPendingChanges()) {
        const Gui::TModalResult answer = Gui::Dialogs().MessageDlg(
            this, windowTitle(), SApplyBeforeClosing, Gui::mtConfirmation, {Gui::mbYes, Gui::mbNo, Gui::mbCancel});
        // Cancel keeps the window open with the changes still pending. Answering No goes on
        // closing, and the edits end with the working copies.
        if (answer == Gui::mrCancel) return false;
        if (answer == Gui::mrYes) {
            Guard([this] { acApplyExecute(); });
            // Guard has already shown the error of a failed Apply and returned normally, so
            // changes that are still pending are the sign of the failure. The window then stays
            // open.
            if (HasPendingChanges()) return false;
        }
    }
    try {
        // The user is asked only when the file in use differs from the recorded one. Answering No
        // still closes the window, but an error in reading or writing the record keeps it open.
        const QString recorded = Q(GetConfigFileName(false, ""));
        // A file that could not be read is not offered for recording.
        if (HasConnections() && ConfigFile() != recorded &&
            Gui::Dialogs().MessageDlg(this, windowTitle(), QString(SMakeConfigFile).arg(ConfigFile()), Gui::mtWarning,
                                      {Gui::mbYes, Gui::mbNo}) == Gui::mrYes)
            SetConfigFileNameInRegistry(dmMetaData->ConfigFile());
    } catch (const std::exception& E) {
        Gui::Dialogs().ShowError(this, QString::fromUtf8(E.what()));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- state

QString TfmDBXAdmin::GetSelectedAlias() const {
    // An empty string means that no alias is selected; the callers test for that before they touch
    // a section.
    QListWidgetItem* item = lbAlias->currentRow() >= 0 ? lbAlias->currentItem() : nullptr;
    return item ? item->text() : QString();
}

QString TfmDBXAdmin::GetSelectedDriver() const {
    QListWidgetItem* item = lbDrivers->currentRow() >= 0 ? lbDrivers->currentItem() : nullptr;
    return item ? item->text() : QString();
}

// Browsing an opened alias needs the metadata data module; until it is part
// of the program no database is ever open.
bool TfmDBXAdmin::IsConnected() const { return dmMetaData && dmMetaData->SQLMetaData->Connected(); }

QString TfmDBXAdmin::ConfigFile() const { return Q(dmMetaData->ConfigFile()); }
QString TfmDBXAdmin::DriversFile() const { return Q(dmMetaData->DriversFile()); }

bool TfmDBXAdmin::CanEditAlias() const {
    // Shared by Open, Delete, Rename and Clone. With changes pending none of them runs, since they
    // would work on a section whose edits are still only in the editor.
    return HasConnections() && !GetSelectedAlias().isEmpty() && !HasPendingChanges() && pcDatabases->currentWidget() == tsDatabases &&
           !IsConnected();
}

void TfmDBXAdmin::UpdateActions() { FActionList->UpdateActions(); }

void TfmDBXAdmin::ActionListUpdate() {
    const bool open = IsConnected();
    // While a section is edited its list is locked, so the selection still names the edited
    // section when Apply stores the rows. An open database locks both lists as well.
    lbAlias->setEnabled(!open && !FAliasChanged);
    lbDrivers->setEnabled(!open && !FDriverChanged);
    vlEditor->setEnabled(!open && !GetSelectedAlias().isEmpty());
    // Only a change is applied: this pass runs whenever the loop is about to
    // wait, and setting a font (even the same one) repaints, which wakes it.
    QFont f = font();
    if (open) f.setBold(true);
    // The bold font marks the parameters of an alias whose database is open.
    if (vlEditor->font() != f) vlEditor->setFont(f);
    vlDriver->setEnabled(!open && !GetSelectedDriver().isEmpty());
}

void TfmDBXAdmin::UpdateCaption() {
    const QString file = pcDatabases->currentWidget() == tsDatabases ? ConfigFile() : DriversFile();
    // The title names the file that belongs to the left page, so it has to be refreshed on a page
    // change and when another connections file is taken into use.
    setWindowTitle(ApplicationTitle() + " " + file);
}

// The right header depends on both the left page and the right tab. The alias and user name are
// filled in with one call of arg, so a "%2" inside an alias name is not taken for the second mark.
void TfmDBXAdmin::UpdateHeaders() {
    if (pcDatabases->currentWidget() == tsDatabases) {
        stDatabases->setText(SAllDatabaseAliases);
        const QString alias = GetSelectedAlias();
        if (alias.isEmpty())
            stConfiguration->clear();
        else if (pcConfiguration->currentWidget() == tsRiepilogo)
            stConfiguration->setText(QString(SAliasParamsHeader).arg(alias));
        else if (pcConfiguration->currentWidget() == tsStrutture)
            stConfiguration->setText(QString(SDataStructureHeader)
                                         .arg(alias, Q(dmMetaData->SQLMetaData->Params()->Values("User_Name"))));
    } else {
        stDatabases->setText(SConfigurationParameters);
        const QString driver = GetSelectedDriver();
        if (driver.isEmpty())
            stConfiguration->clear();
        else if (pcConfiguration->currentWidget() == tsDriverValues)
            stConfiguration->setText(QString(SDriverParamsHeader).arg(driver));
    }
}

void TfmDBXAdmin::UpdateTabVisibility() {
    const bool databases = pcDatabases->currentWidget() == tsDatabases;
    // Hiding the current tab makes Qt choose another one; the blocker keeps pcConfigurationChange
    // from running on such a state in between. The callers refresh the headers afterwards.
    QSignalBlocker block(pcConfiguration);
    pcConfiguration->setTabVisible(pcConfiguration->indexOf(tsRiepilogo), databases);
    pcConfiguration->setTabVisible(pcConfiguration->indexOf(tsStrutture), databases && IsConnected());
    pcConfiguration->setTabVisible(pcConfiguration->indexOf(tsDriverValues), !databases);
    // When the current tab has just been hidden, the first visible one takes its place. On the
    // drivers page that is the driver parameters, the only tab left showing.
    if (!pcConfiguration->isTabVisible(pcConfiguration->currentIndex()))
        for (int i = 0; i < pcConfiguration->count(); ++i)
            if (pcConfiguration->isTabVisible(i)) {
                pcConfiguration->setCurrentIndex(i);
                break;
            }
}

void TfmDBXAdmin::pcDatabasesChange() {
    // The tabs come first, because UpdateHeaders chooses its text by the tab that is current.
    UpdateTabVisibility();
    UpdateHeaders();
    UpdateCaption();
}

void TfmDBXAdmin::pcConfigurationChange() { UpdateHeaders(); }

void TfmDBXAdmin::pmActionsPopup() {
    // This runs twice for one right click, once before exec and once when the menu is about to
    // show. Clearing first keeps the entries from doubling.
    pmActions->clear();
    FillMenuFromToolBar(pmActions, toMain, false);
}

void TfmDBXAdmin::pmEditorPopup() {
    pmEditor->clear();
    // Disabled commands are kept here and appear grey, while the alias menu leaves them out.
    FillMenuFromToolBar(pmEditor, toEdit, true);
}

bool TfmDBXAdmin::eventFilter(QObject* Watched, QEvent* Event) {
    // A double click anywhere on the alias list opens the selected alias
    // (with none selected the library reports the missing name).
    if (Watched == lbAlias->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
        // The position is relative to the viewport, which is what itemAt expects in
        // lbAliasDblClick.
        const QPoint at = static_cast<QMouseEvent*>(Event)->position().toPoint();
        Guard([this, at] { lbAliasDblClick(at); });
        return true;
    }
    auto* editor = qobject_cast<Gui::TValueListEditor*>(Watched);
    if (editor && Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        // Only the plain key is taken, so Shift+Insert and other combinations keep their usual
        // meaning.
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            // A new row below the current one, its key ready to be typed.
            const int row = editor->currentRow() + 1;
            // With no current row, currentRow is -1 and the new row becomes row 0. If the editor
            // refuses the row, nothing is opened for typing, but the key still counts as handled.
            if (editor->InsertRow("", "", row)) editor->editItem(editor->item(row, 0));
            return true;
        }
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            editor->DeleteRow(editor->currentRow());
            return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- editing aids

bool TfmDBXAdmin::IsReadOnlyKey(const QString& Key) {
    for (const char* k : ReadOnlyKeys)
        if (Key.compare(k, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The values offered for a key; an empty list leaves the value as free text. The key needs only to
// contain one of the known names, and the break adds False and True once even if it contains two.
QStringList TfmDBXAdmin::PickListOf(const QString& Key) {
    const QString upper = Key.toUpper();
    QStringList list;
    if (upper.contains("TRANSISOLATION")) list << "dirtyread" << "readcommitted" << "repeatableread";
    for (const char* k : SwitchKeys)
        if (upper.contains(k)) {
            list << "False" << "True";
            break;
        }
    return list;
}

QString TfmDBXAdmin::KeyProblem(const QString& Key) {
    // Emptiness and the first character are judged without surrounding blanks, so "  [x" is
    // refused like "[x". Line breaks and "=" are looked for in the text as typed.
    const QString key = Key.trimmed();
    if (key.isEmpty()) return SKeyEmpty;
    if (BreaksLine(Key)) return SKeyLineBreak;
    if (Key.contains('=')) return SKeyEquals;
    if (key.startsWith(';') || key.startsWith('[')) return SKeyLeading;
    return {};
}

QString TfmDBXAdmin::ValueProblem(const QString& Value) { return BreaksLine(Value) ? SValueLineBreak : QString(); }

// The properties belong to rows, so this has to run after the rows are in place; ShowSection calls
// it right after filling the editor.
void TfmDBXAdmin::SetupEditorItems(Gui::TValueListEditor* Editor) {
    for (int r = 0; r < Editor->RowCount(); ++r) {
        const QString key = Editor->Keys(r);
        Gui::TItemProp& props = Editor->ItemProps(r);
        props.ReadOnly = IsReadOnlyKey(key);
        props.PickList = PickListOf(key);
    }
}

QStringList TfmDBXAdmin::SectionLines(Rtl::TMemIniFile& Ini, const QString& Section) const {
    Rtl::TStringList lines;
    Ini.ReadSectionValues(S(Section), lines);
    QStringList result;
    for (int i = 0; i < lines.Count(); ++i) result << Q(lines.Strings(i));
    return result;
}

void TfmDBXAdmin::ClearSectionKeys(Rtl::TMemIniFile& Ini, const std::string& Section) {
    // The names are collected before the first deletion, so the section does not change while it
    // is being read. Its keys are deleted one by one and the section itself is not erased.
    Rtl::TStringList keys;
    Ini.ReadSection(Section, keys);
    for (int i = 0; i < keys.Count(); ++i) Ini.DeleteKey(Section, keys.Strings(i));
}

// ---------------------------------------------------------------- aliases

std::unique_ptr<Rtl::TMemIniFile> TfmDBXAdmin::ReadCopy(const QString& FileName) {
    // Callers rely on an exception for a file that cannot be read: they let go of the copy they
    // hold only after this has returned.
    return std::make_unique<Rtl::TMemIniFile>(S(FileName));
}

void TfmDBXAdmin::SetConnectionsError(const QString& Why) {
    // The reason is also kept, so that a double click on the alias list can show it again after
    // the status bar has moved on. An empty reason means a file is loaded.
    FConnError = Why;
    if (Why.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(QString(SNoConnectionsFile).arg(Why));
}

void TfmDBXAdmin::LoadAliases() {
    // The file is read only when there is no copy yet. With one present this just rebuilds the
    // list, which is how WriteAlias shows an alias that exists only in memory. To read the file
    // again, a caller first replaces the copy.
    if (!ConnIni) {
        // A file that cannot be read is never taken for an empty one: Apply
        // would then replace it with the little that was edited.
        if (ConfigFile().isEmpty()) {
            SetConnectionsError(SNoConfigFileName);
            return;
        }
        try {
            ConnIni = ReadCopy(ConfigFile());
        } catch (const std::exception& E) {
            // The reason stays in the status bar, while the rethrown exception brings up the error
            // box through Guard.
            SetConnectionsError(QString::fromUtf8(E.what()));
            throw;
        }
        SetConnectionsError({});
    }
    Rtl::TStringList sections;
    ConnIni->ReadSections(sections);
    QStringList names;
    for (int i = 0; i < sections.Count(); ++i) names << Q(sections.Strings(i));
    names.sort(Qt::CaseInsensitive);
    {
        QSignalBlocker block(lbAlias);
        lbAlias->clear();
        lbAlias->addItems(names);
        // Nothing is selected after a refill, and the blocked signal means the editor is not
        // refreshed either. A caller that wants an alias shown uses SelectAlias and then
        // ShowAliasParams.
        lbAlias->setCurrentRow(-1);
    }
    // Rebuilding the list clears the flag, so a caller that has changed the copy must set it again
    // afterwards.
    FAliasChanged = false;
}

void TfmDBXAdmin::lbAliasClick() { ShowAliasParams(); }

void TfmDBXAdmin::ShowAliasParams() {
    // Emptied before the selection is looked at, so the parameters of a deleted alias do not stay
    // on the screen.
    vlEditor->SetStrings({});
    const QString alias = GetSelectedAlias();
    // The header follows also when no alias is left (after Delete).
    UpdateHeaders();
    if (alias.isEmpty()) return;
    ShowSection(vlEditor, *ConnIni, alias);
    // Loading a section is no edit. This line is not reached when no alias is selected, so
    // actnDeleteExecute sets the flag itself after the call.
    FAliasChanged = false;
}

void TfmDBXAdmin::ShowSection(Gui::TValueListEditor* Editor, Rtl::TMemIniFile& Ini, const QString& Section) {
    // A key written twice by hand: the library takes its first value, so
    // the editor shows that one and a later Apply keeps it.
    QStringList kept, repeated;
    // Keys are compared without regard to case: from "A=1", "B=2" and "a=3" the editor gets A=1
    // and B=2, and the status bar names "a" as repeated.
    for (const QString& line : SectionLines(Ini, Section)) {
        const QString key = KeyOf(line);
        bool seen = false;
        for (const QString& k : kept)
            if (KeyOf(k).compare(key, Qt::CaseInsensitive) == 0) seen = true;
        if (!seen)
            kept << line;
        else if (!repeated.contains(key, Qt::CaseInsensitive))
            repeated << "\"" + key + "\"";
    }
    Editor->SetStrings(kept);
    // Needs the rows just set, since it marks each one as read-only or gives it a pick list by its
    // key.
    SetupEditorItems(Editor);
    if (repeated.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(QString(SDuplicateKeys).arg(Section, repeated.join(", the key ")));
}

void TfmDBXAdmin::StoreEditorRows(Rtl::TMemIniFile& Ini, const QString& Section,
                                  const Gui::TValueListEditor* Editor) {
    // Every row is checked before the section is touched, so a row that the
    // file cannot hold changes nothing. A row left wholly empty is no
    // parameter.
    std::vector<std::pair<std::string, std::string>> rows;
    for (int r = 0; r < Editor->RowCount(); ++r) {
        const QString key = Editor->Keys(r), value = Editor->ValueAt(r);
        // Only a row with neither key nor value is passed over. A value without a key is an error.
        if (key.isEmpty() && value.isEmpty()) continue;
        QString why = KeyProblem(key);
        if (why.isEmpty()) why = ValueProblem(value);
        // The exception leaves before the section is cleared below. A third row holding a value
        // but no key gives "Row 3: A parameter name cannot be empty."
        if (!why.isEmpty()) throw Rtl::Exception(S(QString(SKeyInRow).arg(r + 1).arg(why)));
        rows.emplace_back(S(key), S(value));
    }
    // Writing alone would leave behind the keys of rows that were deleted or renamed in the
    // editor, so the section is emptied first.
    ClearSectionKeys(Ini, S(Section));
    for (const auto& [key, value] : rows) Ini.WriteString(S(Section), key, value);
}

void TfmDBXAdmin::StoreAliasParams() {
    // After a Delete no alias is selected and there are no rows to store; the removal is already
    // in the copy, and SaveChangedFiles still writes it.
    const QString alias = GetSelectedAlias();
    if (alias.isEmpty()) return;
    StoreEditorRows(*ConnIni, alias, vlEditor);
}

void TfmDBXAdmin::SelectAlias(const QString& Name) {
    // The selection moves without lbAliasClick running, so the caller has to show the parameters
    // itself. Names match without regard to case, and an unknown name leaves nothing selected.
    QSignalBlocker block(lbAlias);
    for (int i = 0; i < lbAlias->count(); ++i)
        if (lbAlias->item(i)->text().compare(Name, Qt::CaseInsensitive) == 0) {
            lbAlias->setCurrentRow(i);
            return;
        }
    lbAlias->setCurrentRow(-1);
}

void TfmDBXAdmin::WriteAlias(const QString& Name, const QStringList& Lines) {
    for (const QString& line : Lines) {
        const QString key = KeyOf(line);
        QString value;
        // For a repeated key the first value is looked up again, so a later line cannot replace
        // it: "A=1" followed by "a=2" writes the value 1 both times. This agrees with what
        // ShowSection displays.
        for (const QString& first : Lines)
            if (KeyOf(first).compare(key, Qt::CaseInsensitive) == 0) {
                const int eq = first.indexOf('=');
                value = eq < 0 ? QString() : first.mid(eq + 1);
                break;
            }
        ConnIni->WriteString(S(Name), S(key), S(value));
    }
    LoadAliases();
    SelectAlias(Name);
    ShowAliasParams();
    // Set last, because LoadAliases and ShowAliasParams both clear the flag. Without it the alias
    // would exist in the copy but Apply would not write it.
    FAliasChanged = true;
}

// Returns the reason for refusing a name, or an empty string for a good one. Self is the alias
// being renamed, and is empty when the name is for an additional alias.
QString TfmDBXAdmin::CheckAliasName(const QString& Name, const QString& Self) const {
    // A section name is one line of the file between "[" and "]", trimmed
    // when read: what breaks that line, or is lost reading it, is refused.
    if (Name.isEmpty()) return SAliasNameEmpty;
    for (const QChar c : Name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return SAliasNameControl;
    if (Name.contains('[') || Name.contains(']')) return SAliasNameBrackets;
    // A name made of blanks only is caught here too, since it trims to nothing.
    if (Name.trimmed() != Name) return SAliasNameBlanks;
    // An alias may take its own name in another case, so "sales" can become "Sales" without being
    // reported as taken.
    if (!Self.isEmpty() && Name.compare(Self, Qt::CaseInsensitive) == 0) return {};
    if (!ConnIni) return {};
    Rtl::TStringList sections;
    ConnIni->ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i)
        if (Q(sections.Strings(i)).compare(Name, Qt::CaseInsensitive) == 0) return QString(SAliasNameTaken).arg(Name);
    return {};
}

bool TfmDBXAdmin::AskAliasName(const QString& Title, const QString& Prompt, const QString& Self, QString& Name) {
    // A refused name is explained and asked for again, with the text typed.
    for (;;) {
        // Name is both the proposal and the result; false means that the user gave up, and the
        // caller then changes nothing.
        if (!Gui::Dialogs().InputQuery(this, Title, Prompt, Name)) return false;
        // An unchanged name is accepted without the checks, so an alias read from the file under a
        // name they would refuse can keep it.
        if (!Self.isEmpty() && Name == Self) return true;
        const QString why = CheckAliasName(Name, Self);
        if (why.isEmpty()) return true;
        Gui::Dialogs().ShowError(this, why);
    }
}

QString TfmDBXAdmin::FreeAliasName(const QString& Base) const {
    // The new alias must not join the lines of an existing one.
    if (CheckAliasName(Base, {}).isEmpty()) return Base;
    // Numbering starts at 2: if Base is taken, Base_2 is tried, then Base_3, until a name passes
    // the check.
    for (int n = 2;; ++n) {
        const QString name = QString("%1_%2").arg(Base).arg(n);
        if (CheckAliasName(name, {}).isEmpty()) return name;
    }
}

void TfmDBXAdmin::RenameAlias() {
    const QString alias = GetSelectedAlias();
    if (alias.isEmpty()) return;
    QString name = alias;
    if (!AskAliasName(QString(SRenameAlias).arg(alias), SAliasName, alias, name)) return;
    // Read before the section is erased, because the new section is written from these lines.
    const QStringList lines = SectionLines(*ConnIni, alias);
    // The name was checked; should writing still fail, the alias stays.
    TCopySnapshot before(ConnIni.get());
    // WriteAlias clears and sets the flag on its way, so the old value is remembered and put back
    // together with the copy.
    const bool changed = FAliasChanged;
    try {
        ConnIni->EraseSection(S(alias));
        WriteAlias(name, lines);
    } catch (...) {
        before.Restore();
        FAliasChanged = changed;
        throw;
    }
}

void TfmDBXAdmin::acCloneExecute() {
    const QString alias = GetSelectedAlias();
    if (alias.isEmpty()) return;
    QString name = alias;
    for (;;) {
        if (!Gui::Dialogs().InputQuery(this, QString(SSaveAliasAs).arg(alias), SNewName, name)) return;
        // An unchanged name would make no second alias, so it ends the command like Cancel.
        if (name == alias) return;
        // With an empty Self, a name that differs from the original only in case counts as taken:
        // "Sales" is refused as a clone of "sales", although a rename accepts it.
        const QString why = CheckAliasName(name, {});
        if (why.isEmpty()) break;
        Gui::Dialogs().ShowError(this, why);
    }
    WriteAlias(name, SectionLines(*ConnIni, alias));
}

void TfmDBXAdmin::actnNewExecute() {
    QStringList drivers;
    for (int i = 0; i < lbDrivers->count(); ++i) drivers << lbDrivers->item(i)->text();
    const int index = SelectOption(drivers.join('\n'), font(), SSelectDriverForNewAlias);
    // The index refers to the list passed in; a value outside it means that no driver was chosen.
    if (index < 0 || index >= drivers.size()) return;
    const QString driver = drivers[index];
    QStringList lines = SectionLines(*DriversIni, driver);
    // Added last on purpose of order: WriteAlias takes the first value of a key, so a DriverName
    // already given in the driver's section wins over this one.
    lines << "DriverName=" + driver;
    WriteAlias(FreeAliasName(driver), lines);
    // The alias already exists in the copy under a free name before the prompt appears. Cancelling
    // the prompt therefore keeps it under that name, still pending until Apply or Cancel.
    RenameAlias();
}

void TfmDBXAdmin::actnDeleteExecute() {
    const QString alias = GetSelectedAlias();
    if (alias.isEmpty()) return;
    ConnIni->EraseSection(S(alias));
    {
        QSignalBlocker block(lbAlias);
        // takeItem hands the item over to the caller, which has to delete it. With the signal
        // blocked, the neighbour that becomes current is not shown.
        delete lbAlias->takeItem(lbAlias->currentRow());
        lbAlias->setCurrentRow(-1);
    }
    ShowAliasParams();
    // The alias is gone only from the copy so far; the flag makes Apply write the removal and lets
    // Cancel bring the alias back from the file.
    FAliasChanged = true;
}

void TfmDBXAdmin::WriteCopy(Rtl::TMemIniFile& Ini) {
    try {
        // Only the sections edited here: what another program or Administrator
        // wrote to the file meanwhile stays.
        Ini.UpdateChangedSections();
    } catch (const Rtl::EIniFileException& E) {
        // Shown as the platform's file-creation error: the path and the reason.
        QString reason = QString::fromUtf8(E.what());
        // The system's reason follows the last quote, colon and blank, which are three characters.
        // A message ending in "x.ini": permission denied gives "Permission denied"; without that
        // mark the reason stays empty.
        const int colon = reason.lastIndexOf("\": ");
        reason = colon >= 0 ? reason.mid(colon + 3) : QString();
        if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
        throw Rtl::Exception(S(QString(SFCreateError).arg(Q(Ini.FileName()), reason)));
    }
}

void TfmDBXAdmin::SaveChangedFiles() {
    // Each flag is cleared only after its own file has been written. If the second write fails,
    // the flags tell acApplyExecute which copy is still unwritten.
    if (FAliasChanged) {
        WriteCopy(*ConnIni);
        FAliasChanged = false;
    }
    if (FDriverChanged) {
        WriteCopy(*DriversIni);
        FDriverChanged = false;
    }
}

void TfmDBXAdmin::acApplyExecute() {
    // A failed Apply leaves each copy that was not written as it was: the
    // edits stay in the editors, the file and the copy agree.
    TCopySnapshot conn(FAliasChanged ? ConnIni.get() : nullptr);
    TCopySnapshot drivers(FDriverChanged ? DriversIni.get() : nullptr);
    try {
        // Both editors are stored before the first write, so a row that cannot be stored stops the
        // command while both files are still untouched.
        StoreAliasParams();
        StoreDriverParams();
        SaveChangedFiles();
    } catch (...) {
        // A flag still set means that this copy was not written. If the connections file was
        // written and the drivers file failed, only the drivers copy goes back.
        if (FAliasChanged) conn.Restore();
        if (FDriverChanged) drivers.Restore();
        throw;
    }
}

void TfmDBXAdmin::acCancelExecute() {
    // The file is read again before the copy is let go: one that cannot be
    // read now leaves the edits pending, to be applied or saved elsewhere.
    if (FAliasChanged) {
        ConnIni = ReadCopy(ConfigFile());
        // Rebuilds the list from the copy just read and clears the flag, which unlocks the list on
        // the next update pass.
        LoadAliases();
    } else if (FDriverChanged) {
        DriversIni = ReadCopy(DriversFile());
        LoadDrivers();
    }
}

void TfmDBXAdmin::actnOpenAccept() {
    Gui::TFileDialogSpec spec{"Open Configuration file", SConfigFilter, ConfigFile(), "ini"};
    QString file = ConfigFile();
    if (!Gui::Dialogs().OpenFile(this, spec, file)) return;
    // Read first: a file that cannot be read is not adopted, and the program
    // stays on the file it had (caption, list and the target of Apply).
    std::unique_ptr<Rtl::TMemIniFile> copy;
    try {
        copy = ReadCopy(file);
    } catch (const std::exception& E) {
        const QString why = QString::fromUtf8(E.what());
        // The message names the file still in use only when there is one; at a first failed load
        // just the reason is given.
        throw Rtl::Exception(S(ConnIni ? QString(SConfigNotOpened).arg(why, ConfigFile()) : why));
    }
    // Follows the successful read, so the module's file name and the copy change together.
    dmMetaData->SetConfigFile(S(file));
    ConnIni = std::move(copy);
    SetConnectionsError({});
    LoadAliases();
    UpdateCaption();
}

void TfmDBXAdmin::actnSaveAsAccept() {
    if (!ConnIni) return;
    // The dialog proposes the file in use.
    Gui::TFileDialogSpec spec{"Save Configuration File", SConfigFilter, ConfigFile(), "ini"};
    QString file = ConfigFile();
    if (!Gui::Dialogs().SaveFile(this, spec, file)) return;
    // The copy moves to the new file only once it is written there; a failed
    // write leaves Apply aimed at the file in use.
    const std::string previous = ConnIni->FileName();
    ConnIni->Rename(S(file), false);
    try {
        WriteCopy(*ConnIni);
    } catch (...) {
        ConnIni->Rename(previous, false);
        throw;
    }
    FAliasChanged = false;
    // ConfigFile takes its name from the module, so the caption and the question asked on closing
    // follow the new file from here on.
    dmMetaData->SetConfigFile(S(file));
    UpdateCaption();
    SaveChangedFiles();  // the drivers copy, when its changes are pending
}

// ---------------------------------------------------------------- browsing

bool TfmDBXAdmin::ConfirmRecordedFile(const QString& Alias) {
    // The library finds aliases only through the file recorded for the user:
    // with none recorded, connecting cannot work until one is.
    if (!GetConfigFileName(false, "").empty() || ConfigFile().isEmpty()) return true;
    // A refusal records nothing, and acOpenDBExecute then stops before it connects. Agreeing
    // records the file in use, the same step that FormClose offers.
    if (!Gui::Dialogs().Confirm(this, QString(SRecordBeforeOpen).arg(ConfigFile(), Alias))) return false;
    SetConfigFileNameInRegistry(dmMetaData->ConfigFile());
    return true;
}

void TfmDBXAdmin::lbAliasDblClick(const QPoint& At) {
    // Null when the click lands on the empty area below the names.
    QListWidgetItem* item = lbAlias->itemAt(At);
    if (!HasConnections()) {
        SetConnectionsError(FConnError);  // the reason, and the way out
        return;
    }
    if (!item) {
        statusBar()->showMessage(lbAlias->count() == 0 ? SNoAliasToOpen : SDoubleClickAlias);
        return;
    }
    // If this changes the selection, lbAliasClick runs before the call returns, so the alias's
    // parameters are shown before its database is opened.
    lbAlias->setCurrentItem(item);
    // The same condition as for the Open command, so a double click cannot open an alias when the
    // button could not.
    if (CanEditAlias()) acOpenDBExecute();
}

void TfmDBXAdmin::acOpenDBExecute() {
    const QString alias = GetSelectedAlias();
    if (!ConfirmRecordedFile(alias)) return;
    // The library reads the alias from the connections file recorded for the
    // user, not from the working copy.
    dmMetaData->OpenDatabase(S(alias));
    // The field names come from the open connection's metadata, so the grids can be bound only
    // after OpenDatabase.
    BindGridColumns(dmMetaData->tbTables->GetMetadataNames());
    // Shows the schema name the module holds after opening; setText does not raise
    // editingFinished, so this does not apply the name again.
    edSchemaName->setText(Q(dmMetaData->SchemaName()));
    QSignalBlocker block(cbShowDetails);
    cbShowDetails->setChecked(dmMetaData->ShowMetaDetails());
}

// Nothing else is reset here: the next update pass finds the connection closed, hides the data
// structure page and unlocks the lists.
void TfmDBXAdmin::acCloseDBExecute() { dmMetaData->SQLMetaData->Close(); }

void TfmDBXAdmin::BindGridColumns(TZAVOMetadataNames* Names) {
    ZV_ASSERT(Names != nullptr, "FDBXAdmin");
    using F = std::string (TZAVOMetadataNames::*)() const;
    // Each role is a member function that returns a field name, and its place in the list is the
    // column number. The lists below must therefore follow the column order set in
    // BuildDataStructurePage.
    auto bind = [Names](Gui::TDBGrid* Grid, std::initializer_list<F> Roles) {
        int column = 0;
        for (F role : Roles) Grid->Model()->SetColumnFieldName(column++, Q((Names->*role)()));
    };
    using N = TZAVOMetadataNames;
    bind(dgTabelle, {&N::META_TABLE_NAME, &N::META_CATALOG_NAME, &N::META_SCHEMA_NAME, &N::META_TABLE_TYPE});
    bind(dgCampiTabella, {&N::META_COLUMN_NAME, &N::META_COLUMN_POSITION, &N::META_COLUMN_DATATYPE,
                          &N::META_COLUMN_TYPENAME, &N::META_COLUMN_LENGTH, &N::META_COLUMN_PRECISION,
                          &N::META_COLUMN_SCALE, &N::META_COLUMN_NULLABLE});
    bind(dgIndiciTabella, {&N::META_INDEX_NAME, &N::META_COLUMN_NAME, &N::META_COLUMN_POSITION, &N::META_PKEY_NAME,
                           &N::META_INDEX_TYPE, &N::META_FILTER, &N::META_SORT_ORDER});
}

void TfmDBXAdmin::ApplySchemaName() { dmMetaData->SetSchemaName(S(edSchemaName->text())); }

// ---------------------------------------------------------------- drivers

void TfmDBXAdmin::LoadDrivers() {
    // As with the aliases, the file is read only when no copy is held; acCancelExecute puts in a
    // fresh copy before it calls this.
    if (!DriversIni) DriversIni = ReadCopy(DriversFile());
    Rtl::TStringList keys;
    // The keys of this one section are the driver names. The parameters of each driver are in a
    // section under its own name, which ShowDriverParams reads.
    DriversIni->ReadSection(SInstalledDrivers, keys);
    QStringList names;
    for (int i = 0; i < keys.Count(); ++i) names << Q(keys.Strings(i));
    names.sort(Qt::CaseInsensitive);
    {
        QSignalBlocker block(lbDrivers);
        lbDrivers->clear();
        lbDrivers->addItems(names);
        // No driver is selected after loading, so the driver editor stays disabled until the user
        // picks one.
        lbDrivers->setCurrentRow(-1);
    }
    FDriverChanged = false;
}

void TfmDBXAdmin::ShowDriverParams() {
    vlDriver->SetStrings({});
    const QString driver = GetSelectedDriver();
    // Called before the early return, so the right header is also cleared when no driver is
    // selected.
    UpdateHeaders();
    if (driver.isEmpty()) return;
    ShowSection(vlDriver, *DriversIni, driver);
    FDriverChanged = false;
}

void TfmDBXAdmin::StoreDriverParams() {
    // Only rows that were changed are stored, and the drivers file is then
    // written: an alias edit leaves the drivers file alone, so it also works
    // where that file cannot be written.
    const QString driver = GetSelectedDriver();
    if (driver.isEmpty() || !FDriverChanged) return;
    StoreEditorRows(*DriversIni, driver, vlDriver);
}

void TfmDBXAdmin::lbDriversClick() {
    ShowDriverParams();
    // ShowDriverParams returns early when no driver is selected, before it resets the flag.
    // Clearing it here makes sure that a mere change of selection never counts as an edit.
    FDriverChanged = false;
}

}  // namespace Zavolant::Admin
