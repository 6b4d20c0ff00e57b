#pragma once
// Firebird array columns for the tests that read them. SQL can read an
// array but not write one, so the fixture writes each value the way a client
// program must: the elements as a slice through the client library, then the
// new array's id into the row. The table FBARR has an integer key, a text
// column and two arrays: NUMS INTEGER[4] (bounds from 1) and
// GRID CHAR(5)[0:1, 3] (two dimensions, the first from 0).
#include <cstring>
#include <string>
#include <vector>

#include "dbx/SqlBackends.h"
#include "dbx/drivers/firebird/FbDriver.h"

namespace Zavolant::Dbx::Testing {

inline std::vector<Backend> FirebirdOnly() {
    std::vector<Backend> only;
    for (const Backend& b : Backends())
        if (b.Driver == "Firebird") only.push_back(b);
    return only;
}

struct FirebirdArrays {
    static constexpr const char* Columns =
        "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), NUMS INTEGER[4], GRID CHAR(5)[0:1, 3]";
    // CHAR(5) in the database's UTF-8 holds up to 20 bytes, blank-padded.
    static constexpr std::size_t GridElement = 20;

    // The slice description of a whole column, written out by hand: element
    // type (with its scale or byte length), relation, field, one loop per
    // dimension with literal bounds, the element by the loop variables.
    static std::vector<unsigned char> Sdl(const std::string& Column) {
        std::vector<unsigned char> sdl{isc_sdl_version1, isc_sdl_struct, 1};
        if (Column == "NUMS")
            sdl.insert(sdl.end(), {blr_long, 0});
        else
            sdl.insert(sdl.end(), {blr_text, static_cast<unsigned char>(GridElement), 0});
        sdl.insert(sdl.end(), {isc_sdl_relation, 5, 'F', 'B', 'A', 'R', 'R'});
        sdl.push_back(isc_sdl_field);
        sdl.push_back(4);
        sdl.insert(sdl.end(), Column.begin(), Column.end());
        if (Column == "NUMS") {
            sdl.insert(sdl.end(), {isc_sdl_do1, 0, isc_sdl_tiny_integer, 4});
            sdl.insert(sdl.end(), {isc_sdl_element, 1, isc_sdl_scalar, 0, 1, isc_sdl_variable, 0});
        } else {
            sdl.insert(sdl.end(), {isc_sdl_do2, 0, isc_sdl_tiny_integer, 0, isc_sdl_tiny_integer, 1});
            sdl.insert(sdl.end(), {isc_sdl_do1, 1, isc_sdl_tiny_integer, 3});
            sdl.insert(sdl.end(), {isc_sdl_element, 1, isc_sdl_scalar, 0, 2, isc_sdl_variable, 0, isc_sdl_variable, 1});
        }
        sdl.push_back(isc_sdl_eoc);
        return sdl;
    }

    static Rtl::TBytes Ints(const std::vector<std::int32_t>& Values) {
        Rtl::TBytes out(Values.size() * 4);
        std::memcpy(out.data(), Values.data(), out.size());
        return out;
    }
    // Six texts, [0,1] [0,2] [0,3] [1,1] [1,2] [1,3], each padded to its slot.
    static Rtl::TBytes Texts(const std::vector<std::string>& Values) {
        Rtl::TBytes out;
        for (const std::string& v : Values) {
            std::string slot = v;
            slot.resize(GridElement, ' ');
            out.insert(out.end(), slot.begin(), slot.end());
        }
        return out;
    }

    // Writes Slice as the whole array of Column in the row of key Id, in a
    // transaction of its own.
    static void Put(TSQLConnection& Conn, int Id, const std::string& Column, const Rtl::TBytes& Slice) {
        auto* fb = dynamic_cast<Firebird::TFbConnection*>(Conn.DriverConnection());
        ASSERT_NE(fb, nullptr);
        auto& st = fb->St();
        ::Firebird::IAttachment* att = fb->Attachment();
        try {
            Firebird::TFbRef<::Firebird::ITransaction> tra(att->startTransaction(&st, 0, nullptr));
            ISC_QUAD id{};
            const std::vector<unsigned char> sdl = Sdl(Column);
            std::vector<unsigned char> data(Slice.begin(), Slice.end());
            att->putSlice(&st, tra, &id, static_cast<unsigned>(sdl.size()), sdl.data(), 0, nullptr,
                          static_cast<int>(data.size()), data.data());
            const std::string sql = "UPDATE FBARR SET " + Column + " = ? WHERE ID = ?";
            Firebird::TFbRef<::Firebird::IStatement> stmt(att->prepare(&st, tra, 0, sql.c_str(), 3, 0));
            Firebird::TFbRef<::Firebird::IMessageMetadata> in(stmt->getInputMetadata(&st));
            std::vector<unsigned char> message(in->getMessageLength(&st), 0);
            std::memcpy(message.data() + in->getOffset(&st, 0), &id, sizeof id);
            const std::int32_t key = Id;
            std::memcpy(message.data() + in->getOffset(&st, 1), &key, sizeof key);
            stmt->execute(&st, tra, in, message.data(), nullptr, nullptr);
            tra->commit(&st);
            tra.Forget();
        } catch (const ::Firebird::FbException& e) {
            fb->Raise(e);
        }
    }
};

}  // namespace Zavolant::Dbx::Testing
