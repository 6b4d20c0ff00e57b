/*
 * Gives datasets, fields, indexes and parameters one shared vocabulary of types, states, events
 * and options. Where several values of an enumeration may hold at once, a TSet of it is declared
 * right after it. TFieldType carries the most weight, because its ordinals index the type names,
 * the default field classes and the type facts. The enumerations are unscoped, so their members
 * share the namespace and rely on their prefixes to stay apart.
 */
#pragma once
// The enumerations and sets of the dataset framework. Ordinals of TFieldType
// are the platform's: code and data packets store them as numbers.
#include <cstdint>
#include <functional>

#include "rtl/Sets.h"

namespace Zavolant::Db {

// A new type belongs at the end, since one inserted earlier would shift every ordinal after it. It
// also needs a row in TypeNames, DefaultFieldClasses and the facts table; only the last has
// static_asserts that check the number and order of its rows.
enum TFieldType : int {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
    ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
    ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet,
    ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar,
    ftWideMemo, ftOraTimeStamp, ftOraInterval, ftLongWord, ftShortint, ftByte, ftExtended, ftConnection, ftParams,
    ftStream, ftTimeStampOffset, ftObject, ftSingle
};
// Derived from the last enumerator: ftSingle is 51, so the count is 52. A type added after
// ftSingle must take its place here, or the tables and range checks stop one short.
constexpr int FieldTypeCount = ftSingle + 1;
using TBlobType = TFieldType;

// "Unknown", "String", "Smallint" … as the platform names the types in messages.
const char* FieldTypeName(TFieldType Type);

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TProviderFlag { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using TProviderFlags = Rtl::TSet<TProviderFlag>;

enum TAutoRefreshFlag { arNone, arAutoInc, arDefault };

// Of these, TFieldDef::CreateField passes faRequired and faReadonly on to the field it makes.
enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using TFieldAttributes = Rtl::TSet<TFieldAttribute>;

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
using TUpdateStatusSet = Rtl::TSet<TUpdateStatus>;

enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

// The order differs from TUpdateStatus: usModified is 1 but rtModified is 0, and the unmodified
// value comes first there and last here. Convert between the two by name, not by a cast.
enum TUpdateRecordType { rtModified, rtInserted, rtDeleted, rtUnmodified };
using TUpdateRecordTypes = Rtl::TSet<TUpdateRecordType>;

// dsInactive is 0, so a zero-initialised state means inactive.
enum TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue, dsCurValue,
    dsBlockRead, dsInternalCalc, dsOpening
};

enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord, deUpdateState,
    deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl, deParentScroll, deConnectChange,
    deReconcileError, deDisabledStateChange
};

enum TDataAction { daFail, daAbort, daRetry };

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = Rtl::TSet<TLocateOption>;

enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = Rtl::TSet<TFilterOption>;

enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
using TIndexOptions = Rtl::TSet<TIndexOption>;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
using TParamTypes = Rtl::TSet<TParamType>;

// How a subclass moves its cursor, and what it found.
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

// Four-byte enumerations of the older engine's field descriptors.
enum FLDVchk : std::uint32_t { fldvNOCHECKS, fldvHASCHECKS, fldvUNKNOWN };
enum FLDRights : std::uint32_t { fldrREADWRITE, fldrREADONLY, fldrNONE, fldrUNKNOWN };

// Screen cursor values passed to ScreenCursorProc.
constexpr int crDefault = 0;
constexpr int crHourGlass = -11;
constexpr int crSQLWait = -17;

}  // namespace Zavolant::Db
