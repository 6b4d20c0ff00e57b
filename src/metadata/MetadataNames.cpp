/*
 * Gives each catalog column a method that answers its name, so that code reading metadata never
 * spells the name itself. The base class only fixes the set of methods: its own versions end in
 * Rtl::AbstractError and yield no name. CreateMetadataNames picks the descendant from one flag,
 * and TZAVOSQLMetadata keeps that object until its Active is next set, then asks again.
 */
#include "ZAVOMetadata.h"

#include "metadata/MetadataDetail.h"
#include "rtl/Exceptions.h"

namespace Zavolant {

// The second argument is the parent class: both name sets descend directly from the base, so
// neither inherits a name from the other.
ZV_IMPLEMENT_CLASS(TZAVOMetadataNames, Rtl::TObject)
ZV_IMPLEMENT_CLASS(TZAVODBX3MetadataNames, TZAVOMetadataNames)
ZV_IMPLEMENT_CLASS(TZAVODBX4MetadataNames, TZAVOMetadataNames)

std::string TZAVOMetadataNames::META_TABLE_NAME() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_CATALOG_NAME() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_SCHEMA_NAME() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_TABLE_TYPE() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_COLUMN_NAME() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_COLUMN_POSITION() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_COLUMN_TYPENAME() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_COLUMN_DATATYPE() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_COLUMN_LENGTH() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_COLUMN_PRECISION() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_COLUMN_SCALE() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_COLUMN_NULLABLE() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_INDEX_NAME() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_PKEY_NAME() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_INDEX_TYPE() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_FILTER() const { Rtl::AbstractError(); }
std::string TZAVOMetadataNames::META_SORT_ORDER() const { Rtl::AbstractError(); }

namespace ZAVOLANT_HIDDEN MetadataDetail {

// TZAVOSQLMetadata passes false also when it has no connection or the connection is not open yet,
// so the older set is the fallback.
std::unique_ptr<TZAVOMetadataNames> CreateMetadataNames(bool IsMetadataVersion40) {
    if (IsMetadataVersion40) return std::make_unique<TZAVODBX4MetadataNames>();
    return std::make_unique<TZAVODBX3MetadataNames>();
}

}  // namespace MetadataDetail
}  // namespace Zavolant
