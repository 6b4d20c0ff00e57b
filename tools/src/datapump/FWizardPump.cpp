/*
 * Runs a five-page wizard that leads from a source alias and a target alias through the choice of
 * tables and their mappings to a report. NextPage does the work that belongs to leaving a page and
 * only then turns to the next one, so a step that throws keeps the user where he is. Commands are
 * actions with an enabling rule, run through Guarded, and buttons and menus only mirror them. The
 * mappings and report pages are views on two in-memory datasets, cdsMappings and cdsReport.
 * FInProcess marks a running move and switches off every action but Stop.
 */
#include "FWizardPump.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QtMath>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "FAboutDataPump.h"
#include "PumpConsts.h"
#include "ZAVODbTables.h"
#include "ZAVOMetadata.h"
#include "db/FieldClasses.h"
#include "gui/Dialogs.h"
#include "gui/Help.h"
#include "gui/SqlWaitCursor.h"
#include "gui/VersionInfo.h"
#include "rtl/SysUtils.h"

namespace Zavolant {

namespace {

// Q and S convert between the std::string texts of the database side, held as UTF-8, and Qt's
// strings.
QString Q(const std::string& S) { return QString::fromStdString(S); }
std::string S(const QString& Q) { return Q.toStdString(); }

// The sorted list boxes order their items as the platform's do: letter case
// ignored first, then as written.
int SortedPosition(const QListWidget* List, const QString& Text) {
    // Gives the row at which Text must be inserted, which is right only if the list is already in
    // this order. With apple and Beta listed, APPLE equals apple when case is ignored, but apple
    // sorts after it as written, so the answer is 0. An exact duplicate goes after its twin.
    int pos = 0;
    while (pos < List->count()) {
        const QString other = List->item(pos)->text();
        const int c = QString::compare(other, Text, Qt::CaseInsensitive);
        if (c > 0 || (c == 0 && other > Text)) break;
        ++pos;
    }
    return pos;
}


QListWidget* MakeList(QWidget* Parent, const char* Name, const QString& Hint, bool MultiSelect) {
    auto* list = new QListWidget(Parent);
    list->setObjectName(Name);
    list->setToolTip(Hint);
    // Extended selection lets the table lists move several rows in one command; the alias lists
    // allow a single choice.
    list->setSelectionMode(MultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    return list;
}

Gui::TValueListEditor* MakeParamList(QWidget* Parent, const char* Name) {
    auto* editor = new Gui::TValueListEditor(Parent);
    editor->setObjectName(Name);
    editor->setToolTip("Alias parameters");
    editor->setEnabled(false);  // it only shows the alias's lines
    editor->setColumnWidth(0, 150);
    editor->setColumnWidth(1, 299);
    Gui::SetHelpContext(editor, 50);
    return editor;
}

// Keeps a page header tall enough for its memo's lines, which wrap at the
// window's width: 50 pixels, or more when a narrow window wraps a line.
class THeaderFit : public QObject {
public:
    // The header is the parent object, so Qt deletes this helper together with it and nobody needs
    // to keep a pointer.
    THeaderFit(QWidget* Header, QPlainTextEdit* Memo) : QObject(Header), FHeader(Header), FMemo(Memo) {
        Memo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // The memo lays its lines out for the new width after this filter.
        if (Watched == FMemo && (Event->type() == QEvent::Resize || Event->type() == QEvent::FontChange))
            QMetaObject::invokeMethod(this, [this] { Fit(); }, Qt::QueuedConnection);
        // The event is only observed, so the memo still handles its own resize.
        return false;
    }

private:
    // Adds up the heights of the wrapped text blocks, the frame and the layout's margins. With
    // 15-pixel lines, a document margin of 1, no frame and outer margins of 2 + 2, two lines need
    // 1 + 30 + 4 = 35 and the header stays at 50, while four lines need 65. The result depends on
    // the memo's width and not on its height, so the resize it causes gives the same value again
    // and the chain ends.
    void Fit() {
        const QTextDocument* doc = FMemo->document();
        qreal lines = doc->documentMargin();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            lines += doc->documentLayout()->blockBoundingRect(b).height();
        // The header must already have its layout; MakePage installs it before it creates the
        // THeaderFit.
        const QMargins outer = FHeader->layout()->contentsMargins();
        const int wanted = qCeil(lines) + 2 * FMemo->frameWidth() + outer.top() + outer.bottom();
        FHeader->setFixedHeight(std::max(50, wanted));
    }
    QWidget* FHeader;
    QPlainTextEdit* FMemo;
};

// A page with the common header: a picture and a read-only, borderless memo
// of Lines. Returns the area below the header.
QWidget* MakePage(QTabWidget* Pages, QWidget*& Page, const char* Name, const QString& Caption,
                  QPlainTextEdit*& Memo, const char* MemoName, const QStringList& Lines, QStyle::StandardPixmap Picture) {
    // Page and Memo are handed back through the reference parameters, and addTab at the end gives
    // the page its parent. Pages get their index from the order of the calls, and NextPage and
    // PriorPage rely on that order when they step by one.
    Page = new QWidget;
    Page->setObjectName(Name);
    auto* box = new QVBoxLayout(Page);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    auto* header = new QWidget(Page);
    header->setFixedHeight(50);
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    // The header takes the colour of an edit field's background, so the borderless memo blends
    // into it.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    header->setPalette(pal);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 2, 4, 2);
    auto* picture = new QLabel(header);
    picture->setPixmap(Page->style()->standardIcon(Picture).pixmap(32, 32));
    picture->setFixedWidth(40);
    row->addWidget(picture);
    Memo = new QPlainTextEdit(header);
    Memo->setObjectName(MemoName);
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    // The memo only explains the page, so the keyboard focus must not stop at it.
    Memo->setFocusPolicy(Qt::NoFocus);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo->document()->setDocumentMargin(1);
    Memo->setPlainText(Lines.join('\n'));
    row->addWidget(Memo);
    new THeaderFit(header, Memo);
    box->addWidget(header);
    auto* body = new QWidget(Page);
    box->addWidget(body, 1);
    Pages->addTab(Page, Caption);
    return body;
}

// A push button that shows and triggers an action, as the platform's
// buttons bound to actions do.
void BindButton(QPushButton* Button, QAction* Action) {
    // Copies the action's look and state to the button. It runs once now for the first state and
    // again at each change of the action, so code elsewhere sets the action and leaves the button
    // alone.
    auto sync = [Button, Action] {
        Button->setText(Action->text());
        Button->setToolTip(Action->toolTip());
        Button->setEnabled(Action->isEnabled());
        Button->setIcon(Action->icon());
    };
    sync();
    // Button is the context object of this connection: when it is destroyed Qt drops the
    // connection, and sync cannot run on a dead button.
    QObject::connect(Action, &QAction::changed, Button, sync);
    QObject::connect(Button, &QPushButton::clicked, Action, &QAction::trigger);
}

}  // namespace

// The list must already be in SortedPosition's order, or the item lands in an arbitrary place.
void AddSorted(QListWidget* List, const QString& Text) { List->insertItem(SortedPosition(List, Text), Text); }

// The order of the four Create calls matters. The pages bind their controls to the data sources,
// the actions need the page widgets for their rules and buttons, and the menu needs the actions.
TfmWizardPump::TfmWizardPump(QWidget* Parent) : QMainWindow(Parent) {
    setObjectName("fmWizardPump");
    setWindowTitle("Zavolant Data Pump Tool");
    resize(814, 645);
    setMinimumSize(430, 400);
    QFont font("Segoe UI");
    font.setPixelSize(11);
    setFont(font);
    Gui::SetHelpContext(this, 10);

    CreateDataSets();
    CreatePages();
    CreateActions();
    CreateMenu();

    // FormCreate
    CreateDataModule();
    CreateBatchMove();
    // The caption was first composed while the pages were being added, when FCaption was not yet
    // filled, so it is composed again here.
    FCaption = S(ApplicationTitle());
    UpdateCaption();
    // With the tab bar hidden the user changes pages only through the wizard's commands. The tab
    // texts stay in use as the second half of the window title.
    PageControl->tabBar()->hide();
    PageControl->setCurrentIndex(0);
    // The larger bold font can wrap the texts differently; the font change reaches THeaderFit,
    // which measures the headers again.
    QFont bold = MemoSource->font();
    bold.setBold(true);
    for (QPlainTextEdit* memo : {MemoSource, MemoDest, MemoTables, MemoMappings, MemoResult}) memo->setFont(bold);
    Gui::ApplicationHelp().SetHelpFile(Gui::ResolveHelpFile(Q(Gui::ProgramFolder()), "ZAVODataPump.html"));
}

TfmWizardPump::~TfmWizardPump() {
    // FormDestroy
    try {
        CloseDatabases();
    } catch (const std::exception&) {
        // a connection that fails to close must not keep the window alive
    }
    // The views let go of the datasets before these go.
    DBGrid1->SetDataSource(nullptr);
    DBGrid2->SetDataSource(nullptr);
    MemoFieldMappings->SetDataSource(nullptr);
    DBMemoError->SetDataSource(nullptr);
    rgBatchMode->SetDataSource(nullptr);
    FreeBatchMove();
    FreeDataModule();
    // These four were created without an owner, so they are deleted by hand, the data sources
    // before the datasets they point to.
    delete dsMappings;
    delete dsReports;
    delete cdsMappings;
    delete cdsReport;
}

// --- building the window ----------------------------------------------------

void TfmWizardPump::CreateDataSets() {
    // Defines the fields of both datasets and their data sources. Nothing is opened here:
    // cdsReport is created by ClearReport when it is first needed.
    cdsMappings = new DataSnap::TClientDataSet(nullptr);
    cdsMappings->SetName("cdsMappings");
    auto* tableName = new Db::TStringField(cdsMappings);
    tableName->SetFieldName("TABLENAME");
    // Wide enough for any table name the drivers list, so that a long name
    // is never cut into the name of another table.
    tableName->SetSize(PumpTableNameSize);
    tableName->SetDisplayLabel("Table Name");
    tableName->SetDisplayWidth(40);
    tableName->SetDataSet(cdsMappings);
    auto* status = new Db::TStringField(cdsMappings);
    status->SetFieldName("FIELDSSTATUS");
    status->SetSize(20);
    status->SetDisplayLabel("Fields status");
    status->SetDataSet(cdsMappings);
    auto* mapping = new Db::TMemoField(cdsMappings);
    mapping->SetFieldName("FIELDSMAPPING");
    mapping->SetDisplayLabel("Fields Mappings");
    mapping->SetDataSet(cdsMappings);
    // Holds the mode as a number from 0 to 2, the position of the matching item in rgBatchMode.
    auto* mode = new Db::TIntegerField(cdsMappings);
    mode->SetFieldName("BATCHMODE");
    mode->SetDataSet(cdsMappings);
    auto* desc = new Db::TStringField(cdsMappings);
    desc->SetFieldName("BATCHMODEDESC");
    desc->SetSize(15);
    desc->SetDisplayLabel("Batch Mode");
    // Calculated, so the text is not stored with the record: cdsMappingsCalcFields derives it from
    // BATCHMODE and the two cannot drift apart.
    desc->SetFieldKind(Db::fkCalculated);
    desc->SetReadOnly(true);
    desc->SetDataSet(cdsMappings);
    cdsMappings->OnCalcFields = [this](Db::TDataSet* DataSet) { cdsMappingsCalcFields(DataSet); };
    dsMappings = new Db::TDataSource(nullptr);
    dsMappings->SetName("dsMappings");
    // Lets typing in the mappings memo or choosing a batch mode put the record into edit mode
    // without a separate command.
    dsMappings->SetAutoEdit(true);
    dsMappings->SetDataSet(cdsMappings);

    cdsReport = new DataSnap::TClientDataSet(nullptr);
    cdsReport->SetName("cdsReport");
    for (const char* name : {"OBJECT", "OPERATION"}) {
        auto* f = new Db::TStringField(cdsReport);
        f->SetFieldName(name);
        // AddReportLine cuts its texts to 30 characters to match this size; change both together.
        f->SetSize(30);
        f->SetDisplayLabel(std::string(name) == "OBJECT" ? "Object" : "Operation");
        f->SetDataSet(cdsReport);
    }
    auto* error = new Db::TMemoField(cdsReport);
    error->SetFieldName("ERROR");
    error->SetSize(200);
    error->SetDisplayLabel("Error");
    error->SetDataSet(cdsReport);
    dsReports = new Db::TDataSource(nullptr);
    dsReports->SetName("dsReports");
    // The report is only looked at, so its controls must not start an edit.
    dsReports->SetAutoEdit(false);
    dsReports->SetDataSet(cdsReport);
}

// Creates the five pages in wizard order and the button panel under them. The buttons remain
// without text here, since CreateActions binds them to their actions later.
void TfmWizardPump::CreatePages() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PageControl = new QTabWidget(central);
    PageControl->setObjectName("PageControl");
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { UpdateCaption(); });
    column->addWidget(PageControl, 1);

