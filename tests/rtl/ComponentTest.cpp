#include <gtest/gtest.h>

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

    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == opRemove && c == Link) {
            FLog->push_back(FTagText + " lost link");
            Link = nullptr;
        }
    }
    void SetLink(TComponent* c) {
        Link = c;
        if (c) c->FreeNotification(this);
    }

    TComponent* Link = nullptr;

private:
    std::vector<std::string>* FLog;
    std::string FTagText;
};

}  // namespace

TEST(Component, OwnerFreesOwnedLastCreatedFirst) {
    std::vector<std::string> log;
    {
        Probe owner(nullptr, &log, "owner");
        new Probe(&owner, &log, "a");
        new Probe(&owner, &log, "b");
        new Probe(&owner, &log, "c");
        EXPECT_EQ(owner.ComponentCount(), 3);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"free owner", "free c", "free b", "free a"}));
}

TEST(Component, FreeNotificationClearsReferenceEitherWay) {
    std::vector<std::string> log;
    auto* target = new Probe(nullptr, &log, "target");
    Probe holder(nullptr, &log, "holder");
    holder.SetLink(target);
    delete target;
    EXPECT_EQ(holder.Link, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"free target", "holder lost link"}));

    // The holder dying first must leave the target with no dangling entry.
    log.clear();
    Probe target2(nullptr, &log, "t2");
    {
        Probe holder2(nullptr, &log, "h2");
        holder2.SetLink(&target2);
    }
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
    EXPECT_THROW(b->SetName("table1"), EComponentError);
    struct Case { const char* name; bool ok; };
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
    owner.Loaded();
    EXPECT_FALSE(owner.ComponentState().Contains(csLoading));
    EXPECT_FALSE(owner.ComponentState().Contains(csReading));
    owner.Destroying();
    EXPECT_TRUE(child->ComponentState().Contains(csDestroying));
}

TEST(Component, ClassReferencesCreateAndAnswerIsA) {
    TClass cls = TComponent::StaticClass();
    ASSERT_TRUE(cls->Create);
    TComponent owner(nullptr);
    TComponent* made = cls->Create(&owner);
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_EQ(made->ClassName(), "TComponent");
    EXPECT_TRUE(made->InheritsFrom(TObject::StaticClass()));
    EXPECT_FALSE(TObject::StaticClass()->InheritsFrom(cls));
}

TEST(Assertions, NameUnitFileAndLine) {
    try {
        ZV_ASSERT(1 + 1 == 3, "ZAVODbTables");
        FAIL() << "no assertion raised";
    } catch (const EAssertionFailed& e) {
        const std::string& m = e.Message();
        EXPECT_NE(m.find("ZAVODbTables"), std::string::npos) << m;
        EXPECT_NE(m.find("ComponentTest.cpp"), std::string::npos) << m;
        EXPECT_NE(m.find("line"), std::string::npos) << m;
    }
    EXPECT_THROW(AbstractError(), EAbstractError);
}
