#pragma once
// Message, confirmation, input, open and save dialogs behind one interface.
// Windows ask through Dialogs(); the Qt implementation shows real dialogs,
// and tests install TScriptedDialogs, which answers from a queue and records
// every question, so a window's logic runs without anyone at the screen.
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Sets.h"

class QWidget;

namespace Zavolant::Gui {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = Rtl::TSet<TMsgDlgBtn>;

// The result of a modal dialog, with the platform's values.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// What a file dialog shows. Filter is in the "Description|*.ext" form of the
// original platform (pairs separated by '|').
struct TFileDialogSpec {
    QString Title;
    QString Filter;
    QString FileName;  // the proposed file (with its folder)
    QString DefaultExt;  // added to a name saved without one; "xml", ".xml" or "*.xml"
};

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // A message box; the answer is the modal result of the pressed button
    // (Escape or the close box: mrCancel, or mrNo when there is no Cancel).
    virtual TModalResult MessageDlg(QWidget* Parent, const QString& Title, const QString& Text, TMsgDlgType Type,
                                    TMsgDlgButtons Buttons) = 0;
    // A text prompt; true when confirmed, Value then holds the text typed.
    virtual bool InputQuery(QWidget* Parent, const QString& Title, const QString& Prompt, QString& Value) = 0;
    // File choice; true with the chosen path in FileName.
    virtual bool OpenFile(QWidget* Parent, const TFileDialogSpec& Spec, QString& FileName) = 0;
    virtual bool SaveFile(QWidget* Parent, const TFileDialogSpec& Spec, QString& FileName) = 0;

    // Shorthands over MessageDlg.
    void ShowMessage(QWidget* Parent, const QString& Text);
    void ShowError(QWidget* Parent, const QString& Text);
    // Yes and No; true on Yes.
    bool Confirm(QWidget* Parent, const QString& Text, TMsgDlgType Type = mtConfirmation);
};

// The dialogs that windows use; the Qt ones unless replaced.
TDialogs& Dialogs();
// Installs Value (nullptr: back to the Qt dialogs); returns the previous one.
std::unique_ptr<TDialogs> SetDialogs(std::unique_ptr<TDialogs> Value);

// Real dialogs: QMessageBox, QInputDialog, QFileDialog. The message box and
// the prompt carry the object names "MessageDlg" and "InputQuery", and their
// buttons "mbYes", "mbNo", "mbOK", ... so tests can find and press them.
class TQtDialogs : public TDialogs {
public:
    TModalResult MessageDlg(QWidget* Parent, const QString& Title, const QString& Text, TMsgDlgType Type,
                            TMsgDlgButtons Buttons) override;
    bool InputQuery(QWidget* Parent, const QString& Title, const QString& Prompt, QString& Value) override;
    bool OpenFile(QWidget* Parent, const TFileDialogSpec& Spec, QString& FileName) override;
    bool SaveFile(QWidget* Parent, const TFileDialogSpec& Spec, QString& FileName) override;
};

// The least width of a dialog whose frame shows Title whole: the title in a
// bold face with room for the frame's icon and buttons, at most nine tenths
// of the screen's width.
int TitleWidth(const QString& Title, const QWidget* Parent);

// "Description|*.ext|Other|*.a;*.b" -> Qt's "Description (*.ext);;Other (*.a *.b)";
// a description that ends with its patterns ("XML (*.xml)|*.xml") is kept as is.
QString QtFileFilter(const QString& Filter);
// The extension a save dialog adds, without a leading "*" or ".": "*.xml" -> "xml".
QString DefaultSuffix(const QString& DefaultExt);

// Answers from a queue, in order, and records each question. A question
// with no answer left fails the test: it raises std::logic_error naming it.
class TScriptedDialogs : public TDialogs {
public:
    struct TQuestion {
        enum TKind { Message, Input, Open, Save } Kind;
        QString Title;
        QString Text;  // message text, prompt, or file filter
        TMsgDlgType Type = mtCustom;
        TMsgDlgButtons Buttons;
        QString Value;  // the proposed text or file name
    };
    struct TAnswer {
        TModalResult Result = mrOk;  // for input and file dialogs: mrOk accepts
        QString Value;
    };

    void Answer(TModalResult Result, const QString& Value = {}) { FAnswers.push_back({Result, Value}); }
    const std::vector<TQuestion>& Questions() const { return FQuestions; }
    int Pending() const { return static_cast<int>(FAnswers.size()); }

    TModalResult MessageDlg(QWidget* Parent, const QString& Title, const QString& Text, TMsgDlgType Type,
                            TMsgDlgButtons Buttons) override;
    bool InputQuery(QWidget* Parent, const QString& Title, const QString& Prompt, QString& Value) override;
    bool OpenFile(QWidget* Parent, const TFileDialogSpec& Spec, QString& FileName) override;
    bool SaveFile(QWidget* Parent, const TFileDialogSpec& Spec, QString& FileName) override;

private:
    TAnswer Next(const TQuestion& Question);

    std::deque<TAnswer> FAnswers;
    std::vector<TQuestion> FQuestions;
};

}  // namespace Zavolant::Gui
