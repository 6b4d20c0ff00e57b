/*
 * Implements what drivers share whatever their server: parameter lists, one-shot execution,
 * refusals for optional features, the driver registry and the masking of secrets. A driver is
 * registered under its own name, found again by that name, and its Connect makes a connection and
 * opens it with the given parameters. The default isolation travels in those parameters and
 * reaches the connection when ReadCommonParams runs.
 */
#include "dbx/Driver.h"

#include <map>

#include "db/Params.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx {

const char* ColumnTypeName(TColumnType Type) {
    switch (Type) {
        case TColumnType::Unknown: return "Unknown";
        case TColumnType::Boolean: return "Boolean";
        case TColumnType::Int16: return "Int16";
        case TColumnType::Int32: return "Int32";
        case TColumnType::Int64: return "Int64";
        case TColumnType::Double: return "Double";
        case TColumnType::Bcd: return "Bcd";
        case TColumnType::String: return "String";
        case TColumnType::FixedString: return "FixedString";
        case TColumnType::Bytes: return "Bytes";
        case TColumnType::Memo: return "Memo";
        case TColumnType::Blob: return "Blob";
        case TColumnType::Date: return "Date";
        case TColumnType::Time: return "Time";
        case TColumnType::TimeStamp: return "TimeStamp";
        case TColumnType::Array: return "Array";
    }
    // Reached only by a value outside the enumeration, such as a bad cast; without a default
    // label, compilers can warn about a type that has no case.
    return "Unknown";
}

namespace {
// In the order of TIsolationLevel.
const char* const IsolationWords[] = {"dirtyread", "readcommitted", "repeatableread"};
}  // namespace

TIsolationLevel IsolationFromWord(std::string_view Word) {
    // The index found is the enumerator itself: "repeatableread" matches at 2, RepeatableRead. A
    // new level needs its word in the array and a higher bound here.
    for (int i = 0; i < 3; ++i)
        if (Rtl::SameText(Word, IsolationWords[i])) return static_cast<TIsolationLevel>(i);
    return TIsolationLevel::ReadCommitted;
}

const char* IsolationWord(TIsolationLevel Level) { return IsolationWords[static_cast<int>(Level)]; }

std::string TransIsolationParam(std::string_view DriverName) {
    return std::string(DriverName) + " TransIsolation";
}

// --- parameters

TDriverParams::TDriverParams(std::initializer_list<std::pair<std::string, std::string>> Items) : FItems(Items) {}

