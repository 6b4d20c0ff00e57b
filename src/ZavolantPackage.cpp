// What the runtime package does when it is loaded: it takes its reference on
// its own unit. The unit's state finalizes itself at process exit, so the
// reference is never given back. Programs that link the library statically
// never reference this file and so leave it out.
#include "dbtables/UnitState.h"

namespace Zavolant {
namespace {
struct RuntimeUnits {
    RuntimeUnits() { ZAVODbTablesInitialization(); }
} runtimeUnits;
}  // namespace
}  // namespace Zavolant