    // The two alias pages alike: in a group named Title, the alias list
    // (named Title too) beside the chosen alias's parameters. Choosing an
    // alias shows its parameters; a double click goes to the next page.
    auto aliasPage = [this](QWidget* Body, const QString& Title, QListWidget*& List, const char* ListName,
                            Gui::TValueListEditor*& Params, const char* ParamsName,
                            void (TfmWizardPump::*ShowParams)()) {
        auto* box = new QVBoxLayout(Body);
        auto* group = new QGroupBox(Title, Body);
        box->addWidget(group);
        auto* inner = new QVBoxLayout(group);
        auto* split = new QSplitter(Qt::Horizontal, group);
        List = MakeList(split, ListName, Title, false);
        Params = MakeParamList(split, ParamsName);
        split->addWidget(List);
        split->addWidget(Params);
        // Together with the list's minimum width this keeps the user from dragging either half out
        // of sight.
        split->setChildrenCollapsible(false);
        List->setMinimumWidth(50);
        split->setSizes({300, 460});
        inner->addWidget(split);
        // ShowParams is a member pointer, so both alias pages share this code. Reading an alias's
        // parameters may throw, and Guarded turns that into an error box.
        connect(List, &QListWidget::itemSelectionChanged, this,
                [this, ShowParams] { Guarded([this, ShowParams] { (this->*ShowParams)(); }); });
        connect(List, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { NextPage(); }); });
    };

    // Page 0: the source alias.
    QWidget* body = MakePage(PageControl, tsSourceAlias, "tsSourceAlias", "Select Source Alias", MemoSource,
                             "MemoSource",
                             {"Select an Alias from the Source Alias Names list for the source of the data to move, "
                              "then click 'Next' to continue.",
                              "Click 'Help' for an overview of how the Data Pump works."},
                             QStyle::SP_DriveNetIcon);
    aliasPage(body, "Source Alias Names", lbAlias, "lbAlias", vlEditor, "vlEditor",
              &TfmWizardPump::ShowSourceAliasParams);

    // Page 1: the target alias.
    body = MakePage(PageControl, tsTargetAlias, "tsTargetAlias", "Select Target Alias", MemoDest, "MemoDest",
                    {"Select an Alias from the Taget Alias Names list for the target to move the data.",
                     "Click 'Back' to return to the previous screen, or 'Next' to continue."},
                    QStyle::SP_DriveHDIcon);
    aliasPage(body, "Target Alias Names", lbDest, "lbDest", vlDest, "vlDest", &TfmWizardPump::ShowTargetAliasParams);

    // Page 2: the tables.
    body = MakePage(PageControl, tsTables, "tsTables", "Select Tables to Move", MemoTables, "MemoTables",
                    {"Select from the list of tables to upsize by moving them from the Available Tables list to the "
                     "Selected Tables list.",
                     "Single arrow buttons move the selected  table  and double arrow  buttons move all tables."},
                    QStyle::SP_FileDialogDetailedView);
    {
        auto* row = new QHBoxLayout(body);
        gbSourceTables = new QGroupBox("Available Tables:", body);
        gbSourceTables->setObjectName("gbSourceTables");
        auto* l = new QVBoxLayout(gbSourceTables);
        lbSourceTables = MakeList(gbSourceTables, "lbSourceTables", QString(), true);
        l->addWidget(lbSourceTables);
        row->addWidget(gbSourceTables);
        paTableButtons = new QWidget(body);
        paTableButtons->setObjectName("paTableButtons");
        paTableButtons->setFixedWidth(72);
        (new QVBoxLayout(paTableButtons))->setContentsMargins(3, 0, 3, 0);
        row->addWidget(paTableButtons);
        auto* target = new QGroupBox("Selected Tables:", body);
        auto* r = new QVBoxLayout(target);
        lbTargetTables = MakeList(target, "lbTargetTables", QString(), true);
        r->addWidget(lbTargetTables);
        row->addWidget(target, 1);
        // Resizes of this page reach eventFilter, which lets tsTablesResize divide the width anew.
        tsTables->installEventFilter(this);
        connect(lbSourceTables, &QListWidget::itemDoubleClicked, this, [this] {
            // The row is tested because a negative current row means that there is no item to
            // move.
            if (lbSourceTables->currentRow() >= 0) SelectTable(lbSourceTables->currentRow());
        });
        connect(lbTargetTables, &QListWidget::itemDoubleClicked, this, [this] {
            if (lbTargetTables->currentRow() >= 0) DeselectTable(lbTargetTables->currentRow());
        });
    }

    // Page 3: the mappings.
    body = MakePage(PageControl, tsMappings, "tsMappings", "Inspect or Modify Items", MemoMappings, "MemoMappings",
                    {"To modify fields mappings, change the Fields Mappings list. To change different Batch mode for "
                     "every table change Batch",
                     "Mode options.", "When all the necessary information is modified, click 'Upsize' to begin process."},
                    QStyle::SP_FileDialogContentsView);
    {
        auto* box = new QVBoxLayout(body);
        auto* split = new QSplitter(Qt::Horizontal, body);
        box->addWidget(split);
        DBGrid1 = new Gui::TDBGrid(split);
        DBGrid1->setObjectName("DBGrid1");
        DBGrid1->SetDataSource(dsMappings);
        // The grid shows the calculated text of the batch mode rather than its number.
        DBGrid1->SetColumns({{"Table Name", "TABLENAME", 176},
                             {"Fields status", "FIELDSSTATUS", 117},
                             {"Batch Mode", "BATCHMODEDESC", 87}});
        split->addWidget(DBGrid1);
        paData = new QWidget(split);
        paData->setObjectName("paData");
        auto* data = new QVBoxLayout(paData);
        data->setContentsMargins(0, 0, 0, 0);
        gbPK = new QGroupBox("Batch options", paData);
        gbPK->setObjectName("gbPK");
        gbPK->setFixedHeight(110);
        auto* pk = new QVBoxLayout(gbPK);
        auto* label = new QLabel("Commit Count (0 for whole table)", gbPK);
        edCommitCount = new QLineEdit("100", gbPK);
        edCommitCount->setObjectName("edCommitCount");
        label->setBuddy(edCommitCount);
        pk->addWidget(label);
        pk->addWidget(edCommitCount);
        pk->addStretch();
        data->addWidget(gbPK);
        gbFieldsMapping = new QGroupBox("Fields Mappings", paData);
        gbFieldsMapping->setObjectName("gbFieldsMapping");
        auto* fm = new QVBoxLayout(gbFieldsMapping);
        MemoFieldMappings = new TDBMemo(gbFieldsMapping);
        MemoFieldMappings->setObjectName("MemoFieldMappings");
        MemoFieldMappings->SetDataSource(dsMappings);
        MemoFieldMappings->SetDataField("FIELDSMAPPING");
        fm->addWidget(MemoFieldMappings);
        data->addWidget(gbFieldsMapping, 1);
        // Items and values run in parallel: choosing the third item stores 2.
        // cdsMappingsCalcFields also uses the stored number as an index into the items, so the
        // values have to remain 0, 1, 2 in this order.
        rgBatchMode = new TDBRadioGroup("Batch Mode", {"Only Append", "Only Update", "Update/Append"},
                                        {"0", "1", "2"}, paData);
        rgBatchMode->setObjectName("rgBatchMode");
        rgBatchMode->setFixedHeight(80);
        rgBatchMode->SetDataSource(dsMappings);
        rgBatchMode->SetDataField("BATCHMODE");
        data->addWidget(rgBatchMode);
        split->addWidget(paData);
        split->setSizes({425, 380});
    }

    // Page 4: the report.
    body = MakePage(PageControl, tsReport, "tsReport", "Report", MemoResult, "MemoResult",
                    {"Error Report: view errors occured during upsize process.",
                     "You can save this report using File menu."},
                    QStyle::SP_MessageBoxInformation);
    {
        auto* box = new QVBoxLayout(body);
        auto* split = new QSplitter(Qt::Vertical, body);
        box->addWidget(split);
        DBGrid2 = new Gui::TDBGrid(split);
        DBGrid2->setObjectName("DBGrid2");
        DBGrid2->SetDataSource(dsReports);
        DBGrid2->SetColumns({{"Object", "OBJECT", 303}, {"Operation", "OPERATION", 315}});
        DBGrid2->Model()->SetReadOnly(true);
        split->addWidget(DBGrid2);
        DBMemoError = new TDBMemo(split);
        DBMemoError->setObjectName("DBMemoError");
        // Read-only here and AutoEdit off at the data source: the memo only follows the current
        // report row.
        DBMemoError->setReadOnly(true);
        DBMemoError->SetDataSource(dsReports);
        DBMemoError->SetDataField("ERROR");
        split->addWidget(DBMemoError);
    }

    // The bottom panel: progress bar, then the buttons on the right.
    paBottom = new QWidget(central);
    paBottom->setObjectName("paBottom");
    paBottom->setFixedHeight(29);
    auto* bottom = new QHBoxLayout(paBottom);
    bottom->setContentsMargins(2, 2, 2, 2);
    ProgressBar = new QProgressBar(paBottom);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->hide();
    bottom->addWidget(ProgressBar, 1);
    bottom->addStretch();
    paButtons = new QWidget(paBottom);
    paButtons->setObjectName("paButtons");
    auto* buttons = new QHBoxLayout(paButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto button = [&](QPushButton*& B, const char* Name) {
        B = new QPushButton(paButtons);
        B->setObjectName(Name);
        buttons->addWidget(B);
    };
    button(StopButton, "StopButton");
    button(BackButton, "BackButton");
    button(NextButton, "NextButton");
    button(UpsizeButton, "UpsizeButton");
    button(HomeButton, "HomeButton");
    button(ExitButton, "ExitButton");
    NextButton->setDefault(true);
    UpsizeButton->setDefault(true);
    bottom->addWidget(paButtons);
    column->addWidget(paBottom);
    setCentralWidget(central);
}

