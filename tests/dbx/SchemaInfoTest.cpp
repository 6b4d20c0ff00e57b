// Reading the driver's catalog rows by column name: a name the row lacks is
// an error, never a silent Null in a schema list.
#include <gtest/gtest.h>

#include "dbx/DBXCommon.h"
#include "dbx/SchemaInfo.h"

namespace Zavolant::Dbx {
namespace {

TEST(SchemaInfo, ACatalogColumnIsReadByItsNameOrRaisesNamingIt) {
    TDBXReader reader({{"TABLE_NAME", TColumnType::String, 128, 0, 0, false},
                       {"TABLE_TYPE", TColumnType::String, 128, 0, 0, true}},
                      {{Rtl::Variant("ORDERS"), Rtl::Variant::Null()}});
    ASSERT_TRUE(reader.Next());
    const struct {
        const char* Name;
        const char* Value;  // nullptr: Null; "!": raises
    } cases[] = {{"TABLE_NAME", "ORDERS"}, {"table_name", "ORDERS"}, {"TABLE_TYPE", nullptr}, {"TABLE_NAM", "!"},
                 {"", "!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Value && std::string(c.Value) == "!") {
            try {
                SchemaValue(reader, c.Name);
                ADD_FAILURE() << "no error";
            } catch (const Db::EDatabaseError& e) {
                EXPECT_EQ(e.Message(), std::string("Schema list column '") + c.Name + "' not found");
            }
        } else if (c.Value) {
            EXPECT_EQ(SchemaValue(reader, c.Name).AsString(), c.Value);
        } else {
            EXPECT_TRUE(SchemaValue(reader, c.Name).IsNull());
        }
    }
}

}  // namespace
}  // namespace Zavolant::Dbx
