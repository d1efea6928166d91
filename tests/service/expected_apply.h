// What an apply of stored settings leaves on the keyboard, worked out with the translation alone (the
// same reckoning the write check of the service and of j6ctl uses).
#pragma once

#include "core/write_check.h"

namespace j6::testing {

using AppliedTables = WrittenTables;
using j6::ExpectedApply;

}  // namespace j6::testing