// Creates the actions and then ties the buttons to them. An action consists of a rule, which the
// action list's update pass evaluates to enable it, and a command.
void TfmWizardPump::CreateActions() {
    ActionList = new Gui::TActionList(this);
    ActionList->setObjectName("ActionList");
    auto act = [this](const char* Name, const char* Caption, const char* Hint, std::function<bool()> Rule,
                      std::function<void()> Run, QStyle::StandardPixmap Picture) {
        // The command runs through Guarded, so a command may simply throw to stop halfway and have
        // its message shown.
        QAction* a = ActionList->Add({Name, Caption, Hint, {}, {}}, std::move(Rule),
                                     [this, Run] { Guarded(Run); });
        a->setIcon(style()->standardIcon(Picture));
        return a;
    };
    // Adds the condition that no run is in progress to a rule. Stop is the one action made without
    // it, since it is needed exactly during a run.
    auto idle = [this](std::function<bool()> Rule) { return [this, Rule] { return !FInProcess && Rule(); }; };
    ExitAction = act("ExitAction", "&Exit", "Exit from application", idle([this] { return CanExit(); }),
                     [this] { CloseWizard(); }, QStyle::SP_DialogCloseButton);
    HelpAction = act("HelpAction", "Contents", "Show help contents", idle([] { return true; }),
                     [this] { Gui::ApplicationHelp().ShowHelpContext(10, this); }, QStyle::SP_DialogHelpButton);
    NextAction = act("NextAction", "&Next", "Next Page", idle([this] { return CanGoNext(); }),
                     [this] { NextPage(); }, QStyle::SP_ArrowForward);
    BackAction = act("BackAction", "&Back", "Back to previous page", idle([this] { return CanGoBack(); }),
                     [this] { PriorPage(); }, QStyle::SP_ArrowBack);
    UpsizeAction = act("UpsizeAction", "&Upsize", "Upsize target database", idle([this] { return CanUpsize(); }),
                       [this] { RunUpsize(); }, QStyle::SP_MediaPlay);
    HomeAction = act("HomeAction", "Home", "Go to first page", idle([this] { return CanGoHome(); }),
                     [this] {
                         // The databases are closed before the page turns. If closing throws, the
                         // error is shown and the page stays.
                         CloseDatabases();
                         GoFirstPage();
                     },
                     QStyle::SP_DirHomeIcon);
    AddTableAction = act("AddTableAction", "Add", "Add selected table",
                         idle([this] { return !lbSourceTables->selectedItems().isEmpty(); }),
                         [this] {
                             // Goes from the last row to the first because SelectTable removes the
                             // row it moves. With rows 1 and 3 selected, taking out 3 leaves 1 in
                             // place, whereas taking out 1 first would turn 3 into 2.
                             for (int i = lbSourceTables->count() - 1; i >= 0; --i)
                                 if (lbSourceTables->item(i)->isSelected()) SelectTable(i);
                         },
                         QStyle::SP_MediaSeekForward);
    RemoveTableAction = act("RemoveTableAction", "Remove", "Remove selected table",
                            idle([this] { return !lbTargetTables->selectedItems().isEmpty(); }),
                            [this] {
                                // Counts down for the same reason as in AddTableAction: a removed
                                // row shifts only those below it.
                                for (int i = lbTargetTables->count() - 1; i >= 0; --i)
                                    if (lbTargetTables->item(i)->isSelected()) DeselectTable(i);
                            },
                            QStyle::SP_MediaSeekBackward);
    // SelectTable(0) takes one row away at each turn, so the loop ends when the list is empty.
    AddAllAction = act("AddAllAction", "Add All", "Add all tables", idle([this] { return lbSourceTables->count() > 0; }),
                       [this] {
                           while (lbSourceTables->count() > 0) SelectTable(0);
                       },
                       QStyle::SP_MediaSkipForward);
    RemoveAllAction = act("RemoveAllAction", "Remove All", "Remove all tables",
                          idle([this] { return lbTargetTables->count() > 0; }),
                          [this] {
                              while (lbTargetTables->count() > 0) DeselectTable(0);
                          },
                          QStyle::SP_MediaSkipBackward);
    AboutAction = act("AboutAction", "About...", "", idle([] { return true; }),
                      [this] { ShowModalForm([this] { return new TfmAboutDataPump(this); }); },
                      QStyle::SP_MessageBoxInformation);
    SaveReportAction = act("SaveReportAction", "Save Report", "Save report file",
                           idle([this] { return PageControl->currentWidget() == tsReport; }),
                           [this] {
                               Gui::TFileDialogSpec spec;
                               spec.Filter = "ClientDataSet xml file (*.xml)|*.xml";
                               spec.DefaultExt = "*.xml";
                               QString file;
                               // Nothing is written unless the dialog answers true and has filled
                               // in the file name.
                               if (Gui::Dialogs().SaveFile(this, spec, file)) SaveReport(S(file));
                           },
                           QStyle::SP_DialogSaveButton);
    // Stopping is a request: it clears FInProcess and breaks nothing off at that moment.
    StopAction = act("StopAction", "Stop", "Stop Upsize", [this] { return FInProcess; },
                     [this] { SetInProcess(false); }, QStyle::SP_BrowserStop);
    LoadConnAction = act("LoadConnAction", "Load Connection File", "Load Connection File",
                         idle([this] { return IsFirstPage(); }), [this] { LoadSourceAliases(); },
                         QStyle::SP_DialogOpenButton);
    StopAction->setShortcut(Qt::Key_Escape);
    // Evaluates the rules once, so that the buttons bound below start with the right enabled
    // state.
    ActionList->UpdateActions();

    BindButton(StopButton, StopAction);
    BindButton(BackButton, BackAction);
    BindButton(NextButton, NextAction);
    BindButton(UpsizeButton, UpsizeAction);
    BindButton(HomeButton, HomeAction);
    BindButton(ExitButton, ExitAction);
    // The cast relies on CreatePages having given this panel a QVBoxLayout. The stretches before
    // and after the buttons centre them vertically.
    auto* tableButtons = static_cast<QVBoxLayout*>(paTableButtons->layout());
    tableButtons->addStretch();
    for (QAction* a : {AddTableAction, AddAllAction, RemoveTableAction, RemoveAllAction}) {
        auto* b = new QToolButton(paTableButtons);
        // A tool button follows its default action by itself, so BindButton is not needed here.
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setFixedWidth(66);
        tableButtons->addWidget(b);
    }
    tableButtons->addStretch();
    // Stop is in no menu. Qt only listens for a shortcut whose action belongs to a widget, so the
    // window has to take it for Escape to work.
    addActions({StopAction});
}

