// The action update pass: each rule sets its action at every pass, the
// list's own handler runs first, the pass runs by itself when the event loop
// goes idle, and a failing rule leaves the others working.
#include <QSignalSpy>
#include <QTest>
#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

#include "gui/ActionList.h"

using namespace Zavolant::Gui;

// Qt Test runs each private slot as a case of its own, and each case builds its own TActionList,
// so no state passes between them. Rules are lambdas that capture locals by reference: a case
// changes a local, lets a pass run and reads isEnabled() on the actions. Most cases that need a
// pass turn automatic updates off and call UpdateActions() themselves; the idle case spins
// RunLoop() instead. State captured by a rule is declared before the list, so it outlives it.
class ActionListTest : public QObject {
    Q_OBJECT

    // Runs a real event loop for a moment: it waits between events, which is
    // when the application is idle.
    static void RunLoop() {
        QEventLoop loop;
        // The timer ends the loop after about 30 ms; without it exec() would not return.
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    }

private slots:
    void actionsCarryTheirCaptionHintShortcutAndName() {
        TActionList list;
        QAction* a = list.Add({"actnNew", "New", "New Database Alias", QKeySequence("Ctrl+N"), {}});
        // QKeySequence::Cut is a standard key whose binding depends on the platform, so this
        // action is checked by its category and not by its shortcut.
        QAction* b = list.Add({"acEditCut", "Cut", "Cut", QKeySequence::Cut, "Edit"});
        QCOMPARE(a->objectName(), QString("actnNew"));
        QCOMPARE(a->text(), QString("New"));
        QCOMPARE(a->toolTip(), QString("New Database Alias"));
        QCOMPARE(a->statusTip(), QString("New Database Alias"));
        QCOMPARE(a->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(b->property("category").toString(), QString("Edit"));
        QCOMPARE(list.Find("acEditCut"), b);
        QCOMPARE(list.Find("nothing"), nullptr);
        QCOMPARE(list.Count(), 2);
    }

    void everyPassSetsEachActionFromItsRule() {
        // A small state and the rules a window would state over it.
        bool pending = false, open = false;
        std::vector<QString> order;
        TActionList list;
        // With automatic passes off, only the explicit UpdateActions() calls below add to the
        // order, which keeps its length exact.
        list.SetAutoUpdate(false);
        QAction* apply = list.Add({"acApply", "Apply", {}, {}, {}}, [&] {
            order.push_back("acApply");
            return pending;
        });
        QAction* openDb = list.Add({"acOpenDB", "Open", {}, {}, {}}, [&] {
            order.push_back("acOpenDB");
            return !pending && !open;
        });
        QAction* about = list.Add({"actnAbout", "About", {}, {}, {}});
        list.OnUpdate = [&] { order.push_back("list"); };

        struct Case {
            bool Pending, Open;
            bool Apply, OpenDb;
        };
        // With Pending true and Open false, Apply becomes true and OpenDb becomes !true && !false
        // = false. The last case repeats the first, so it shows disabled actions being enabled
        // again.
        for (const Case& c : {Case{false, false, false, true}, Case{true, false, true, false},
                              Case{false, true, false, false}, Case{false, false, false, true}}) {
            pending = c.Pending;
            open = c.Open;
            list.UpdateActions();
            QCOMPARE(apply->isEnabled(), c.Apply);
            QCOMPARE(openDb->isEnabled(), c.OpenDb);
            QVERIFY(about->isEnabled());
        }
        // Four passes of three entries, the list handler and two rules, give 12. The action
        // without a rule adds none, and a rule run already by Add would break the count.
        QCOMPARE(order.size(), size_t(12));
        QCOMPARE(order[0], QString("list"));
        QCOMPARE(order[1], QString("acApply"));
        QCOMPARE(order[2], QString("acOpenDB"));
    }

    void thePassRunsWhenTheLoopIsIdle() {
        bool allowed = true;
        TActionList list;
        QAction* a = list.Add({"acCancel", "Cancel", {}, {}, {}}, [&] { return allowed; });
        // Changed after Add and with no call to UpdateActions(), so the new state can reach the
        // action only through an idle pass.
        allowed = false;
        const int before = list.PassCount();
        RunLoop();
        // How many passes fit into the loop's time is not fixed, so the count need only grow.
        QVERIFY(list.PassCount() > before);
        QVERIFY(!a->isEnabled());
        allowed = true;
        RunLoop();
        QVERIFY(a->isEnabled());
        // Switched off, idle does nothing.
        list.SetAutoUpdate(false);
        // The rule would now disable the action; it stays enabled because no pass asks the rule.
        allowed = false;
        RunLoop();
        QVERIFY(a->isEnabled());
    }

    void executeRunsOnTrigger() {
        int runs = 0;
        TActionList list;
        // The empty braces stand for no rule; the handler to execute comes after it.
        QAction* a = list.Add({"acClone", "Clone as...", {}, {}, {}}, {}, [&] { ++runs; });
        a->trigger();
        QCOMPARE(runs, 1);
        // A disabled action does not run.
        a->setEnabled(false);
        a->trigger();
        QCOMPARE(runs, 1);
    }

    void aFailingRuleLeavesItsActionAndTheOthersGoOn() {
        TActionList list;
        list.SetAutoUpdate(false);
        // The explicit bool is needed because a lambda that only throws would otherwise return
        // void. This action is added first, so the next one's result shows that the pass went on.
        QAction* bad = list.Add({"bad", "Bad", {}, {}, {}}, []() -> bool { throw std::runtime_error("no state"); });
        QAction* good = list.Add({"good", "Good", {}, {}, {}}, [] { return false; });
        QStringList errors;
        list.OnUpdateError = [&](const std::exception& e) { errors << e.what(); };
        list.UpdateActions();
        // A rule that throws gives no answer, so the action keeps the enabled state it had before
        // the pass.
        QVERIFY(bad->isEnabled());
        QVERIFY(!good->isEnabled());
        QCOMPARE(errors, QStringList{"no state"});
    }

    void actionsMadeElsewhereFollowTheirRule() {
        QAction outside("Outside");
        bool on = false;
        TActionList list;
        list.SetAutoUpdate(false);
        list.AddAction(&outside, [&] { return on; });
        list.UpdateActions();
        QVERIFY(!outside.isEnabled());
        // The rule is asked afresh at each pass, so changing the captured variable is enough; the
        // action isn't added again.
        on = true;
        list.UpdateActions();
        QVERIFY(outside.isEnabled());
    }
};

QTEST_MAIN(ActionListTest)
#include "ActionListTest.moc"
