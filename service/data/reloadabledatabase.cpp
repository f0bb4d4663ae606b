#include "reloadabledatabase.h"

#include <iostream>

namespace service {

ReloadableDatabase::ReloadableDatabase(RegionDatabase database)
    : m_current(std::make_shared<const RegionDatabase>(std::move(database)))
{
}

std::shared_ptr<const RegionDatabase> ReloadableDatabase::Snapshot() const { return m_current.load(); }

bool ReloadableDatabase::Reload(const std::filesystem::path &file, std::size_t maxBytes)
{
    std::string failure;
    try {
        auto loaded = RegionDatabase::Load(file, maxBytes);
        if (auto *database = std::get_if<RegionDatabase>(&loaded)) {
            m_current.store(std::make_shared<const RegionDatabase>(std::move(*database)));
            return true;
        }
        failure = std::get<std::string>(loaded);
    } catch (const std::exception &error) {
        failure = file.string() + ": " + error.what();
    }
    std::cerr << "reload failed, the data in use stays: " << failure << std::endl;
    return false;
}

} // namespace service