// The menu items are the same action objects that the buttons show, so both are enabled and
// disabled together.
void TfmWizardPump::CreateMenu() {
    QMenuBar* menu = menuBar();
    menu->setObjectName("MainMenu");
    QMenu* file = menu->addMenu("&File");
    file->setObjectName("File1");
    file->addAction(LoadConnAction);
    file->addAction(SaveReportAction);
    file->addSeparator();
    file->addAction(ExitAction);
    QMenu* help = menu->addMenu("&Help");
    help->setObjectName("Help1");
    help->addAction(HelpAction);
    help->addAction(AboutAction);
}

// Keeps exceptions from travelling through Qt's event loop, which does not support them. After the
// error box it returns normally, so the caller goes on as if the step had succeeded; anything not
// derived from std::exception still passes through.
void TfmWizardPump::Guarded(const std::function<void()>& Step) {
    try {
        Step();
    } catch (const std::exception& E) {
        Gui::Dialogs().ShowError(this, Q(E.what()));
    }
}

// --- events -------------------------------------------------------------------

void TfmWizardPump::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // Loads only into an empty list, so showing the window again keeps the chosen alias. If the
    // first attempt failed, the next show tries again.
    if (lbAlias->count() == 0) Guarded([this] { LoadSourceAliases(); });
    if (lbAlias->isEnabled()) lbAlias->setFocus();
}

