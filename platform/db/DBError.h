#pragma once
// The dataset framework's error: EDatabaseError. Raised with a component, the
// text carries the component's name, a colon and a blank in front; without
// one (or with an unnamed one) the text stands alone.
#include <initializer_list>
#include <string>

#include "rtl/Component.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

class EDatabaseError : public Rtl::Exception {
public:
    using Rtl::Exception::Exception;
};

[[noreturn]] void DatabaseError(const std::string& Message, const Rtl::TComponent* Component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const std::string& Message, std::initializer_list<Rtl::FormatArg> Args,
                                   const Rtl::TComponent* Component = nullptr);

}  // namespace Zavolant::Db
