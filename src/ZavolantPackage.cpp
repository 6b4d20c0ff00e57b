// What the runtime package does when it is loaded and unloaded: it takes a
// reference on its own unit, and gives it back when it goes (at process exit,
// or when a host unloads the last package that brought it in). Programs that
// link the library statically never reference this file and so leave it out.
#include "dbtables/UnitState.h"

namespace Zavolant {
namespace {
struct RuntimeUnits {
    RuntimeUnits() {
        // The unit's state is made first, so that it is still there when
        // this object gives its reference back.
        DbTablesState();
        ZAVODbTablesInitialization();
    }
    ~RuntimeUnits() {
        try {
            ZAVODbTablesFinalization();
        } catch (...) {
            // Nothing can report a failure while the library goes.
        }
    }
} runtimeUnits;
}  // namespace
}  // namespace Zavolant
