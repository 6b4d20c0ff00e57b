#pragma once
// The component model: objects with a class reference, and components with a
// name, an owner that frees what it owns (last created first), state flags and
// free notification, so that a reference to another component is cleared
// before that component dies.
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "rtl/Export.h"
#include "rtl/Sets.h"

namespace Zavolant::Rtl {

class TObject;
class TComponent;
class TFiler;
namespace ZAVOLANT_HIDDEN Detail {
class ZAVOLANT_EXPORT TComponentRefBase;
}

// A class reference: the name, the parent class and, for components, a
// virtual constructor taking the owner.
struct ClassInfo {
    const char* Name;
    const ClassInfo* Parent;
    std::function<TComponent*(TComponent*)> Create;  // empty for non-components

    bool InheritsFrom(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c; c = c->Parent)
            if (c == other) return true;
        return false;
    }
};
using TClass = const ClassInfo*;

namespace ZAVOLANT_HIDDEN Detail {
template <typename T>
std::function<TComponent*(TComponent*)> FactoryFor() {
    if constexpr (std::is_base_of_v<TComponent, T> && std::is_constructible_v<T, TComponent*> &&
                  !std::is_abstract_v<T>)
        return [](TComponent* owner) -> TComponent* { return new T(owner); };
    else
        return {};
}
}  // namespace Detail

// Inside a class body: declares its class reference. ZV_IMPLEMENT_CLASS in
// one .cpp defines it.
#define ZV_DECLARE_CLASS(Name)                                   \
public:                                                          \
    static ::Zavolant::Rtl::TClass StaticClass();                \
    ::Zavolant::Rtl::TClass ClassType() const override { return StaticClass(); }

#define ZV_IMPLEMENT_CLASS(Name, Parent)                                                   \
    ::Zavolant::Rtl::TClass Name::StaticClass() {                                          \
        static const ::Zavolant::Rtl::ClassInfo info{#Name, Parent::StaticClass(),         \
                                                     ::Zavolant::Rtl::Detail::FactoryFor<Name>()}; \
        return &info;                                                                      \
    }

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static TClass StaticClass();
    virtual TClass ClassType() const { return StaticClass(); }
    std::string ClassName() const { return ClassType()->Name; }
    bool InheritsFrom(TClass c) const { return ClassType()->InheritsFrom(c); }
};

// An object that can be streamed: besides the published properties
// registered for its class (rtl/TypInfo.h) it may add properties of its own
// making through DefineProperties (rtl/Streaming.h).
class TPersistent : public TObject {
    ZV_DECLARE_CLASS(TPersistent)
public:
    // Called by a reader or writer: a subclass calls the inherited version,
    // then Filer->DefineProperty / DefineBinaryProperty for each property it
    // streams itself.
    virtual void DefineProperties(TFiler* Filer) {}
};

enum TComponentStateItem {
    csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor,
    csUpdating, csFixups, csFreeNotification, csInline, csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
    ZV_DECLARE_CLASS(TComponent)
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    const std::string& Name() const { return FName; }
    // Checks that the name is an identifier (or empty) and unique among the
    // owner's components.
    virtual void SetName(const std::string& NewName);

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const;
    TComponent* FindComponent(const std::string& AName) const;
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    TComponentState ComponentState() const { return FComponentState; }
    // The flags are settable so that loading and design-time branches can be
    // driven without a streaming host.
    void SetComponentState(TComponentState State) { FComponentState = State; }
    void IncludeState(TComponentStateItem Item) { FComponentState.Include(Item); }
    void ExcludeState(TComponentStateItem Item) { FComponentState.Exclude(Item); }
    // Called when streaming in finished: clears csLoading and csReading.
    virtual void Loaded();

    // Asks AComponent to call Notification(this-side, opRemove) when it dies,
    // and vice versa.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);
    virtual void Notification(TComponent* AComponent, TOperation Operation);

    // Sets csDestroying on this component and all it owns.
    void Destroying();

    // Frees every owned component, last created first.
    void DestroyComponents();

    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

    // A sub-component is made by its owner's constructor and is part of that
    // owner: a writer does not write it as a child of its own, since reading
    // the owner makes it again.
    bool IsSubComponent() const { return FSubComponent; }
    void SetSubComponent(bool Value) { FSubComponent = Value; }
    // Calls Proc for each child a writer writes inside this component: the
    // owned components that are not sub-components, in creation order.
    virtual void GetChildren(const std::function<void(TComponent*)>& Proc) const;

private:
    friend class Detail::TComponentRefBase;
    void SendRemoveNotifications();
    void ForgetFreeNotifier(TComponent* AComponent);

    std::string FName;
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    // The reference members (rtl/ComponentRef.h) that point at this component.
    std::vector<Detail::TComponentRefBase*> FReferrers;
    TComponentState FComponentState;
    int FTag = 0;
    bool FSubComponent = false;
};

namespace ZAVOLANT_HIDDEN Detail {

// The untyped half of TComponentRef (rtl/ComponentRef.h): a member of a
// holder component that points at another component, listed with that
// component so that its death clears the member. Unlike a free-notification
// link it is counted per member, so dropping one reference never cuts a link
// that another reference or a hand-made FreeNotification of the same pair
// still needs.
class ZAVOLANT_EXPORT TComponentRefBase {
public:
    TComponentRefBase(const TComponentRefBase&) = delete;
    TComponentRefBase& operator=(const TComponentRefBase&) = delete;

protected:
    // Clear empties the typed pointer of the derived member.
    TComponentRefBase(TComponent* Holder, void (*Clear)(TComponentRefBase*)) : FHolder(Holder), FClear(Clear) {}
    ~TComponentRefBase() { Attach(nullptr); }
    // Leaves the old target's list and joins the new one's.
    void Attach(TComponent* Target);

private:
    TComponent* const FHolder;
    void (*const FClear)(TComponentRefBase*);
    TComponent* FTarget = nullptr;

    friend class Rtl::TComponent;
};

}  // namespace Detail

}  // namespace Zavolant::Rtl
