#pragma once

#include "endpoints.h"
#include "result.h"

// Opens the window from its module, which only this loads, and runs it until it closes: the exit
// status, or why the module cannot be loaded.
quellory::Result<int> OpenWindowFromModule(int &argc, char **argv, const lookups::Endpoints &service);
