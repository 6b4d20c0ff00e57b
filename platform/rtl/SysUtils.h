#pragma once
// String, number and formatting routines the layers share. Case-insensitive
// comparison is ASCII-only everywhere.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Zavolant::Rtl {

// One argument of Format: a text, an integer or a float.
class FormatArg {
public:
    enum class Kind { String, Int, Float };
    FormatArg(const char* v) : FKind(Kind::String), FString(v) {}
    FormatArg(std::string v) : FKind(Kind::String), FString(std::move(v)) {}
    FormatArg(std::string_view v) : FKind(Kind::String), FString(v) {}
    FormatArg(int v) : FKind(Kind::Int), FInt(v), F64(false) {}
    FormatArg(long v) : FKind(Kind::Int), FInt(v) {}
    FormatArg(long long v) : FKind(Kind::Int), FInt(v) {}
    FormatArg(unsigned v) : FKind(Kind::Int), FInt(v), F64(false) {}
    FormatArg(unsigned long v) : FKind(Kind::Int), FInt(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : FKind(Kind::Float), FFloat(v) {}
    Kind GetKind() const { return FKind; }
    const std::string& String() const { return FString; }
    std::int64_t Int() const { return FInt; }
    double Float() const { return FFloat; }
    // A 32-bit integer argument: %u and %x show a negative one in 32 bits.
    bool Is32() const { return FKind == Kind::Int && !F64; }

private:
    Kind FKind;
    std::string FString;
    std::int64_t FInt = 0;
    double FFloat = 0;
    bool F64 = true;
};

// The platform's Format for %s, %d, %u, %x, %f, %g, %e, %n and %% with
// optional index ("%0:s"), '-' justification, width and precision. A
// missing argument or one of the wrong kind raises EConvertError
// ("Format '%s' invalid or incompatible with argument").
std::string Format(std::string_view Fmt, std::initializer_list<FormatArg> Args);
std::string Format(std::string_view Fmt, const std::vector<FormatArg>& Args);

int CompareText(std::string_view A, std::string_view B);  // <0, 0, >0; ASCII case folded
bool SameText(std::string_view A, std::string_view B);
int CompareStr(std::string_view A, std::string_view B);
std::string UpperCase(std::string_view S);  // ASCII a-z only
std::string LowerCase(std::string_view S);
// Trim removes leading and trailing blanks and control characters (<= ' ').
std::string Trim(std::string_view S);
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);

std::string IntToStr(std::int64_t Value);
std::string IntToHex(std::int64_t Value, int Digits);
// "'%s' is not a valid integer value" on failure (EConvertError).
int StrToInt(const std::string& S);
std::int64_t StrToInt64(const std::string& S);
int StrToIntDef(const std::string& S, int Default);
bool TryStrToInt(const std::string& S, int& Value);
bool TryStrToInt64(const std::string& S, std::int64_t& Value);
// Shortest text that reads back to the same double, '.' as the point.
std::string FloatToStr(double Value);
// "'%s' is not a valid floating point value" on failure.
double StrToFloat(const std::string& S);
bool TryStrToFloat(const std::string& S, double& Value);

// 1-based position of Sub in S (case-sensitive), 0 when absent.
int Pos(std::string_view Sub, std::string_view S);
// Every occurrence replaced; IgnoreCase folds ASCII letters.
std::string StringReplace(std::string_view S, std::string_view From, std::string_view To, bool ReplaceAll = true,
                          bool IgnoreCase = false);
// Length of the well-formed UTF-8 sequence at S[I], or 0 when the bytes there
// do not form one (overlong forms, surrogates and values past U+10FFFF count
// as ill-formed).
std::size_t Utf8SequenceLength(std::string_view S, std::size_t I);

bool FileExists(const std::string& FileName);
std::string ExtractFilePath(const std::string& FileName);  // with the trailing '/'
std::string ExtractFileName(const std::string& FileName);
std::string ExtractFileExt(const std::string& FileName);   // with the dot
std::string IncludeTrailingPathDelimiter(const std::string& Path);

}  // namespace Zavolant::Rtl
