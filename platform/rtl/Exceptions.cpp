/*
 * Turns failed checks into exceptions with finished message texts; control never returns to the
 * caller.
 */
#include "rtl/Exceptions.h"

#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

void AbstractError() { throw EAbstractError("Abstract Error"); }

void AssertionFailed(const char* unit, const char* file, int line, const char* condition) {
    // Starting from a std::string makes each + join text; unit, file and condition must not be
    // null.
    throw EAssertionFailed(std::string("Assertion failed in ") + unit + ": " + condition + " (" + file +
                           ", line " + std::to_string(line) + ")");
}

void ListIndexError(long long index) {
    throw EListError(Format(SListIndexError, {static_cast<std::int64_t>(index)}));
}

}  // namespace Zavolant::Rtl
