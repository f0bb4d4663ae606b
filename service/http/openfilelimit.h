#pragma once

#include <cstddef>

namespace service {

// Raises this process's open file limit to at least needed. Throws std::runtime_error saying why,
// and what to change, when the hard limit is lower or the limit cannot be raised.
void EnsureOpenFiles(std::size_t needed);

} // namespace service
