#include "reloadabledatabase.h"

namespace service {

ReloadableDatabase::ReloadableDatabase(std::shared_ptr<const LocationSource> source, DataFacts facts,
                                       LayeredSource::CountryCodeOf codeOf)
    : m_current(std::move(source)), m_facts(std::make_shared<const DataFacts>(std::move(facts))),
      m_codeOf(codeOf ? std::move(codeOf) : [](const SourceRecord &record) { return record.countryCode; })
{
}

std::shared_ptr<const LocationSource> ReloadableDatabase::Snapshot() const { return m_current.load(); }

DataFacts ReloadableDatabase::Facts() const { return *m_facts.load(); }

std::optional<std::string> ReloadableDatabase::Reload(const DataFiles &files, std::size_t maxBytes)
{
    try {
        auto loaded = LoadDataFiles(files, maxBytes, m_codeOf);
        if (LoadedData *data = std::get_if<LoadedData>(&loaded)) {
            auto facts = std::make_shared<const DataFacts>(std::move(data->facts));
            m_current.store(std::move(data->source));
            m_facts.store(std::move(facts));
            return std::nullopt;
        }
        return std::get<std::string>(loaded);
    } catch (const std::exception &error) {
        return files.detail.string() + ": " + error.what();
    }
}

} // namespace service