// Decides between three outcomes: close now, stay open because the user said no, or stay open
// until the running move has ended. On the first page the question is skipped.
void TfmWizardPump::closeEvent(QCloseEvent* Event) {
    if (FClosing) {  // the close asked for during a run, now that it has ended
        Guarded([this] { CloseDatabases(); });
        Event->accept();
        return;
    }
    if (PageControl->currentWidget() != tsSourceAlias &&
        Gui::Dialogs().MessageDlg(this, "Information", Q(PumpExitQuestion), Gui::mtInformation,
                                  {Gui::mbYes, Gui::mbNo}) != Gui::mrYes) {
        Event->ignore();
        return;
    }
    if (FInProcess) {
        // The run stops before its next table and closes the window after
        // its final steps, so nothing is left half done behind a dead window.
        FCloseAfterRun = true;
        // The close is refused for now. FCloseAfterRun records the wish, and the later close comes
        // in through the FClosing branch above, which does not ask again.
        SetInProcess(false);
        Event->ignore();
        return;
    }
    // Guarded shows an error from closing the databases, but the window closes all the same.
    Guarded([this] { CloseDatabases(); });
    Event->accept();
}

bool TfmWizardPump::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == tsTables && Event->type() == QEvent::Resize) tsTablesResize();
    // The resize is passed on as well, so the page still handles it normally.
    return QMainWindow::eventFilter(Watched, Event);
}

