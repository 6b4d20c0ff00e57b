#pragma once
// Shared by the Administrator's tests: answering a modal dialog that a
// command opens, a program folder with its files in a temporary place, and
// the main window's fixture.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "AdminStrings.h"
#include "FDBXAdmin.h"
#include "fixtures/TempDir.h"
#include "gui/Dialogs.h"
#include "gui/ValueListEditor.h"

namespace AdminTest {

// Runs Answer on the next modal window to appear (polling the event loop),
// so that a command that shows a dialog with exec() can be driven.
inline void WhenModal(std::function<void(QWidget*)> Answer) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            Answer(modal);
        }
    });
    timer->start();
}

// A program folder (with trailing separator) in a temporary place.
struct ProgramDir {
    Zavolant::Testing::TempDir Dir;
    std::string Folder() const { return Dir.Path() + "/"; }
    std::string File(const std::string& Name) const { return Dir.File(Name); }
};

// The main window W over a program folder and a per-user store of the
// test's own, with scripted dialogs.
class WindowFixture : public QObject {
protected:
    std::unique_ptr<Zavolant::Testing::ScopedConfigHome> FHome;
    std::unique_ptr<ProgramDir> FProgram;
    Zavolant::Gui::TScriptedDialogs* FDialogs = nullptr;
    std::unique_ptr<Zavolant::Admin::TfmDBXAdmin> W;

    std::string Connections() const { return FProgram->File(Zavolant::Admin::SConnectionsFileName); }
    void Open() {
        W = std::make_unique<Zavolant::Admin::TfmDBXAdmin>(QString::fromStdString(FProgram->Folder()));
        W->show();
        W->UpdateActions();
    }
    QAction* Act(const char* Name) const { return W->findChild<QAction*>(Name); }
    QListWidget* List(const char* Name) const { return W->findChild<QListWidget*>(Name); }
    Zavolant::Gui::TValueListEditor* Editor(const char* Name) const {
        return W->findChild<Zavolant::Gui::TValueListEditor*>(Name);
    }
    QStringList Items(const char* Name) const {
        QStringList items;
        for (int i = 0; i < List(Name)->count(); ++i) items << List(Name)->item(i)->text();
        return items;
    }
    void Select(const char* ListName, const QString& Text) {
        QListWidget* list = List(ListName);
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == Text) {
                list->setCurrentRow(i);
                W->UpdateActions();
                return;
            }
        QFAIL(qPrintable("no item " + Text));
    }
    // Runs a command as the user would: only when its rule enables it.
    bool Run(const char* Name) {
        W->UpdateActions();
        QAction* a = Act(Name);
        if (!a || !a->isEnabled()) return false;
        a->trigger();
        W->UpdateActions();
        return true;
    }

    // Before each test: the store, the program folder and the dialogs.
    void Begin() {
        FHome = std::make_unique<Zavolant::Testing::ScopedConfigHome>();
        FProgram = std::make_unique<ProgramDir>();
        auto dialogs = std::make_unique<Zavolant::Gui::TScriptedDialogs>();
        FDialogs = dialogs.get();
        Zavolant::Gui::SetDialogs(std::move(dialogs));
    }
    // After each test: the window destroyed without closing (nothing is
    // asked or written), then the dialogs, the folder and the store.
    void End() {
        W.reset();
        Zavolant::Gui::SetDialogs(nullptr);
        FProgram.reset();
        FHome.reset();
    }
};

}  // namespace AdminTest
