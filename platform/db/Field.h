#pragma once
// TField: one column of a dataset's current record. A field holds no value of
// its own; it reads and writes through its dataset, which decides where the
// value lives (the subclass's record, the edit buffer, the calculated values).
// Values travel as typed variants; each field class converts them to its own
// kind, so the class, not a byte layout, decides what a value means.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/DBError.h"
#include "db/FieldTypes.h"
#include "db/FieldValueRef.h"
#include "rtl/Component.h"
#include "rtl/ComponentRef.h"
#include "rtl/Variant.h"

namespace Zavolant::Db {

class TDataSet;
class TField;
class TFields;
struct TCellColumn;
using TFieldClass = Rtl::TClass;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, std::string& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const std::string& Text)>;

class TField : public Rtl::TComponent {
    ZV_DECLARE_CLASS(TField)
public:
    explicit TField(Rtl::TComponent* AOwner);
    ~TField() override;

    // --- binding
    TDataSet* DataSet() const { return FDataSet; }
    // Moves the field into another dataset's field list; both datasets must be closed.
    void SetDataSet(TDataSet* ADataSet);
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(const std::string& Value);
    TFieldType DataType() const { return FDataType; }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind Value);
    bool Calculated() const { return FFieldKind == fkCalculated; }
    bool Lookup() const { return FFieldKind == fkLookup; }
    // 1-based column of the data field in the dataset's FieldDefs; -1 for other kinds, 0 when unbound.
    int FieldNo() const { return FFieldNo; }
    // Position in the dataset's Fields; -1 without a dataset.
    int Index() const { return FIndex; }
    void SetIndex(int Value);

    // --- metadata
    int Size() const { return FSize; }
    void SetSize(int Value);
    // Rejects a size the field's type does not take ("Invalid field size").
    virtual void CheckTypeSize(int Value);
    int Precision() const { return FPrecision; }
    void SetPrecision(int Value) { FPrecision = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    // The label shown for the field: DisplayLabel when set, else FieldName.
    std::string DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const std::string& Value) { FDisplayLabel = Value; }
    std::string DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : GetDefaultWidth(); }
    void SetDisplayWidth(int Value) { FDisplayWidth = Value; }
    // Whether a width was set (a form writes DisplayWidth only then).
    bool IsDisplayWidthStored() const { return FDisplayWidth > 0; }
    const std::string& Origin() const { return FOrigin; }
    void SetOrigin(const std::string& Value) { FOrigin = Value; }
    TProviderFlags ProviderFlags() const { return FProviderFlags; }
    void SetProviderFlags(TProviderFlags Value) { FProviderFlags = Value; }
    TAutoRefreshFlag AutoGenerateValue() const { return FAutoGenerateValue; }
    void SetAutoGenerateValue(TAutoRefreshFlag Value) { FAutoGenerateValue = Value; }
    const std::string& DefaultExpression() const { return FDefaultExpression; }
    void SetDefaultExpression(const std::string& Value) { FDefaultExpression = Value; }
    virtual bool IsBlob() const { return false; }
    // True when the dataset and the field allow writing now.
    bool CanModify() const;

    // --- lookup fields (FieldKind fkLookup)
    TDataSet* LookupDataSet() const { return FLookupDataSet; }
    void SetLookupDataSet(TDataSet* Value);
    const std::string& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const std::string& Value) { FKeyFields = Value; }
    const std::string& LookupKeyFields() const { return FLookupKeyFields; }
    void SetLookupKeyFields(const std::string& Value) { FLookupKeyFields = Value; }
    const std::string& LookupResultField() const { return FLookupResultField; }
    void SetLookupResultField(const std::string& Value) { FLookupResultField = Value; }

    // --- values of the current record
    Rtl::Variant Value() const { return GetAsVariant(); }
    void SetValue(const Rtl::Variant& V);
    bool IsNull() const;
    void Clear() { SetData(Rtl::Variant::Null()); }
    // The readers of the common kinds take the value straight from the
    // dataset's current row where the field's class reads it unchanged (see
    // SetDirectReads); otherwise they ask the class's getter.
    std::string AsString() const;
    virtual void SetAsString(const std::string& Value);
    // AsString in place, for a caller that does not keep the value (a copy
    // loop, a provider packing rows): the view stays valid until the cursor
    // moves or the record changes. Where the dataset has no cell to point
    // into, the value is read into Scratch and the view points there.
    std::string_view AsStringView(std::string& Scratch) const;
    std::int32_t AsInteger() const;
    virtual void SetAsInteger(std::int32_t Value);
    std::int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(std::int64_t Value);
    double AsFloat() const;
    virtual void SetAsFloat(double Value);
    Rtl::TCurrency AsCurrency() const { return GetAsCurrency(); }
    virtual void SetAsCurrency(Rtl::TCurrency Value);
    Rtl::TBcd AsBCD() const { return GetAsBCD(); }
    virtual void SetAsBCD(const Rtl::TBcd& Value);
    Rtl::TDateTime AsDateTime() const;
    virtual void SetAsDateTime(Rtl::TDateTime Value);
    Rtl::TSQLTimeStamp AsSQLTimeStamp() const { return GetAsSQLTimeStamp(); }
    virtual void SetAsSQLTimeStamp(const Rtl::TSQLTimeStamp& Value);
    bool AsBoolean() const;
    virtual void SetAsBoolean(bool Value);
    Rtl::TBytes AsBytes() const { return GetAsBytes(); }
    virtual void SetAsBytes(const Rtl::TBytes& Value);
    Rtl::Variant AsVariant() const { return GetAsVariant(); }
    void SetAsVariant(const Rtl::Variant& V) { SetValue(V); }

    // Text for editing (Text) and showing (DisplayText), through OnGetText when set.
    std::string Text() const { return GetText(false); }
    std::string DisplayText() const { return GetText(true); }
    void SetText(const std::string& Value);

    // Values of the record's other versions, through the dataset's state values.
    Rtl::Variant OldValue() const;
    Rtl::Variant NewValue() const;
    void SetNewValue(const Rtl::Variant& Value);
    Rtl::Variant CurValue() const;

    // The stored value as the dataset holds it (Null when null); false when null.
    bool GetData(Rtl::Variant& V) const;
    // Writes a value already converted to the field's kind, through the dataset's checks.
    void SetData(const Rtl::Variant& V);
    // Converts any variant to this field's own kind (Null stays Null). Raises
    // the conversion errors a write would raise.
    virtual Rtl::Variant ConvertValue(const Rtl::Variant& V) const;
    void Validate(const Rtl::Variant& V);

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

