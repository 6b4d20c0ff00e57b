#pragma once
// Actions with their enabling rules, refreshed in one update pass whenever
// the event loop is about to wait (the application is idle), as the
// original platform's action lists are: a window states each rule once and
// never has to remember to re-enable a command after a change.
#include <QAction>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace Zavolant::Gui {

// What one action is: name (the QAction's objectName), caption, hint (tool
// tip and status tip) and shortcut; Category groups the standard actions.
struct TActionSpec {
    QString Name;
    QString Caption;
    QString Hint;
    QKeySequence ShortCut;
    QString Category;
};

class TActionList : public QObject {
    Q_OBJECT
public:
    // Starts refreshing at idle once the application's event dispatcher exists.
    explicit TActionList(QObject* Parent = nullptr);

    // Creates an action owned by this list. Update decides its enabled state
    // (no Update: always enabled); Execute runs when it is triggered.
    QAction* Add(const TActionSpec& Spec, std::function<bool()> Update = {}, std::function<void()> Execute = {});
    // Adds an action made elsewhere (not owned by the list).
    void AddAction(QAction* Action, std::function<bool()> Update);
    QAction* Find(const QString& Name) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    QAction* Actions(int Index) const { return FItems.at(static_cast<size_t>(Index)).Action; }

    // Runs before the actions' own rules at every pass: the place to set
    // controls that follow the same state (the list's update handler).
    std::function<void()> OnUpdate;

    // One update pass now: OnUpdate, then each action's rule in list order.
    // An exception from a rule leaves that action as it was and is passed to
    // OnUpdateError when set (else dropped: an idle pass has no caller).
    void UpdateActions();
    std::function<void(const std::exception& E)> OnUpdateError;

    // Off: the idle pass does nothing (UpdateActions still works).
    bool AutoUpdate() const { return FAutoUpdate; }
    void SetAutoUpdate(bool Value) { FAutoUpdate = Value; }
    int PassCount() const { return FPassCount; }

private:
    struct TItem {
        QAction* Action;
        std::function<bool()> Update;
    };
    void Idle();

    std::vector<TItem> FItems;
    bool FAutoUpdate = true;
    bool FInPass = false;
    int FPassCount = 0;
};

}  // namespace Zavolant::Gui
