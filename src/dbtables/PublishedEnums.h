#pragma once
// The names by which streamed components write the library's and the
// platform's enumerations, and the dataset properties that every dataset of
// the library publishes the platform's way.
#include <string>
#include <vector>

#include "db/DataSet.h"
#include "db/DataSource.h"
#include "rtl/TypInfo.h"

namespace Zavolant::PublishedEnums {

inline std::vector<std::string> UpdateMode() { return {"upWhereAll", "upWhereChanged", "upWhereKeyOnly"}; }
inline std::vector<std::string> FilterOptions() { return {"foCaseInsensitive", "foNoPartialCompare"}; }

// Active, AutoCalcFields, Filter, Filtered and FilterOptions with the
// platform's defaults. Active is read last by the dataset: it only opens
// once the whole component is loaded.
template <class T>
void DataSetBasics(Rtl::TPublished<T>& P) {
    P.Property("Active", &T::Active, &T::SetActive).Default(false);
    P.Property("AutoCalcFields", &T::AutoCalcFields, &T::SetAutoCalcFields).Default(true);
}

template <class T>
void DataSetFilter(Rtl::TPublished<T>& P) {
    P.Property("Filter", &T::Filter, &T::SetFilter);
    P.Property("Filtered", &T::Filtered, &T::SetFiltered).Default(false);
    P.Set("FilterOptions", &T::FilterOptions, &T::SetFilterOptions, FilterOptions()).Default({});
}

}  // namespace Zavolant::PublishedEnums