protected:
    // Which readers (AsString, AsInteger, ...) give exactly what the class's
    // getter of the same kind would give from a cell: the getter's value is
    // the cell's typed accessor and null reads as the kind's zero. A class
    // sets the readers it qualifies for in its constructor; a class that
    // overrides one of those getters clears the reader's flag.
    enum TDirectRead : std::uint8_t {
        drString = 1, drInteger = 2, drLargeInt = 4, drFloat = 8, drDateTime = 16, drBoolean = 32
    };
    void SetDirectReads(std::uint8_t Readers) { FDirectReads = Readers; }
    std::uint8_t DirectReads() const { return FDirectReads; }
    void SetDataType(TFieldType Value) { FDataType = Value; }
    virtual int GetDefaultWidth() const { return 10; }
    virtual Rtl::Variant GetAsVariant() const;
    virtual std::string GetAsString() const;
    virtual std::int32_t GetAsInteger() const;
    virtual std::int64_t GetAsLargeInt() const;
    virtual double GetAsFloat() const;
    virtual Rtl::TCurrency GetAsCurrency() const;
    virtual Rtl::TBcd GetAsBCD() const;
    virtual Rtl::TDateTime GetAsDateTime() const;
    virtual Rtl::TSQLTimeStamp GetAsSQLTimeStamp() const;
    virtual bool GetAsBoolean() const;
    virtual Rtl::TBytes GetAsBytes() const;
    virtual std::string GetText(bool DisplayText) const;
    // The current value in place, when the dataset's record holds it (true);
    // false when it must be read through GetData. Defined in db/DataSet.h,
    // which a field class that reads this way includes.
    inline bool ReadRef(TFieldValueRef& Ref) const;
    // The cell of the current value: in the row the dataset published, or
    // filled into Scratch by the dataset's GetFieldRef; nullptr when the value
    // must be read through GetData. Defined in db/DataSet.h.
    inline const TFieldValueRef* CursorCell(TFieldValueRef& Scratch) const;
    // The column that holds the current value, when the dataset publishes
    // its rows as columns (see TDataSet::SetCursorCells) and the cursor's
    // slot is known; Slot is then the record's slot. The readers take a value
    // of their own kind from it directly. Defined in db/DataSet.h.
    inline const TCellColumn* CursorColumn(std::uint32_t& Slot) const;
    // Read(value) of the current value, or Default when null. Read takes a
    // TFieldValueRef or, where the dataset has no cell to hand, a Variant.
    template <typename F, typename R>
    R ReadWith(F Read, R Default) const {
        TFieldValueRef ref;
        if (ReadRef(ref)) {
            if (ref.IsNull()) return Default;
            return Read(ref);
        }
        Rtl::Variant v;
        if (!GetData(v)) return Default;
        return Read(v);
    }
    // "Cannot access field '%s' as type %s".
    [[noreturn]] void AccessError(const char* TypeName) const;
    // "%s is not a valid value for field '%s'. The allowed range is %s to %s".
    [[noreturn]] void RangeError(const std::string& Value, const std::string& Min, const std::string& Max) const;

