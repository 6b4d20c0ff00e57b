#pragma once
// The Firebird array fixture (fixtures/FirebirdArraySlices.h) for the tests
// that run on the Firebird backend alone.
#include <vector>

#include "dbx/SqlBackends.h"
#include "fixtures/FirebirdArraySlices.h"

namespace Zavolant::Dbx::Testing {

inline std::vector<Backend> FirebirdOnly() {
    std::vector<Backend> only;
    for (const Backend& b : Backends())
        if (b.Driver == "Firebird") only.push_back(b);
    return only;
}

}  // namespace Zavolant::Dbx::Testing
