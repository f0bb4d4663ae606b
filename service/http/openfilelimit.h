#pragma once

#include <cstddef>

namespace service {

// Raises this process's open file limit to at least needed, as far as the hard limit lets it.
// Throws std::runtime_error saying so when the hard limit is lower.
void EnsureOpenFiles(std::size_t needed);

} // namespace service