// Gives the left group half of the page less half of the button column, which puts the buttons
// about in the middle. A page 800 wide with the column at 72 gives 400 - 36 = 364. The lower limit
// of 50 keeps the group usable on a very narrow page.
void TfmWizardPump::tsTablesResize() {
    const int width = tsTables->width() / 2 - paTableButtons->width() / 2;
    gbSourceTables->setFixedWidth(std::max(width, 50));
}

// --- pages ----------------------------------------------------------------------

bool TfmWizardPump::IsFirstPage() const { return PageControl->currentIndex() == 0; }

// Only the page counts here, not whether an alias or a table has been chosen.
bool TfmWizardPump::CanGoNext() const {
    QWidget* page = PageControl->currentWidget();
    return page != tsMappings && page != tsReport;
}

bool TfmWizardPump::CanUpsize() const {
    // The order of the tests matters: IsEmpty is asked only once the dataset is known to be open.
    return PageControl->currentWidget() == tsMappings && cdsMappings->Active() && !cdsMappings->IsEmpty();
}

void TfmWizardPump::UpdateCaption() {
    setWindowTitle(Q(FCaption) + " - " + PageControl->tabText(PageControl->currentIndex()));
}

// The step of the current page runs before the index changes. When it throws, the page change is
// skipped and the caller's Guarded shows the error. The mappings page has no step of its own and
// simply leads on to the report.
void TfmWizardPump::NextPage() {
    QWidget* page = PageControl->currentWidget();
    if (page == tsSourceAlias) {
        OpenSourceDatabase();
        LoadTargetAliases();
    } else if (page == tsTargetAlias) {
        CheckAndOpenTarget();
        LoadSourceTables();
    } else if (page == tsTables) {
        BuildMappings();
    }
    PageControl->setCurrentIndex(PageControl->currentIndex() + 1);  // runs UpdateCaption
    // A widget on a hidden page is not visible, so at most the alias list of the new page gets the
    // focus; on later pages neither does.
    if (lbAlias->isVisible() && lbAlias->isEnabled())
        lbAlias->setFocus();
    else if (lbDest->isVisible() && lbDest->isEnabled())
        lbDest->setFocus();
}

