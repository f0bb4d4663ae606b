#include "reloadabledatabase.h"

namespace service {

ReloadableDatabase::ReloadableDatabase(RegionDatabase database)
    : m_current(std::make_shared<const RegionDatabase>(std::move(database)))
{
}

std::shared_ptr<const RegionDatabase> ReloadableDatabase::Snapshot() const { return m_current.load(); }

std::optional<std::string> ReloadableDatabase::Reload(const std::filesystem::path &file, std::size_t maxBytes)
{
    try {
        auto loaded = RegionDatabase::Load(file, maxBytes);
        if (auto *database = std::get_if<RegionDatabase>(&loaded)) {
            m_current.store(std::make_shared<const RegionDatabase>(std::move(*database)));
            return std::nullopt;
        }
        return std::get<std::string>(loaded);
    } catch (const std::exception &error) {
        return file.string() + ": " + error.what();
    }
}

} // namespace service
