#pragma once

#include "result.h"

#include <map>
#include <string>
#include <string_view>

namespace service {

// The translations of a gettext message catalog (.mo), by original text. Entries with a context or
// plural forms, and the catalog's header, are left out. Gives the translations, or what is wrong
// with the bytes: every offset and length is checked before it is read. The texts are views into bytes.
quellory::Result<std::map<std::string_view, std::string_view>> ReadMessageCatalog(std::string_view bytes);

} // namespace service