private:
    friend class TDataSet;
    friend class TFields;
    // The readers past the column: a cell of the dataset's row, else the getter.
    [[gnu::noinline]] std::string AsStringFromCell() const;
    [[gnu::noinline]] std::int32_t AsIntegerFromCell() const;
    [[gnu::noinline]] std::int64_t AsLargeIntFromCell() const;
    [[gnu::noinline]] double AsFloatFromCell() const;
    [[gnu::noinline]] Rtl::TDateTime AsDateTimeFromCell() const;
    [[gnu::noinline]] bool AsBooleanFromCell() const;

    TDataSet* FDataSet = nullptr;
    std::string FFieldName;
    TFieldType FDataType = ftUnknown;
    TFieldKind FFieldKind = fkData;
    std::uint8_t FDirectReads = 0;
    int FFieldNo = 0;
    int FIndex = -1;
    int FSize = 0;
    int FPrecision = 0;
    bool FReadOnly = false;
    bool FRequired = false;
    bool FVisible = true;
    std::string FDisplayLabel;
    int FDisplayWidth = 0;
    std::string FOrigin;
    TProviderFlags FProviderFlags{pfInUpdate, pfInWhere};
    TAutoRefreshFlag FAutoGenerateValue = arNone;
    std::string FDefaultExpression;
    Rtl::TComponentRef<TDataSet> FLookupDataSet{this};
    std::string FKeyFields;
    std::string FLookupKeyFields;
    std::string FLookupResultField;
};

// The ordered field list of a dataset. Access by index costs nothing; lookup
// by name is hashed and ignores ASCII case.
class TFields {
public:
    explicit TFields(TDataSet* ADataSet) : FDataSet(ADataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    int Count() const { return static_cast<int>(FList.size()); }
    TField* Fields(int Index) const;
    TField* operator[](int Index) const { return Fields(Index); }
    TField* FindField(const std::string& FieldName) const;
    // Raises "Field '%s' not found" with the dataset as component.
    TField* FieldByName(const std::string& FieldName) const;
    // The data field bound to the given 1-based column, or nullptr.
    TField* FieldByNumber(int FieldNo) const;
    int IndexOf(const TField* Field) const { return Field && Field->FDataSet == FDataSet ? Field->FIndex : -1; }
    TDataSet* DataSet() const { return FDataSet; }
    auto begin() const { return FList.begin(); }
    auto end() const { return FList.end(); }

private:
    friend class TField;
    friend class TDataSet;
    void Add(TField* Field);
    void Remove(TField* Field);
    void Move(int CurIndex, int NewIndex);
    void Reindex();
    void Rehash();

    // ASCII-case-insensitive hashing that looks names up without building a key string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view Name) const noexcept;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::string_view A, std::string_view B) const noexcept;
    };

    TDataSet* FDataSet;
    std::vector<TField*> FList;
    std::unordered_map<std::string, TField*, NameHash, NameEqual> FByName;
};

}  // namespace Zavolant::Db
