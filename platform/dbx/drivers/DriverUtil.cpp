#include "dbx/drivers/DriverUtil.h"

#include <string>

namespace Zavolant::Dbx::DriverUtil {

std::unique_ptr<TDriverStatement> ExecuteWith(TDriverConnection& Connection, const std::string& Sql,
                                              std::initializer_list<Rtl::Variant> Args) {
    auto s = Connection.Prepare(Sql);
    int i = 0;
    for (const Rtl::Variant& arg : Args) s->Bind(i++, arg);
    s->Execute();
    return s;
}

const TColumnDesc& TColumnsStatement::Column(int Index) const {
    if (Index < 0 || Index >= ColumnCount()) throw EDriverError(FDriverName + ": column index out of range");
    return FColumns[static_cast<std::size_t>(Index)];
}

}  // namespace Zavolant::Dbx::DriverUtil
