#include "gui/ActionList.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace Zavolant::Gui {

TActionList::TActionList(QObject* Parent) : QObject(Parent) {
    // aboutToBlock is emitted when the loop has no more events to handle,
    // which is exactly the idle moment the update pass wants.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TActionList::Idle);
}

QAction* TActionList::Add(const TActionSpec& Spec, std::function<bool()> Update, std::function<void()> Execute) {
    auto* action = new QAction(Spec.Caption, this);
    action->setObjectName(Spec.Name);
    if (!Spec.Hint.isEmpty()) {
        action->setToolTip(Spec.Hint);
        action->setStatusTip(Spec.Hint);
    }
    if (!Spec.ShortCut.isEmpty()) action->setShortcut(Spec.ShortCut);
    if (!Spec.Category.isEmpty()) action->setProperty("category", Spec.Category);
    if (Execute) connect(action, &QAction::triggered, this, [Execute] { Execute(); });
    FItems.push_back({action, std::move(Update)});
    return action;
}

void TActionList::AddAction(QAction* Action, std::function<bool()> Update) {
    FItems.push_back({Action, std::move(Update)});
}

QAction* TActionList::Find(const QString& Name) const {
    for (const TItem& item : FItems)
        if (item.Action->objectName() == Name) return item.Action;
    return nullptr;
}

void TActionList::UpdateActions() {
    // A rule that shows a dialog would run the loop again; one pass at a time.
    if (FInPass) return;
    struct TPassScope {
        bool& Flag;
        ~TPassScope() { Flag = false; }
    } scope{FInPass};
    FInPass = true;
    ++FPassCount;
    auto guard = [this](const std::function<void()>& Step) {
        try {
            Step();
        } catch (const std::exception& e) {
            if (OnUpdateError) OnUpdateError(e);
        }
    };
    if (OnUpdate) guard(OnUpdate);
    for (const TItem& item : FItems)
        if (item.Update) guard([&item] { item.Action->setEnabled(item.Update()); });
}

void TActionList::Idle() {
    if (FAutoUpdate) UpdateActions();
}

}  // namespace Zavolant::Gui
