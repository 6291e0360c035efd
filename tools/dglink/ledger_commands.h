// dglink ledger status | export | release: the operator's view of a ledger.
#pragma once

#include <ostream>
#include <string>

#include "ledger.h"

namespace dglink {

// Counts per state, and per station the codes it sent by state.
void PrintStatus(const std::vector<LedgerRow> &rows, std::ostream &out);
// CSV: time,code,answer,detail,station,device (the log's columns first), every code with
// its state in the answer column; quoted as CSV requires.
void WriteExport(const std::vector<LedgerRow> &rows, std::ostream &out);

} // namespace dglink
