#pragma once
// TComponentRef<T>: a member through which a component refers to another
// component that it does not own. Assigning it registers the member with its
// new target (and leaves the old one); when the target dies the holder's
// Notification(target, opRemove) runs once while the member still points at
// it, so that the holder can tell which reference went and drop what belongs
// to it, and then the member becomes nullptr. The holder never keeps a
// dangling pointer and writes no FreeNotification/RemoveFreeNotification of
// its own for the member.
//
//     class TDataSource : public TComponent {
//         TComponentRef<TDataSet> FDataSet{this};
//     };
//
// Reading costs what reading a plain pointer costs. The member is neither
// copied nor moved: it belongs to its holder.
#include <type_traits>

#include "rtl/Component.h"

namespace Zavolant::Rtl {

template <typename T>
class TComponentRef : private Detail::TComponentRefBase {
public:
    // Holder: the component this member belongs to (its `this`). T may still
    // be incomplete here and wherever the member is only read.
    explicit TComponentRef(TComponent* Holder)
        : TComponentRefBase(Holder, [](TComponentRefBase* Self) { static_cast<TComponentRef*>(Self)->FValue = nullptr; }) {}

    TComponentRef& operator=(T* Value) {
        static_assert(std::is_base_of_v<TComponent, T>, "a component reference points at a component");
        Attach(Value);
        FValue = Value;
        return *this;
    }
    // The target, or nullptr.
    T* Get() const { return FValue; }
    operator T*() const { return FValue; }
    T* operator->() const { return FValue; }

private:
    // The target as its own type, so that reading needs no conversion.
    T* FValue = nullptr;
};

}  // namespace Zavolant::Rtl
