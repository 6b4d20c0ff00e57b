/*
 * Tests the component base class through small subclasses that log what they are told. Ownership,
 * removal notices, name rules, state flags and creation through class references each get their
 * own tests. Probe and Listener append to string vectors, and the tests compare whole vectors, so
 * a missing, repeated or misordered notice fails. Outer and Derived add an owned inner component
 * and a further level of inheritance for the virtual rename and class reference tests. The
 * Assertions tests raise runtime errors and check their types and texts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Exceptions.h"

using namespace Zavolant::Rtl;

namespace {

// Records its own destruction and the removals it is told about.
class Probe : public TComponent {
public:
    Probe(TComponent* owner, std::vector<std::string>* log, std::string tag)
        : TComponent(owner), FLog(log), FTagText(std::move(tag)) {}
    ~Probe() override { FLog->push_back("free " + FTagText); }

    // Compares c by address only: when a dying Probe sends this notice, its own destructor body
    // has already run. Clearing Link also means a second notice about the same component logs
    // nothing.
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == opRemove && c == Link) {
            FLog->push_back(FTagText + " lost link");
            Link = nullptr;
        }
    }
    // Asks the target to report its death here; null just drops the reference. An earlier target
    // is not told to forget this probe, but its later notice no longer matches Link and is
    // ignored.
    void SetLink(TComponent* c) {
        Link = c;
        if (c) c->FreeNotification(this);
    }

    TComponent* Link = nullptr;

private:
    // Borrowed, and written to by the destructor, so the vector must outlive every probe. The
    // tests declare it before the components for that reason.
    std::vector<std::string>* FLog;
    std::string FTagText;
};

}  // namespace

TEST(Component, OwnerFreesOwnedLastCreatedFirst) {
    std::vector<std::string> log;
    {
        Probe owner(nullptr, &log, "owner");
        // The returned pointers can be dropped because the owner holds and frees these three.
        new Probe(&owner, &log, "a");
        new Probe(&owner, &log, "b");
        new Probe(&owner, &log, "c");
        EXPECT_EQ(owner.ComponentCount(), 3);
    }
    // The owner's destructor body logs before the base destructor frees the children, so "free
    // owner" comes first and the children follow in reverse order of creation.
    EXPECT_EQ(log, (std::vector<std::string>{"free owner", "free c", "free b", "free a"}));
}

TEST(Component, FreeNotificationClearsReferenceEitherWay) {
    std::vector<std::string> log;
    auto* target = new Probe(nullptr, &log, "target");
    Probe holder(nullptr, &log, "holder");
    holder.SetLink(target);
    delete target;
    EXPECT_EQ(holder.Link, nullptr);
    // The target's destructor body runs before the base class sends the notices, hence "free
    // target" ahead of "holder lost link".
    EXPECT_EQ(log, (std::vector<std::string>{"free target", "holder lost link"}));

    // The holder dying first must leave the target with no dangling entry.
    log.clear();
    Probe target2(nullptr, &log, "t2");
    {
        Probe holder2(nullptr, &log, "h2");
        holder2.SetLink(&target2);
    }
    // If target2 still listed the dead holder2, its own destruction would call into freed stack
    // memory. It is declared after holder, so it dies first and this last request reaches a live
    // component.
    EXPECT_NO_THROW(target2.FreeNotification(&holder));
}

TEST(Component, SiblingsHearOfARemovedSibling) {
    std::vector<std::string> log;
    Probe owner(nullptr, &log, "owner");
    auto* a = new Probe(&owner, &log, "a");
    auto* b = new Probe(&owner, &log, "b");
    b->Link = a;  // no free notification asked: the owner's broadcast still reaches b
    delete a;
    EXPECT_EQ(b->Link, nullptr);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST(Component, NamesAreIdentifiersAndUniqueWithinTheOwner) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("Table1");
    EXPECT_EQ(owner.FindComponent("TABLE1"), a);
    // Uniqueness ignores case just as the lookup does: "table1" clashes with the sibling's
    // "Table1".
    EXPECT_THROW(b->SetName("table1"), EComponentError);
    struct Case { const char* name; bool ok; };
    // An empty name is allowed and leaves the component unnamed. A leading digit, a space or a
    // hyphen is refused.
    for (Case c : {Case{"Query_2", true}, Case{"_x", true}, Case{"", true}, Case{"2abc", false},
                   Case{"a b", false}, Case{"a-b", false}}) {
        SCOPED_TRACE(c.name);
        if (c.ok)
            EXPECT_NO_THROW(b->SetName(c.name));
        else
            EXPECT_THROW(b->SetName(c.name), EComponentError);
    }
}

TEST(Component, StateFlagsAndDestroying) {
    TComponent owner(nullptr);
    auto* child = new TComponent(&owner);
    owner.IncludeState(csLoading);
    owner.IncludeState(csReading);
    EXPECT_TRUE(owner.ComponentState().Contains(csLoading));
    // Loaded ends both phases at once, clearing csReading together with csLoading.
    owner.Loaded();
    EXPECT_FALSE(owner.ComponentState().Contains(csLoading));
    EXPECT_FALSE(owner.ComponentState().Contains(csReading));
    owner.Destroying();
    // Only the owner was told, so the flag on the child shows that Destroying passes down to owned
    // components.
    EXPECT_TRUE(child->ComponentState().Contains(csDestroying));
}

TEST(Component, ClassReferencesCreateAndAnswerIsA) {
    TClass cls = TComponent::StaticClass();
    ASSERT_TRUE(cls->Create);
    TComponent owner(nullptr);
    TComponent* made = cls->Create(&owner);
    // Create hands the new component to the owner passed in, so the test must not delete it.
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_EQ(made->ClassName(), "TComponent");
    EXPECT_TRUE(made->InheritsFrom(TObject::StaticClass()));
    // The relation runs one way: a component is a TObject, but TObject does not inherit from the
    // component class.
    EXPECT_FALSE(TObject::StaticClass()->InheritsFrom(cls));
}

TEST(Assertions, NameUnitFileAndLine) {
    try {
        ZV_ASSERT(1 + 1 == 3, "ZAVODbTables");
        FAIL() << "no assertion raised";
    } catch (const EAssertionFailed& e) {
        const std::string& m = e.Message();
        // The message must hold the unit name given, the source file and the word "line". The
        // number itself is not compared, so edits that shift the assertion do no harm.
        EXPECT_NE(m.find("ZAVODbTables"), std::string::npos) << m;
        EXPECT_NE(m.find("ComponentTest.cpp"), std::string::npos) << m;
        EXPECT_NE(m.find("line"), std::string::npos) << m;
    }
    EXPECT_THROW(AbstractError(), EAbstractError);
}

namespace {

// A component with an inner part it owns and names after itself, as the
// metadata dataset does with its inner dataset: the rename runs the inherited
// one first, so a refused name leaves both names as they were.
class Outer : public TComponent {
    ZV_DECLARE_CLASS(Outer)
public:
    // The base part is complete before Inner is created, so this can already serve as its owner.
    // That ownership also frees Inner, which is why Outer has no destructor.
    explicit Outer(TComponent* AOwner) : TComponent(AOwner), Inner(new TComponent(this)) {
        NameAtConstruction = Name();
        Inner->SetName(Name() + "Inner");
    }
    void SetName(const std::string& NewName) override {
        TComponent::SetName(NewName);
        Inner->SetName(NewName + "Inner");
    }
    TComponent* Inner;
    // Starts as "unset" so that an empty value proves the constructor body read Name() and found
    // nothing.
    std::string NameAtConstruction = "unset";
};
ZV_IMPLEMENT_CLASS(Outer, TComponent)

class Derived : public Outer {
    ZV_DECLARE_CLASS(Derived)
public:
    using Outer::Outer;
};
// Derived names Outer, not TComponent, as its parent; the class reference test expects it to
// answer to both.
ZV_IMPLEMENT_CLASS(Derived, Outer)

// Logs the notifications it receives.
class Listener : public TComponent {
public:
    using TComponent::TComponent;
    // Reads the name when the notice arrives, so a component named later is logged with an empty
    // one. Any operation other than opInsert is logged as a removal.
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        Log.push_back(std::string(op == opInsert ? "insert " : "remove ") + (c ? c->Name() : "?"));
    }
    std::vector<std::string> Log;
};

}  // namespace

TEST(Component, VirtualSetNameRenamesInnerParts) {
    TComponent owner(nullptr);
    auto* other = new TComponent(&owner);
    other->SetName("Taken");
    auto* outer = new Outer(&owner);
    EXPECT_EQ(outer->NameAtConstruction, "");  // no name yet while being built
    EXPECT_EQ(outer->Inner->Name(), "Inner");
    EXPECT_EQ(outer->Inner->Owner(), outer);

    TComponent* asBase = outer;
    asBase->SetName("Meta1");  // through the base: the override runs
    EXPECT_EQ(outer->Inner->Name(), "Meta1Inner");
    // The inherited SetName throws on the clash with "Taken" before Inner is touched, so both old
    // names must survive.
    EXPECT_THROW(asBase->SetName("taken"), EComponentError);
    EXPECT_EQ(outer->Name(), "Meta1");
    EXPECT_EQ(outer->Inner->Name(), "Meta1Inner");
}

TEST(Component, ClassReferencesConstructTheActualClass) {
    struct Case {
        TClass Class;
        const char* Name;
        TClass IsA;
        bool Expected;
    };
    // The Derived rows ask about parent and grandparent; the other two ask the reverse question
    // and expect no.
    std::vector<Case> cases = {
        {Derived::StaticClass(), "Derived", Outer::StaticClass(), true},
        {Derived::StaticClass(), "Derived", TComponent::StaticClass(), true},
        {Outer::StaticClass(), "Outer", Derived::StaticClass(), false},
        {TComponent::StaticClass(), "TComponent", Outer::StaticClass(), false},
    };
    TComponent owner(nullptr);
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Class->Create);
        TComponent* made = c.Class->Create(&owner);
        // Class references are compared by address, so this holds only if the object reports the
        // very reference that made it.
        EXPECT_EQ(made->ClassType(), c.Class);
        EXPECT_EQ(made->ClassName(), c.Name);
        EXPECT_EQ(made->InheritsFrom(c.IsA), c.Expected);
        EXPECT_EQ(made->Owner(), &owner);
    }
    // Made without owner, the creator frees it.
    std::unique_ptr<TComponent> loose(Derived::StaticClass()->Create(nullptr));
    EXPECT_EQ(loose->Owner(), nullptr);
    EXPECT_NE(dynamic_cast<Derived*>(loose.get()), nullptr);
    EXPECT_FALSE(TObject::StaticClass()->Create);  // a plain object has no component constructor
}

TEST(Component, OwnerHearsOfInsertAndRemove) {
    Listener owner(nullptr);
    auto* a = new TComponent(&owner);
    a->SetName("A");  // named after the insert notification
    auto* b = new TComponent(&owner);
    b->SetName("B");
    owner.RemoveComponent(a);
    EXPECT_EQ(a->Owner(), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 1);
    delete a;
    delete b;
    // The inserts carry no name because the constructor registers with the owner before SetName
    // runs. Deleting a adds no entry, since RemoveComponent already reported it and left it
    // without an owner.
    EXPECT_EQ(owner.Log, (std::vector<std::string>{"insert ", "insert ", "remove A", "remove B"}));
    EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(Component, RemoveFreeNotificationForgetsBothWays) {
    auto holder = std::make_unique<Listener>(nullptr);
    holder->SetName("Holder");
    auto target = std::make_unique<Listener>(nullptr);
    target->SetName("Target");
    target->FreeNotification(holder.get());
    target->RemoveFreeNotification(holder.get());
    target.reset();
    EXPECT_TRUE(holder->Log.empty());  // no removal heard after forgetting

    auto again = std::make_unique<Listener>(nullptr);
    again->SetName("Again");
    again->FreeNotification(holder.get());
    again->FreeNotification(holder.get());  // asked twice, told once
    again.reset();
    // The name is still readable while the component is being destroyed, and the earlier target
    // has left no entry.
    EXPECT_EQ(holder->Log, (std::vector<std::string>{"remove Again"}));
}

TEST(Component, DesigningAndLoadingFlagsAreSettable) {
    struct Case {
        TComponentStateItem Flag;
        bool ClearedByLoaded;
    };
    for (auto c : {Case{csLoading, true}, Case{csReading, true}, Case{csDesigning, false}, Case{csDestroying, false}}) {
        TComponent comp(nullptr);
        EXPECT_FALSE(comp.ComponentState().Contains(c.Flag));
        comp.IncludeState(c.Flag);
        EXPECT_TRUE(comp.ComponentState().Contains(c.Flag));
        comp.Loaded();
        EXPECT_EQ(comp.ComponentState().Contains(c.Flag), !c.ClearedByLoaded) << c.Flag;
        // Assigning the empty set drops even the flags Loaded keeps, such as csDesigning.
        comp.SetComponentState({});
        EXPECT_TRUE(comp.ComponentState().Empty());
    }
}

// Every platform error is an Exception, so "any exception" handlers catch
// them all, and a std::exception with the same text.
TEST(Assertions, EveryErrorIsAnException) {
    struct Case {
        const char* What;
        std::function<void()> Raise;
        // Null where the full text depends on the source position; only the unit name is searched
        // for then.
        const char* Text;
    };
    std::vector<Case> cases = {
        {"list index", [] { ListIndexError(7); }, "List index out of bounds (7)"},
        {"abstract", [] { AbstractError(); }, "Abstract Error"},
        {"abort", [] { Abort(); }, "Operation aborted"},
        {"convert", [] { throw EConvertError("c"); }, "c"},
        {"registry", [] { throw ERegistryException("r"); }, "r"},
        {"string list", [] { throw EStringListError("s"); }, "s"},
        {"assertion", [] { ZV_ASSERT(false, "ZAVOMetadata"); }, nullptr},
    };
    for (auto& c : cases) {
        try {
            c.Raise();
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.What << ": nothing raised";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), e.Message().c_str()) << c.What;
            if (c.Text) {
                EXPECT_EQ(e.Message(), c.Text) << c.What;
            } else {
                EXPECT_NE(e.Message().find("ZAVOMetadata"), std::string::npos) << e.Message();
            }
        }
    }
    EXPECT_THROW(throw EStringListError("x"), EListError);
}
