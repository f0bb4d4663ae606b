/*
 * Shares one immutable region database between readers and reloads. A reload builds the new
 * database aside and swaps the pointer only on success, while a reader's snapshot keeps the old
 * one alive until it is released.
 */
#include "reloadabledatabase.h"

#include <iostream>

namespace service {

ReloadableDatabase::ReloadableDatabase(RegionDatabase database)
    : m_current(std::make_shared<const RegionDatabase>(std::move(database)))
{
}

std::shared_ptr<const RegionDatabase> ReloadableDatabase::Snapshot() const { return m_current.load(); }

bool ReloadableDatabase::Reload(const std::filesystem::path &file)
{
    auto loaded = RegionDatabase::Load(file);
    if (auto *message = std::get_if<std::string>(&loaded)) {
        std::cerr << "reload failed, the data in use stays: " << *message << std::endl;
        return false;
    }
    m_current.store(std::make_shared<const RegionDatabase>(std::move(std::get<RegionDatabase>(loaded))));
    return true;
}

} // namespace service
