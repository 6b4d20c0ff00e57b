// Reference members: cleared when their component dies, the holder told once
// while the member still points there, and no link of the pair cut when one
// of several references lets go.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/ComponentRef.h"

using namespace Zavolant::Rtl;

namespace {

class Target : public TComponent {
public:
    using TComponent::TComponent;
};

// Two reference members and a log of what its Notification saw: which
// members still pointed at the removed component.
class Holder : public TComponent {
public:
    explicit Holder(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation != opRemove) return;
        std::string seen = "removed";
        if (AComponent == First) seen += " first";
        if (AComponent == Second) seen += " second";
        Log.push_back(seen);
        if (OnRemove) OnRemove(AComponent);
    }

    TComponentRef<Target> First{this};
    TComponentRef<Target> Second{this};
    std::vector<std::string> Log;
    std::function<void(TComponent*)> OnRemove;
};

using Log = std::vector<std::string>;

TEST(ComponentRef, ClearedWhenItsComponentDiesAndTheHolderToldOnce) {
    const struct {
        const char* Case;
        bool BothMembers;  // both members point at the one that dies
        bool HandLink;     // the pair is also linked by FreeNotification
        Log Expected;
    } cases[] = {
        {"one member", false, false, {"removed first"}},
        {"two members", true, false, {"removed first second"}},
        {"member and link", false, true, {"removed first"}},
        {"two members and link", true, true, {"removed first second"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Holder holder;
        auto* target = new Target(nullptr);
        Target other(nullptr);
        holder.First = target;
        holder.Second = c.BothMembers ? target : &other;
        if (c.HandLink) holder.FreeNotification(target);
        EXPECT_EQ(holder.First.Get(), target);
        delete target;
        EXPECT_EQ(holder.First, nullptr);
        EXPECT_EQ(holder.Second.Get(), c.BothMembers ? nullptr : &other);
        EXPECT_EQ(holder.Log, c.Expected);
    }
}

TEST(ComponentRef, AnOldTargetIsLeftOnReassignment) {
    Holder holder;
    auto first = std::make_unique<Target>(nullptr);
    Target second(nullptr);
    holder.First = first.get();
    holder.First = &second;
    first.reset();
    EXPECT_EQ(holder.First.Get(), &second);
    EXPECT_TRUE(holder.Log.empty()) << "the old target no longer concerns the holder";
    holder.First = nullptr;
    EXPECT_EQ(holder.First, nullptr);
}

TEST(ComponentRef, LettingGoKeepsTheLinksOthersNeed) {
    // Two members on one target: dropping one keeps the other cleared in time.
    {
        Holder holder;
        auto target = std::make_unique<Target>(nullptr);
        holder.First = target.get();
        holder.Second = target.get();
        holder.First = nullptr;
        target.reset();
        EXPECT_EQ(holder.Second, nullptr);
        EXPECT_EQ(holder.Log, (Log{"removed second"}));
    }
    // A member letting go leaves a hand-made link of the same pair in place.
    {
        Holder holder;
        auto target = std::make_unique<Target>(nullptr);
        target->FreeNotification(&holder);
        holder.First = target.get();
        holder.First = nullptr;
        target.reset();
        EXPECT_EQ(holder.Log, (Log{"removed"})) << "the link still tells the holder";
    }
}

TEST(ComponentRef, AHolderThatDiesFirstLeavesNothingBehind) {
    Target target(nullptr);
    {
        Holder holder;
        holder.First = &target;
        holder.Second = &target;
    }
    Holder later;
    later.First = &target;
    // The target's death (at the end of the scope) reaches only the live
    // holder; the sanitizer run would catch a write through a stale entry.
    EXPECT_EQ(later.First.Get(), &target);
}

TEST(ComponentRef, TheHolderMayReassignWhileTold) {
    Holder holder;
    Target replacement(nullptr);
    auto target = std::make_unique<Target>(nullptr);
    holder.First = target.get();
    holder.Second = target.get();
    holder.OnRemove = [&](TComponent*) { holder.First = &replacement; };
    target.reset();
    EXPECT_EQ(holder.First.Get(), &replacement);
    EXPECT_EQ(holder.Second, nullptr);
    EXPECT_EQ(holder.Log, (Log{"removed first second"}));
}

TEST(ComponentRef, OnlyDeathClearsNotAChangeOfOwner) {
    TComponent owner(nullptr), other(nullptr);
    auto* holder = new Holder(&owner);
    auto* target = new Target(&owner);
    holder->First = target;
    other.InsertComponent(target);  // the old owner's siblings hear opRemove
    EXPECT_EQ(holder->First.Get(), target) << "it still lives";
    EXPECT_EQ(holder->Log, (Log{"removed first"}));
    delete target;
    EXPECT_EQ(holder->First, nullptr);
}

TEST(ComponentRef, ReadsAsAPointer) {
    Holder holder;
    Target target(nullptr);
    target.SetName("T");
    EXPECT_FALSE(holder.First);
    holder.First = &target;
    Target* plain = holder.First;
    EXPECT_EQ(plain, &target);
    EXPECT_EQ(holder.First->Name(), "T");
    TComponent* asBase = &target;
    EXPECT_TRUE(asBase == holder.First);
    EXPECT_TRUE(holder.First);
}

}  // namespace
