// The engine error exception as an application ported from the older engine
// uses it: raise, catch (also through a database-error handler), walk the
// records, split codes. Run under AddressSanitizer these tests also prove that
// copies of a thrown exception free the records exactly once.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <utility>

#include "ZAVOBDE.h"
#include "ZAVODbTables.h"

namespace Zavolant {
namespace {

// Raises the engine error with one extra record, the way an application
// reports a server failure with its native error number.
[[noreturn]] void RaiseKeyViolation() {
    EDBEngineError e(9729);
    new TDBError(&e, 0x2602, -803, "violation of PRIMARY or UNIQUE KEY constraint");
    throw e;
}

TEST(EngineErrors, CreateHoldsOneRecordWithTheCodeAsText) {
    try {
        throw EDBEngineError(9729);
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.Message(), "");
        ASSERT_EQ(e.ErrorCount(), 1);
        const TDBError* err = e.Errors(0);
        EXPECT_EQ(err->ErrorCode(), 9729);
        EXPECT_EQ(err->Category(), 38);
        EXPECT_EQ(err->SubCode(), 1);
        EXPECT_EQ(err->NativeError(), 0);
        EXPECT_EQ(err->Message(), "9729");
        EXPECT_EQ(err->ClassName(), "TDBError");
    }
}

TEST(EngineErrors, DatabaseErrorHandlerCatchesItAndWalksTheRecords) {
    struct Seen { std::uint16_t code; std::uint8_t category, subCode; std::int32_t native; std::string text; };
    std::vector<Seen> seen;
    try {
        RaiseKeyViolation();
    } catch (const Db::EDatabaseError& e) {
        const auto* engine = dynamic_cast<const EDBEngineError*>(&e);
        ASSERT_NE(engine, nullptr);
        for (int i = 0; i < engine->ErrorCount(); ++i) {
            const TDBError* err = engine->Errors(i);
            seen.push_back({err->ErrorCode(), err->Category(), err->SubCode(), err->NativeError(), err->Message()});
        }
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].code, 9729);
    EXPECT_EQ(seen[0].text, "9729");
    EXPECT_EQ(seen[1].code, 0x2602);
    EXPECT_EQ(seen[1].category, 0x26);
    EXPECT_EQ(seen[1].subCode, 2);
    EXPECT_EQ(seen[1].native, -803);
    EXPECT_EQ(seen[1].text, "violation of PRIMARY or UNIQUE KEY constraint");
}

TEST(EngineErrors, AnyExceptionHandlerSeesAnEmptyMessage) {
    try {
        RaiseKeyViolation();
    } catch (const Rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

TEST(EngineErrors, IndexOutsideTheListRaisesTheListIndexError) {
    EDBEngineError e(1);
    new TDBError(&e, 2, 0, "second");
    for (int index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        try {
            e.Errors(index);
            FAIL() << "no error raised";
        } catch (const Rtl::EListError& err) {
            EXPECT_EQ(err.Message(), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
    EXPECT_EQ(e.Errors(1)->Message(), "second");
}

TEST(EngineErrors, RecordWithoutOwnerIsAnAssertionNamingTheUnit) {
    try {
        new TDBError(nullptr, 9729, 0, "orphan");
        FAIL() << "no error raised";
    } catch (const Rtl::EAssertionFailed& e) {
        EXPECT_NE(e.Message().find("ZAVODbTables"), std::string::npos) << e.Message();
    }
}

// Copies of the exception (throw, rethrow, exception_ptr, plain copies and
// moves) share the records: every copy sees every record, and the records go
// exactly once, with the last copy.
TEST(EngineErrors, CopiesShareTheRecordsAndFreeThemOnce) {
    std::exception_ptr kept;
    try {
        try {
            RaiseKeyViolation();
        } catch (EDBEngineError& e) {
            new TDBError(&e, 0x2603, 7, "added by a handler");
            kept = std::current_exception();
            throw;
        }
    } catch (const EDBEngineError& outer) {
        EXPECT_EQ(outer.ErrorCount(), 3);
    }

    try {
        std::rethrow_exception(kept);
    } catch (const EDBEngineError& e) {
        kept = nullptr;
        EDBEngineError copy(e);
        EDBEngineError moved(std::move(copy));
        EXPECT_EQ(copy.ErrorCount(), 3);  // a moved-from exception keeps its records
        EXPECT_EQ(moved.ErrorCount(), 3);
        EXPECT_EQ(moved.Errors(2)->Message(), "added by a handler");
        EXPECT_EQ(moved.Errors(2), e.Errors(2));
    }

    EDBEngineError a(1);
    EDBEngineError b(2);
    b = a;
    EXPECT_EQ(b.Errors(0)->ErrorCode(), 1);
}

TEST(EngineErrors, ErrCatAndErrCodeSplitTheCode) {
    struct Case { std::uint16_t code, category, subCode; };
    const Case cases[] = {
        {9729, 38, 1}, {255, 0, 255}, {0, 0, 0}, {256, 1, 0}, {0x3302, 0x33, 2}, {0xFFFF, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ErrCat(c.code), c.category);
        EXPECT_EQ(ErrCode(c.code), c.subCode);
        EDBEngineError e(c.code);
        EXPECT_EQ(e.Errors(0)->Category(), c.category);
        EXPECT_EQ(e.Errors(0)->SubCode(), c.subCode);
        EXPECT_EQ(e.Errors(0)->Message(), std::to_string(c.code));
    }
}

}  // namespace
}  // namespace Zavolant
