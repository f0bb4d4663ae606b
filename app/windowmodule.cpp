#include "windowmodule.h"

#include "windowentry.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>

namespace {

constexpr const char *ModuleName = "libquellory-window.so";

} // namespace

quellory::Result<int> OpenWindowFromModule(int &argc, char **argv, const lookups::Endpoints &service)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return quellory::Failure{"the program's own place cannot be read: " + error.message()};
    // Installed, in the library folder; in the build tree, beside the program.
    const std::filesystem::path folder = program.parent_path();
    const std::array places{(folder / QUELLORY_WINDOW_MODULE_FROM_BINDIR / ModuleName).lexically_normal(),
                            folder / ModuleName};
    for (const std::filesystem::path &place : places) {
        if (!std::filesystem::exists(place, error))
            continue;
        // Never closed: the application's objects and Qt's hold on them last until the process ends.
        void *module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return quellory::Failure{dlerror()};
        const auto open = reinterpret_cast<OpenWindowFunction>(dlsym(module, OpenWindowSymbol));
        if (open == nullptr)
            return quellory::Failure{dlerror()};
        return open(&argc, argv, &service);
    }
    return quellory::Failure{places.front().string() + ": not found"};
}
