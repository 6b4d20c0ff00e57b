#pragma once
// A client library's handle held by its one owner, which frees it when it
// goes: every path out of a driver call, the throwing ones included, frees
// what the call took. Move-only, like the handle it stands for.
//
// It converts to the raw handle on its own, so the client library's calls
// take it as they are (sqlite3_step(FStmt), FStatement->execute(...)); only
// taking it over and letting it go are spelled out.
#include <utility>

namespace Zavolant::Dbx::DriverUtil {

// Release is a type whose call operator frees a T* that is not null.
template <class T, class Release>
class TNativeHandle {
public:
    TNativeHandle() = default;
    explicit TNativeHandle(T* Handle) noexcept : FHandle(Handle) {}
    ~TNativeHandle() { Reset(); }

    TNativeHandle(TNativeHandle&& Other) noexcept : FHandle(std::exchange(Other.FHandle, nullptr)) {}
    TNativeHandle& operator=(TNativeHandle&& Other) noexcept {
        if (this != &Other) Reset(std::exchange(Other.FHandle, nullptr));
        return *this;
    }
    TNativeHandle(const TNativeHandle&) = delete;
    TNativeHandle& operator=(const TNativeHandle&) = delete;

    T* Get() const noexcept { return FHandle; }
    operator T*() const noexcept { return FHandle; }
    T* operator->() const noexcept { return FHandle; }

    // Frees the held handle (if any) and holds Handle instead.
    void Reset(T* Handle = nullptr) noexcept {
        T* old = std::exchange(FHandle, Handle);
        if (old) Release{}(old);
    }
    // Gives the handle up without freeing it: for a call that freed it
    // itself (Firebird's commit, rollback, detach and close do on success).
    T* Forget() noexcept { return std::exchange(FHandle, nullptr); }
    // For a library call that hands a new handle out through a pointer to a
    // pointer: frees the held one and lends the slot.
    T** Receive() noexcept {
        Reset();
        return &FHandle;
    }

private:
    T* FHandle = nullptr;
};

}  // namespace Zavolant::Dbx::DriverUtil
