/*
 * Ownership, class identity and death notices of components. An owner lists its components and
 * frees them from the back, while FFreeNotifies holds two-way links between pairs of components
 * and FReferrers lists the reference members that point here. A dying component marks itself and
 * all it owns as destroying, tells linked components and reference holders, frees what it owns and
 * then leaves its owner. Handlers may change these lists while they are told, so loops that call
 * them re-read the list or walk a copy.
 */
#include "rtl/Component.h"

#include <algorithm>

#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

TClass TObject::StaticClass() {
    // The null parent ends the walk in InheritsFrom, which compares addresses: this one static
    // object is the identity of the class.
    static const ClassInfo info{"TObject", nullptr, {}};
    return &info;
}

// TPersistent gets an empty factory because it is not a component; TComponent gets one that calls
// its owner constructor.
ZV_IMPLEMENT_CLASS(TPersistent, TObject)
ZV_IMPLEMENT_CLASS(TComponent, TPersistent)

namespace {
bool IsIdentifier(const std::string& s) {
    if (s.empty()) return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!alpha(s[0])) return false;
    return std::all_of(s.begin(), s.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}
}  // namespace

TComponent::TComponent(TComponent* AOwner) {
    // The owner's opInsert handlers run before the derived constructors, so what they see is still
    // a plain TComponent.
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    SendRemoveNotifications();
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SendRemoveNotifications() {
    // A notified component may remove itself from the list while we walk it.
    std::vector<TComponent*> told;
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        // Cuts the reverse link first, so that the other component does not later notify a dead
        // one.
        other->ForgetFreeNotifier(this);
        told.push_back(other);
        other->Notification(this, opRemove);
    }
    // The holders of reference members hear of it once each (unless a link
    // told them above), while their members still point here, so that they
    // can tell which reference went; then the members are cleared. A holder
    // may reassign a member while it is told.
    while (!FReferrers.empty()) {
        Detail::TComponentRefBase* ref = FReferrers.back();
        TComponent* holder = ref->FHolder;
        if (std::find(told.begin(), told.end(), holder) == told.end()) {
            told.push_back(holder);
            holder->Notification(this, opRemove);
            // The entry stays listed for a second pass, which clears it. The handler may have
            // changed the list, so back() is read again.
            continue;
        }
        FReferrers.pop_back();
        // With no target recorded, a later Attach or the member's destructor does not search the
        // list of a dead component.
        ref->FTarget = nullptr;
        ref->FClear(ref);
    }
}

namespace ZAVOLANT_HIDDEN Detail {

void TComponentRefBase::Attach(TComponent* Target) {
    if (Target == FTarget) return;
    if (FTarget) {
        auto& list = FTarget->FReferrers;
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end()) list.erase(it);
    }
    FTarget = Target;
    if (Target) Target->FReferrers.push_back(this);
}

}  // namespace Detail

void TComponent::ForgetFreeNotifier(TComponent* AComponent) {
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
    if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        // Removing before deleting lets handlers see a whole object and clears FOwner, so the
        // destructor does not call back into this owner.
        RemoveComponent(last);
        delete last;
    }
}

void TComponent::Destroying() {
    // Owned components call this again from their own destructors; the flag ends that repeat at
    // once.
    if (FComponentState.Contains(csDestroying)) return;
    FComponentState.Include(csDestroying);
    for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::SetName(const std::string& NewName) {
    if (FName == NewName) return;
    if (!NewName.empty() && !IsIdentifier(NewName))
        throw EComponentError("'" + NewName + "' is not a valid component name");
    if (!NewName.empty() && FOwner) {
        TComponent* other = FOwner->FindComponent(NewName);
        // The lookup ignores case, so renaming button1 to Button1 finds the component itself and
        // is allowed.
        if (other && other != this)
            throw EComponentError("A component named " + NewName + " already exists");
    }
    FName = NewName;
}

TComponent* TComponent::Components(int Index) const {
    if (Index < 0 || Index >= ComponentCount()) ListIndexError(Index);
    return FComponents[static_cast<size_t>(Index)];
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
    if (AName.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (SameText(c->Name(), AName)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner == this) return;
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it == FComponents.end()) return;
    // Sent while AComponent is still listed and owned. Nothing is freed here; that stays with the
    // caller.
    Notification(AComponent, opRemove);
    // A notification handler may already have taken it out.
    it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end()) FComponents.erase(it);
    AComponent->FOwner = nullptr;
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& Proc) const {
    for (TComponent* c : std::vector<TComponent*>(FComponents))
        if (!c->IsSubComponent()) Proc(c);
}

void TComponent::Loaded() {
    FComponentState.Exclude(csLoading);
    FComponentState.Exclude(csReading);
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    // Each side lists the other once, so whichever dies first tells the survivor, and repeated
    // calls add nothing.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end())
        FFreeNotifies.push_back(AComponent);
    if (std::find(AComponent->FFreeNotifies.begin(), AComponent->FFreeNotifies.end(), this) ==
        AComponent->FFreeNotifies.end())
        AComponent->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    ForgetFreeNotifier(AComponent);
    AComponent->ForgetFreeNotifier(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    // The owner passes a removal on to what it owns, so that siblings drop
    // their references too.
    if (Operation == opRemove && AComponent) ForgetFreeNotifier(AComponent);
    // An override has to call this version, or the notice stops travelling down the ownership
    // tree. The copy keeps the loop valid when a handler changes FComponents.
    for (TComponent* c : std::vector<TComponent*>(FComponents))
        if (c != AComponent) c->Notification(AComponent, Operation);
}

}  // namespace Zavolant::Rtl
