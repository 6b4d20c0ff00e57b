#include "rtl/Exceptions.h"

namespace Zavolant::Rtl {

void AbstractError() { throw EAbstractError("Abstract Error"); }

void AssertionFailed(const char* unit, const char* file, int line, const char* condition) {
    throw EAssertionFailed(std::string("Assertion failed in ") + unit + ": " + condition + " (" + file +
                           ", line " + std::to_string(line) + ")");
}

void ListIndexError(long long index) {
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace Zavolant::Rtl
