#pragma once

// Result tables filled straight from a query whose columns are the table's,
// in order (small tables without a TableLayout).

#include <wire/table.h>

namespace kolvar::server {

class Query;

// Appends every row of `q`; result column i takes the query's column i,
// converted to the column's type (dates from ISO texts).
void satirlariEkle(Table &tablo, Query &q);
// Appends the query's current row.
int satirEkle(Table &tablo, const Query &q);

} // namespace kolvar::server
