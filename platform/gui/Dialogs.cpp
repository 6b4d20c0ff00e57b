/*
 * Puts questions to the user through one replaceable object, either as real Qt dialogs or as
 * answers taken from a queue. Callers reach the object through Dialogs(), which creates the Qt
 * version on demand, and SetDialogs swaps it. The shorthands ShowMessage, ShowError and Confirm
 * all end in the virtual MessageDlg, so a replacement sees them too. Functions that return text
 * through a reference write it only when the dialog was accepted.
 */
#include "gui/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <stdexcept>

namespace Zavolant::Gui {

namespace {

// Being local to the function, the pointer is constructed on first use, whatever the order in
// which other static objects start. Null means that Dialogs() has yet to create the Qt version.
std::unique_ptr<TDialogs>& Installed() {
    static std::unique_ptr<TDialogs> dialogs;
    return dialogs;
}

struct TButtonInfo {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Qt;
    TModalResult Result;
    const char* Name;
};
// Read in both directions by MessageDlg: from the requested set to the Qt buttons and object
// names, then from the pressed button to its result. A new TMsgDlgBtn value needs a row here, or
// its button is never added.
constexpr TButtonInfo KButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes, "mbYes"},         {mbNo, QMessageBox::No, mrNo, "mbNo"},
    {mbOK, QMessageBox::Ok, mrOk, "mbOK"},             {mbCancel, QMessageBox::Cancel, mrCancel, "mbCancel"},
    {mbAbort, QMessageBox::Abort, mrAbort, "mbAbort"}, {mbRetry, QMessageBox::Retry, mrRetry, "mbRetry"},
    {mbIgnore, QMessageBox::Ignore, mrIgnore, "mbIgnore"},
};

