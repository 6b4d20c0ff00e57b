// The owner of a client library's handle: each handle is freed exactly once,
// whichever way it leaves (reset, move, scope end), and never when a call
// that ended it made the owner forget it.
#include <gtest/gtest.h>

#include <map>

#include "dbx/drivers/NativeHandle.h"

namespace Zavolant::Dbx::DriverUtil {
namespace {

struct TFake {
    int Id;
};
std::map<int, int>& Freed() {
    static std::map<int, int> freed;
    return freed;
}
struct TFreeFake {
    void operator()(TFake* F) const { ++Freed()[F->Id]; }
};
using THandle = TNativeHandle<TFake, TFreeFake>;

TEST(NativeHandleTest, FreesEachHandleOnceWhicheverWayItGoes) {
    Freed().clear();
    TFake a{1}, b{2}, c{3}, d{4}, e{5};
    {
        THandle h(&a);
        h.Reset(&b);            // a freed
        THandle moved(std::move(h));
        EXPECT_EQ(nullptr, h.Get());
        THandle other(&c);
        other = std::move(moved);  // c freed, b now in other
        other = std::move(other);  // self-move keeps it
        EXPECT_EQ(&b, other.Get());
        THandle ended(&d);
        EXPECT_EQ(&d, ended.Forget());  // the library ended it: not freed here
        THandle received;
        *received.Receive() = &e;  // handed out through an out-parameter
        EXPECT_EQ(&e, static_cast<TFake*>(received));
    }  // b and e freed
    const std::map<int, int> expected{{1, 1}, {2, 1}, {3, 1}, {5, 1}};
    EXPECT_EQ(expected, Freed());
}

}  // namespace
}  // namespace Zavolant::Dbx::DriverUtil
