#include "reloadabledatabase.h"

#include "locationdata.h"

namespace service {

ReloadableDatabase::ReloadableDatabase(std::shared_ptr<const LocationSource> source, DataFacts facts)
    : m_current(std::move(source)), m_facts(std::make_shared<const DataFacts>(std::move(facts)))
{
}

std::shared_ptr<const LocationSource> ReloadableDatabase::Snapshot() const { return m_current.load(); }

DataFacts ReloadableDatabase::Facts() const { return *m_facts.load(); }

std::optional<std::string> ReloadableDatabase::Reload(const std::filesystem::path &file, std::size_t maxBytes)
{
    try {
        auto loaded = LoadLocationSource(file, maxBytes);
        if (auto *source = std::get_if<std::unique_ptr<const LocationSource>>(&loaded)) {
            auto facts = std::make_shared<const DataFacts>(SourceDataFacts(file, **source));
            m_current.store(std::move(*source));
            m_facts.store(std::move(facts));
            return std::nullopt;
        }
        return std::get<std::string>(loaded);
    } catch (const std::exception &error) {
        return file.string() + ": " + error.what();
    }
}

} // namespace service
