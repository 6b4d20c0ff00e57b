#pragma once
// Help for the tools: one HTML page per program with one anchor per help
// context ("topic10", "topic20", ...), opened with the desktop's browser.
// A missing file is reported when help is asked for, through Dialogs().
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace Zavolant::Gui {

// The text shown when the help file is missing (the file's path for %1).
QString HelpFileMissingText(const QString& FileName);
// The text shown when no program could show the help (its full path for %1).
QString HelpViewerMissingText(const QString& FileName);

// The help file beside the program, else the one in "../tools/help/"
// relative to the program's folder, whether that exists or not.
// ProgramFolder ends with a separator.
QString ResolveHelpFile(const QString& ProgramFolder, const QString& FileName);

// The address of one context: the file's URL with the anchor "topic" + Context.
QUrl HelpTopicUrl(const QString& HelpFile, int Context);

class THelp {
public:
    const QString& HelpFile() const { return FHelpFile; }
    void SetHelpFile(const QString& Value) { FHelpFile = Value; }

    // Opens the topic of Context. Returns false, after showing the
    // missing-file message (or nothing when no help file is set), when the
    // file does not exist; otherwise the result of the opener, after a
    // message naming the file when the opener failed (no browser).
    bool ShowHelpContext(int Context, QWidget* Parent = nullptr);

    // Opens the address; QDesktopServices::openUrl unless replaced (tests).
    std::function<bool(const QUrl&)> Opener;

private:
    QString FHelpFile;
};

// The application's help (the tools set its file at start-up).
THelp& ApplicationHelp();

// Makes F1 over a widget open the help context stored on it (or on its
// nearest parent) with SetHelpContext; installed once on the application.
void SetHelpContext(QWidget* Widget, int Context);
int HelpContextOf(const QWidget* Widget);
void InstallHelpKey();

}  // namespace Zavolant::Gui