// Only the page changes: what NextPage opened or loaded is left as it is. HomeAction is the
// command that also closes the databases.
void TfmWizardPump::PriorPage() { PageControl->setCurrentIndex(PageControl->currentIndex() - 1); }

void TfmWizardPump::GoFirstPage() { PageControl->setCurrentIndex(0); }

// Goes through closeEvent, so Exit asks the same question as the window's own close button.
void TfmWizardPump::CloseWizard() { close(); }

// --- aliases and connections --------------------------------------------------------

void TfmWizardPump::LoadSourceAliases() {
    lbAlias->clear();
    Rtl::TStringList names;
    ZAVOSession()->GetAliasNames(names);
    // AddSorted builds the order from the first item on, so the names may come from the session in
    // any order.
    for (int i = 0; i < names.Count(); ++i) AddSorted(lbAlias, Q(names.Strings(i)));
    if (lbAlias->count() > 0) {
        lbAlias->setCurrentRow(0);
        ShowSourceAliasParams();
    }
}

namespace {
// Reads an alias's parameters afresh from the session at each call; an exception goes on to the
// caller.
QStringList AliasLines(const std::string& Alias) {
    Rtl::TStringList params;
    ZAVOSession()->GetAliasParams(Alias, params);
    QStringList lines;
    for (int i = 0; i < params.Count(); ++i) lines << Q(params.Strings(i));
    return lines;
}
// Answers an empty string when nothing is selected, which looks the same as an item with an empty
// text. Callers that must tell the two apart also check the selection.
std::string Selected(const QListWidget* List) {
    const QList<QListWidgetItem*> items = List->selectedItems();
    return items.isEmpty() ? std::string() : S(items.first()->text());
}
}  // namespace

void TfmWizardPump::ShowSourceAliasParams() {
    // Cleared before the read, so that a failure does not leave the previous alias's parameters
    // beside the new choice.
    vlEditor->SetStrings({});
    const std::string alias = GetSelectedSourceAlias();
    // An empty name alone does not prove that nothing is selected, so the selection is checked as
    // well.
    if (!alias.empty() || !lbAlias->selectedItems().isEmpty()) vlEditor->SetStrings(AliasLines(alias));
}

std::string TfmWizardPump::GetSelectedSourceAlias() const { return Selected(lbAlias); }

// Offers the same aliases as the first page, the source alias included. Copying row by row keeps
// the sorted order. NextPage calls this each time the first page is left, so an earlier target
// choice goes back to the first row.
void TfmWizardPump::LoadTargetAliases() {
    lbDest->clear();
    for (int i = 0; i < lbAlias->count(); ++i) lbDest->addItem(lbAlias->item(i)->text());
    if (lbDest->count() > 0) {
        lbDest->setCurrentRow(0);
        ShowTargetAliasParams();
    }
}

