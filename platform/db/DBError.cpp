/*
 * Raises database errors, with the component's name in front when it has one, and reads the kind
 * back from a caught exception.
 */
#include "db/DBError.h"

namespace Zavolant::Db {

void DatabaseError(const std::string& Message, const Rtl::TComponent* Component) {
    if (Component && !Component->Name().empty()) throw EDatabaseError(Component->Name() + ": " + Message);
    throw EDatabaseError(Message);
}

void DatabaseErrorFmt(const std::string& Message, std::initializer_list<Rtl::FormatArg> Args,
                      const Rtl::TComponent* Component) {
    DatabaseError(Rtl::Format(Message, Args), Component);
}

// The dynamic cast also finds the kind of classes derived from EDatabaseError.
TDBErrorKind ErrorKindOf(const std::exception& Error) {
    const auto* database = dynamic_cast<const EDatabaseError*>(&Error);
    return database ? database->Kind() : TDBErrorKind::Other;
}

}  // namespace Zavolant::Db