QMessageBox::Icon IconOf(TMsgDlgType Type) {
    switch (Type) {
        case mtWarning: return QMessageBox::Warning;
        case mtError: return QMessageBox::Critical;
        case mtInformation: return QMessageBox::Information;
        case mtConfirmation: return QMessageBox::Question;
        case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void TDialogs::ShowMessage(QWidget* Parent, const QString& Text) {
    MessageDlg(Parent, {}, Text, mtCustom, {mbOK});
}

void TDialogs::ShowError(QWidget* Parent, const QString& Text) { MessageDlg(Parent, {}, Text, mtError, {mbOK}); }

// Anything but mrYes counts as a refusal, so closing the box does not confirm.
bool TDialogs::Confirm(QWidget* Parent, const QString& Text, TMsgDlgType Type) {
    return MessageDlg(Parent, {}, Text, Type, {mbYes, mbNo}) == mrYes;
}

// The reference stays good only while the object is installed or kept by whoever called
// SetDialogs, so it is better fetched again than stored.
TDialogs& Dialogs() {
    auto& installed = Installed();
    if (!installed) installed = std::make_unique<TQtDialogs>();
    return *installed;
}

std::unique_ptr<TDialogs> SetDialogs(std::unique_ptr<TDialogs> Value) {
    // The old object is moved out before the new one is assigned, since the assignment would
    // destroy it. The caller now owns it and may pass it back later; it is null if no dialog
    // object existed yet, and passing null restores the Qt default.
    auto previous = std::move(Installed());
    Installed() = std::move(Value);
    return previous;
}

TModalResult TQtDialogs::MessageDlg(QWidget* Parent, const QString& Title, const QString& Text, TMsgDlgType Type,
                                    TMsgDlgButtons Buttons) {
    QMessageBox box(IconOf(Type), Title.isEmpty() ? QCoreApplication::applicationName() : Title, Text,
                    QMessageBox::NoButton, Parent);
    box.setObjectName("MessageDlg");
    // An empty set would leave nothing to map a result from, so it becomes a single OK.
    if (Buttons.Empty()) Buttons = {mbOK};
    for (const TButtonInfo& b : KButtons)
        if (Buttons.Contains(b.Button)) box.addButton(b.Qt)->setObjectName(b.Name);
    // Escape answers Cancel, else No, else the only button.
    if (Buttons.Contains(mbCancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (Buttons.Contains(mbNo))
        box.setEscapeButton(QMessageBox::No);
    box.exec();
    auto* clicked = box.clickedButton();
    // No button is reported when the box closed without one. With Yes and No this gives mrNo,
    // which Confirm turns into false.
    if (!clicked) return Buttons.Contains(mbCancel) ? mrCancel : mrNo;
    const auto standard = box.standardButton(clicked);
    for (const TButtonInfo& b : KButtons)
        if (b.Qt == standard) return b.Result;
    return mrCancel;
}

int TitleWidth(const QString& Title, const QWidget* Parent) {
    // The window's frame cuts a title wider than the window (a prompt is
    // sized for its short label): the width covers the title in a bold face,
    // the frame's icon and buttons, within the screen.
    QFont font = QApplication::font();
    font.setBold(true);
    // A title 300 pixels wide asks for 440. On a screen with 400 usable pixels the limit is 400 *
    // 9 / 10 = 360, so 360 is returned; without a screen there is no limit.
    const int wanted = QFontMetrics(font).horizontalAdvance(Title) + 140;
    const QScreen* screen = Parent ? Parent->screen() : QGuiApplication::primaryScreen();
    return screen ? std::min(wanted, screen->availableGeometry().width() * 9 / 10) : wanted;
}

bool TQtDialogs::InputQuery(QWidget* Parent, const QString& Title, const QString& Prompt, QString& Value) {
    QInputDialog dialog(Parent);
    dialog.setObjectName("InputQuery");
    dialog.setWindowTitle(Title);
    dialog.setLabelText(Prompt);
    dialog.setTextValue(Value);
    // The dialog's layout sets its size from its contents: the text field
    // carries the width (less the layout's margins).
    if (auto* edit = dialog.findChild<QLineEdit*>()) edit->setMinimumWidth(TitleWidth(Title, Parent) - 24);
    if (dialog.exec() != QDialog::Accepted) return false;
    Value = dialog.textValue();
    return true;
}

// Walks the parts in pairs, so a last part without a partner is dropped: "A|*.a|B" gives "A
// (*.a)". An empty filter has no pair and gives an empty string.
QString QtFileFilter(const QString& Filter) {
    const QStringList parts = Filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        const QString shown = "(" + patterns + ")";
        // A description that already shows its patterns keeps them once.
        out << (parts[i].trimmed().endsWith(shown) ? parts[i].trimmed() : parts[i] + " " + shown);
    }
    return out.join(";;");
}

// Strips one leading character at a time: "*.xml" becomes ".xml", then "xml". Inner dots stay, so
// "*.tar.gz" gives "tar.gz", while "*.*" ends up empty.
QString DefaultSuffix(const QString& DefaultExt) {
    QString suffix = DefaultExt.trimmed();
    while (suffix.startsWith('*') || suffix.startsWith('.')) suffix.remove(0, 1);
    return suffix;
}

namespace {

// Shared by open and save, which differ in the object name, the accept mode and whether the file
// must exist. FileName is left alone unless a file was chosen.
bool RunFileDialog(QWidget* Parent, const TFileDialogSpec& Spec, QString& FileName, QFileDialog::AcceptMode Mode) {
    QFileDialog dialog(Parent, Spec.Title);
    dialog.setObjectName(Mode == QFileDialog::AcceptOpen ? "OpenDialog" : "SaveDialog");
    dialog.setAcceptMode(Mode);
    dialog.setFileMode(Mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(QtFileFilter(Spec.Filter));
    // The dialog adds the suffix to a name typed without one.
    dialog.setDefaultSuffix(DefaultSuffix(Spec.DefaultExt));
    if (!Spec.FileName.isEmpty()) dialog.selectFile(Spec.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().first();
    return true;
}

}  // namespace

bool TQtDialogs::OpenFile(QWidget* Parent, const TFileDialogSpec& Spec, QString& FileName) {
    return RunFileDialog(Parent, Spec, FileName, QFileDialog::AcceptOpen);
}

bool TQtDialogs::SaveFile(QWidget* Parent, const TFileDialogSpec& Spec, QString& FileName) {
    return RunFileDialog(Parent, Spec, FileName, QFileDialog::AcceptSave);
}

// Records the question before looking for an answer, so one that throws is still found in
// Questions(). The answer is copied before pop_front destroys it.
TScriptedDialogs::TAnswer TScriptedDialogs::Next(const TQuestion& Question) {
    FQuestions.push_back(Question);
    if (FAnswers.empty())
        throw std::logic_error("unanswered dialog: " + Question.Title.toStdString() + " / " +
                               Question.Text.toStdString());
    TAnswer answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

// Returns the queued result as it is, without checking that it belongs to one of Buttons.
TModalResult TScriptedDialogs::MessageDlg(QWidget*, const QString& Title, const QString& Text, TMsgDlgType Type,
                                          TMsgDlgButtons Buttons) {
    return Next({TQuestion::Message, Title, Text, Type, Buttons, {}}).Result;
}

bool TScriptedDialogs::InputQuery(QWidget*, const QString& Title, const QString& Prompt, QString& Value) {
    // The proposed Value is recorded here, before an accepted answer overwrites it.
    TAnswer answer = Next({TQuestion::Input, Title, Prompt, mtCustom, {}, Value});
    if (answer.Result != mrOk) return false;
    Value = answer.Value;
    return true;
}

bool TScriptedDialogs::OpenFile(QWidget*, const TFileDialogSpec& Spec, QString& FileName) {
    // The filter is recorded in its "Description|*.ext" form, not converted as for the Qt dialog.
    TAnswer answer = Next({TQuestion::Open, Spec.Title, Spec.Filter, mtCustom, {}, Spec.FileName});
    if (answer.Result != mrOk) return false;
    FileName = answer.Value;
    return true;
}

bool TScriptedDialogs::SaveFile(QWidget*, const TFileDialogSpec& Spec, QString& FileName) {
    // DefaultExt plays no part here: the queued answer must hold the full file name, extension
    // included.
    TAnswer answer = Next({TQuestion::Save, Spec.Title, Spec.Filter, mtCustom, {}, Spec.FileName});
    if (answer.Result != mrOk) return false;
    FileName = answer.Value;
    return true;
}

}  // namespace Zavolant::Gui
