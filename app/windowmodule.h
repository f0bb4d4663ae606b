#pragma once

#include "endpoints.h"

#include <string>
#include <variant>

// Opens the window from its module, which only this loads, and runs it until it closes: the exit
// status, or why the module cannot be loaded.
std::variant<int, std::string> OpenWindowFromModule(int &argc, char **argv, const lookups::Endpoints &service);