void TfmWizardPump::ShowTargetAliasParams() {
    vlDest->SetStrings({});
    if (!lbDest->selectedItems().isEmpty()) vlDest->SetStrings(AliasLines(GetSelectedTargetAlias()));
}

std::string TfmWizardPump::GetSelectedTargetAlias() const { return Selected(lbDest); }

void TfmWizardPump::SelectTable(int Index) {
    // takeItem removes the row and gives up ownership, so the item is deleted here after AddSorted
    // has made a new one from its text. A row that does not exist gives null and nothing happens.
    QListWidgetItem* item = lbSourceTables->takeItem(Index);
    if (!item) return;
    AddSorted(lbTargetTables, item->text());
    delete item;
}

// The reverse of SelectTable: the table returns to its sorted place in the available list, so
// moving it back and forth leaves the order unchanged.
void TfmWizardPump::DeselectTable(int Index) {
    QListWidgetItem* item = lbTargetTables->takeItem(Index);
    if (!item) return;
    AddSorted(lbSourceTables, item->text());
    delete item;
}

// --- mappings ------------------------------------------------------------------------------

void TfmWizardPump::cdsMappingsCalcFields(Db::TDataSet* DataSet) {
    Db::TField* mode = DataSet->FieldByName("BATCHMODE");
    const int index = mode->IsNull() ? 0 : mode->AsInteger();
    // The fixed list stands in while the radio group does not exist, and must match its items. One
    // branch yields a temporary, so the conditional makes a copy, which the reference keeps alive
    // to the end of the function.
    const QStringList& items = rgBatchMode ? rgBatchMode->Items()
                                           : QStringList{"Only Append", "Only Update", "Update/Append"};
    DataSet->FieldByName("BATCHMODEDESC")
        ->SetAsString(index >= 0 && index < items.size() ? S(items[index]) : std::string());
}

// --- report --------------------------------------------------------------------------------------

namespace {
// The first Count characters of a UTF-8 text (a character is never cut).
std::string Leading(const std::string& Text, size_t Count) {
    // The first byte of a UTF-8 character tells its length, so i moves by whole characters while
    // chars counts them. For a, é, b, stored as 61 C3 A9 62, a Count of 2 moves i by 1 and then 2,
    // and the first three bytes are returned.
    size_t i = 0, chars = 0;
    while (i < Text.size() && chars < Count) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    // A last character with missing bytes can carry i past the end; the minimum brings it back.
    return Text.substr(0, std::min(i, Text.size()));
}
}  // namespace

// Adds one row and lets no exception out, so reporting an error can never itself end the run. The
// object and operation are cut to their fields' size, and the error text is stored in full.
void TfmWizardPump::AddReportLine(const std::string& Object, const std::string& Operation, const std::string& Error) {
    try {
        cdsReport->Append();
        try {
            cdsReport->FieldByName("OBJECT")->SetAsString(Leading(Object, 30));
            cdsReport->FieldByName("OPERATION")->SetAsString(Leading(Operation, 30));
            cdsReport->FieldByName("ERROR")->SetAsString(Error);
            cdsReport->Post();
        } catch (...) {
            // Gives up the half-filled row, so that the dataset is not left in insert mode when
            // the next line is added.
            cdsReport->Cancel();
        }
    } catch (...) {
        // a report row that cannot be posted is dropped; the run goes on
    }
}

// Leaves the report open and empty in either case: an open dataset loses its rows, a closed one is
// created from the fields that CreateDataSets defined. It has to run before the first
// AddReportLine.
void TfmWizardPump::ClearReport() {
    if (cdsReport->Active()) {
        cdsReport->EmptyDataSet();
    } else {
        cdsReport->CreateDataSet();
        // With change logging off the dataset keeps no edit history beside its rows.
        cdsReport->SetLogChanges(false);
    }
}

// A failure to write is thrown on to SaveReportAction, where Guarded shows it.
void TfmWizardPump::SaveReport(const std::string& FileName) { cdsReport->SaveToFile(FileName, DataSnap::dfXMLUTF8); }

// --- the run ---------------------------------------------------------------------------------------

void TfmWizardPump::SetInProcess(bool Value) {
    // The flag is set first because the rules read it. The loop then disables all actions but Stop
    // at once, whichever Value is given, instead of waiting for an update pass; the next pass sets
    // each action by its rule again, which is how the others come back after a run.
    FInProcess = Value;
    for (int i = 0; i < ActionList->Count(); ++i) {
        QAction* a = ActionList->Actions(i);
        a->setEnabled(a == StopAction);
    }
}

void TfmWizardPump::SetRunControlsEnabled(bool Value) {
    // The casts give the list a single element type, without which the loop could not deduce one
    // from four different pointer types. With false the user can neither move to another mapping
    // row nor edit the mappings, the batch mode or the commit count.
    for (QWidget* w : {static_cast<QWidget*>(DBGrid1), static_cast<QWidget*>(MemoFieldMappings),
                       static_cast<QWidget*>(rgBatchMode), static_cast<QWidget*>(edCommitCount)})
        w->setEnabled(Value);
}

}  // namespace Zavolant
