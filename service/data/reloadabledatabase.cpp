#include "reloadabledatabase.h"

#include "locationdata.h"

namespace service {

ReloadableDatabase::ReloadableDatabase(std::shared_ptr<const LocationSource> source) : m_current(std::move(source)) {}

std::shared_ptr<const LocationSource> ReloadableDatabase::Snapshot() const { return m_current.load(); }

std::optional<std::string> ReloadableDatabase::Reload(const std::filesystem::path &file, std::size_t maxBytes)
{
    try {
        auto loaded = LoadLocationSource(file, maxBytes);
        if (auto *source = std::get_if<std::unique_ptr<const LocationSource>>(&loaded)) {
            m_current.store(std::move(*source));
            return std::nullopt;
        }
        return std::get<std::string>(loaded);
    } catch (const std::exception &error) {
        return file.string() + ": " + error.what();
    }
}

} // namespace service
