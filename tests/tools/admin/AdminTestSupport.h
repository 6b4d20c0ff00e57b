#pragma once
// Shared by the Administrator's tests: answering a modal dialog that a
// command opens, and a program folder with its files in a temporary place.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>

#include "fixtures/TempDir.h"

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

}  // namespace AdminTest
