// Uses the installed runtime package as an application does: makes a query
// with a parameter, writes it in the form text format, reads it back and
// checks that the copy writes the same text. Prints the text; exits non-zero
// when the copy differs.
#include <iostream>
#include <memory>
#include <string>

#include "ZAVODbTables.h"
#include "rtl/Streaming.h"

using namespace Zavolant;

int main() {
    Rtl::RegisterClass(TZAVOQuery::StaticClass());
    std::string text;
    {
        TZAVOQuery query(nullptr);
        query.SetName("Orders");
        query.SetDatabaseName("Sales");
        query.SQL()->SetText("select * from ORDERS where ID = :ID");
        query.ParamByName("ID")->SetAsInteger(7);
        text = Rtl::WriteComponentText(&query);
    }
    std::unique_ptr<Rtl::TComponent> copy(Rtl::ReadComponentText(text, nullptr));
    std::cout << text;
    if (Rtl::WriteComponentText(copy.get()) != text) {
        std::cerr << "the query read back differs\n";
        return 1;
    }
    std::cout << "read back: the same\n";
    return 0;
}
