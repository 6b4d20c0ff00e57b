// The older engine's type names that the dataset framework also declares are
// one type each, so that a unit that sees both namespaces compiles.
#include <gtest/gtest.h>

#include <type_traits>

#include "ZAVOBDE.h"
#include "db/FieldTypes.h"

namespace Zavolant {
namespace {

static_assert(std::is_same_v<BDE::FLDVchk, Db::FLDVchk>);
static_assert(std::is_same_v<BDE::FLDRights, Db::FLDRights>);
static_assert(std::is_same_v<std::underlying_type_t<FLDVchk>, std::uint32_t>, "as every engine enumeration");

using namespace Zavolant::Db;

TEST(ZAVOBDE, FieldDescriptorEnumerationsAreTheDatasetFrameworks) {
    // Unqualified, with both namespaces in view: two types would make these
    // ambiguous.
    FLDDesc desc{};
    desc.efldvVchk = fldvHASCHECKS;
    desc.efldrRights = fldrREADONLY;
    const FLDVchk check = desc.efldvVchk;
    const FLDRights rights = desc.efldrRights;
    EXPECT_EQ(check, Db::fldvHASCHECKS);
    EXPECT_EQ(rights, BDE::fldrREADONLY);
}

}  // namespace
}  // namespace Zavolant