TDriverParams TDriverParams::FromLines(const std::vector<std::string>& Lines) {
    TDriverParams result;
    for (const auto& line : Lines) {
        // Only the first '=' splits, and nothing is trimmed: "Password=a=b" gives the value "a=b".
        // A line without '=' becomes a name with an empty value, so Has finds it.
        auto eq = line.find('=');
        if (eq == std::string::npos)
            result.FItems.emplace_back(line, "");
        else
            result.FItems.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return result;
}

void TDriverParams::Set(const std::string& Name, const std::string& Value) {
    // The first match is changed in place, keeping its position and spelling. Later duplicates
    // stay, hidden from Value.
    for (auto& item : FItems)
        if (Rtl::SameText(item.first, Name)) {
            item.second = Value;
            return;
        }
    FItems.emplace_back(Name, Value);
}

bool TDriverParams::Has(std::string_view Name) const {
    for (const auto& item : FItems)
        if (Rtl::SameText(item.first, Name)) return true;
    return false;
}

// Default stands in only for an absent name; a name present with an empty value returns the empty
// text.
std::string TDriverParams::Value(std::string_view Name, const std::string& Default) const {
    for (const auto& item : FItems)
        if (Rtl::SameText(item.first, Name)) return item.second;
    return Default;
}

// --- connection defaults

std::unique_ptr<TDriverStatement> TDriverConnection::Prepare(const std::string& Sql) {
    auto statement = CreateStatement();
    statement->Prepare(Sql);
    return statement;
}

std::int64_t TDriverConnection::ExecuteDirect(const std::string& Sql) {
    // If Execute raises, the unique_ptr still destroys the statement, though Close is then
    // skipped.
    auto statement = Prepare(Sql);
    statement->Execute();
    auto rows = statement->RowsAffected();
    statement->Close();
    return rows;
}

TDriverConnection::TProcedureCall TDriverConnection::ProcedureCall(std::string_view,
                                                                   const std::vector<TParamDirection>&,
                                                                   TProcedureUse) {
    throw EDriverError(Rtl::Format("Driver %s has no stored procedures", {FDriverName}));
}

std::int64_t TDriverConnection::LastGeneratedKey() {
    throw EDriverError(Rtl::Format("Driver %s does not report generated keys", {FDriverName}));
}

void TDriverConnection::DropDatabase() {
    throw EDriverError(Rtl::Format("Driver %s cannot drop a database", {FDriverName}));
}

void TDriverConnection::ReadCommonParams(const TDriverParams& Params) {
    // A missing parameter reads as an empty word and so sets ReadCommitted, replacing whatever an
    // earlier call had set.
    FDefaultIsolation = IsolationFromWord(Params.Value(TransIsolationParam(FDriverName)));
}

std::unique_ptr<TDriverConnection> TDriver::Connect(const TDriverParams& Params) const {
    // When Connect raises, the new object is freed here, so a caller never receives an unopened
    // connection.
    auto connection = CreateConnection();
    connection->Connect(Params);
    return connection;
}

// --- registry

namespace {

struct NameLess {
    bool operator()(const std::string& A, const std::string& B) const { return Rtl::CompareText(A, B) < 0; }
};

std::map<std::string, std::shared_ptr<const TDriver>, NameLess>& Registry() {
    // Built on the first call, so static initializers elsewhere may register drivers in any order.
    static std::map<std::string, std::shared_ptr<const TDriver>, NameLess> registry;
    return registry;
}

}  // namespace

void RegisterDriver(std::shared_ptr<const TDriver> Driver) {
    std::string name = Driver->Name();
    // Registering "sqlite" over "SQLite" replaces the driver, but the map keeps the first spelling
    // of the key.
    Registry()[name] = std::move(Driver);
}

// Drops only the registry's reference; a driver already handed out lives on with its holders.
void UnregisterDriver(std::string_view Name) { Registry().erase(std::string(Name)); }

bool DriverRegistered(std::string_view Name) { return Registry().count(std::string(Name)) != 0; }

std::shared_ptr<const TDriver> FindDriver(std::string_view Name) {
    auto it = Registry().find(std::string(Name));
    if (it == Registry().end()) Db::DatabaseErrorFmt("Unknown driver: %s", {Name});
    return it->second;
}

std::vector<std::string> RegisteredDriverNames() {
    std::vector<std::string> names;
    for (const auto& [name, driver] : Registry()) names.push_back(name);
    return names;
}

std::string HideSecret(std::string Text, const std::string& Secret) {
    // An empty secret would match at every position, and the loop would go on inserting masks.
    if (Secret.empty()) return Text;
    constexpr std::size_t unlikelyByChance = 6;
    auto wordChar = [](char c) {
        // Bytes from 0x80 up belong to UTF-8 letters and others; the cast is needed where char is
        // signed.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               static_cast<unsigned char>(c) >= 0x80;
    };
    const std::string mask = "***";
    for (auto pos = Text.find(Secret); pos != std::string::npos;) {
        const std::size_t end = pos + Secret.size();
        // Each side passes at the edge of the text, beside a non-word character, or when the
        // secret's own character there is not a word character.
        bool alone = (pos == 0 || !wordChar(Text[pos - 1]) || !wordChar(Secret.front())) &&
                     (end == Text.size() || !wordChar(Text[end]) || !wordChar(Secret.back()));
        if (alone || Secret.size() >= unlikelyByChance) {
            Text.replace(pos, Secret.size(), mask);
            // Searching on after the mask keeps a secret such as "*" from matching inside its own
            // mask forever.
            pos = Text.find(Secret, pos + mask.size());
        } else {
            // A step of one character finds overlapping copies: "a.a" in "xa.a.a" fails at 1,
            // after the x, but is masked at 3.
            pos = Text.find(Secret, pos + 1);
        }
    }
    return Text;
}

}  // namespace Zavolant::Dbx
