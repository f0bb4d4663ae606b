#pragma once

#include "result.h"

#include <cstddef>

namespace service {

// Raises this process's open file limit to at least needed; or says why not, and what to change,
// when the hard limit is lower or the limit cannot be raised.
quellory::Result<void> EnsureOpenFiles(std::size_t needed);

} // namespace service
