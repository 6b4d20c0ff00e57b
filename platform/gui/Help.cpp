/*
 * Opens the HTML help page at the topic for a widget when F1 is pressed. InstallHelpKey puts one
 * event filter on the application; the filter looks up the context number stored on the widget or
 * a parent and hands it to the shared THelp. ShowHelpContext then checks the file, builds the
 * address and passes it to Opener or the desktop. InstallHelpKey needs the application object to
 * exist, and without a help file set F1 shows nothing.
 */
#include "gui/Help.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include "gui/Dialogs.h"

namespace Zavolant::Gui {

namespace {

const char* const KHelpContextProperty = "helpContext";

// Catches F1 before the focused widget sees it.
class THelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // The type is tested first because the cast to QKeyEvent holds only for key events.
        if (Event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(Event)->key() != Qt::Key_F1) return false;
        auto* widget = qobject_cast<QWidget*>(Watched);
        if (!widget) return false;
        const int context = HelpContextOf(widget);
        // With no context found the key is passed on, so the widget can still handle F1 itself.
        if (context == 0) return false;
        ApplicationHelp().ShowHelpContext(context, widget->window());
        return true;
    }
};

}  // namespace

QString HelpFileMissingText(const QString& FileName) {
    return QString("Cannot find the help file \"%1\".").arg(FileName);
}

QString HelpViewerMissingText(const QString& FileName) {
    return QString("No program to show the help could be started. The help is the file \"%1\": open it with a "
                   "web browser.")
        .arg(QFileInfo(FileName).absoluteFilePath());
}

QString ResolveHelpFile(const QString& ProgramFolder, const QString& FileName) {
    const QString beside = ProgramFolder + FileName;
    if (QFileInfo::exists(beside)) return beside;
    return ProgramFolder + "../tools/help/" + FileName;
}

QUrl HelpTopicUrl(const QString& HelpFile, int Context) {
    // Made absolute first, so the address does not depend on the working directory. Context 20
    // gives a URL ending in "#topic20".
    QUrl url = QUrl::fromLocalFile(QFileInfo(HelpFile).absoluteFilePath());
    url.setFragment("topic" + QString::number(Context));
    return url;
}

bool THelp::ShowHelpContext(int Context, QWidget* Parent) {
    if (FHelpFile.isEmpty()) return false;
    if (!QFileInfo(FHelpFile).isFile()) {
        Dialogs().MessageDlg(Parent, {}, HelpFileMissingText(FHelpFile), mtError, {mbOK});
        return false;
    }
    const QUrl url = HelpTopicUrl(FHelpFile, Context);
    // With no program to show HTML the desktop only complains on standard
    // error: the user is told where the help is.
    const bool shown = Opener ? Opener(url) : QDesktopServices::openUrl(url);
    if (!shown) Dialogs().MessageDlg(Parent, {}, HelpViewerMissingText(FHelpFile), mtInformation, {mbOK});
    return shown;
}

THelp& ApplicationHelp() {
    static THelp help;
    return help;
}

void SetHelpContext(QWidget* Widget, int Context) { Widget->setProperty(KHelpContextProperty, Context); }

int HelpContextOf(const QWidget* Widget) {
    for (const QWidget* w = Widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(KHelpContextProperty);
        // A stored 0 counts as nothing stored: a child with 0 inside a parent with 30 yields 30.
        if (v.isValid() && v.toInt() != 0) return v.toInt();
    }
    return 0;
}

void InstallHelpKey() {
    // Dies with the application; a later application gets its own.
    static QPointer<THelpKeyFilter> filter;
    // The application owns the filter, so QPointer turns null when the application is deleted.
    // Until then a second call does nothing, which keeps one F1 from being handled twice.
    if (filter || !qApp) return;
    filter = new THelpKeyFilter(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace Zavolant::Gui
