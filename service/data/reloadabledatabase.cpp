/*
 * Publishes the data in use through two atomic pointers, so that readers take a snapshot without
 * waiting for a load. A reload does its slow work first, then stores both pointers and tells the
 * subscribers under one lock.
 */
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

quellory::Result<void> ReloadableDatabase::Reload(const DataFiles &files, std::size_t maxBytes)
{
    try {
        quellory::Result<LoadedData> loaded = LoadDataFiles(files, maxBytes, m_codeOf);
        if (!loaded)
            return std::move(loaded).TakeFailure();
        // Allocated before the first store, so that running out of memory here leaves both the old
        // data and its facts in place.
        auto facts = std::make_shared<const DataFacts>(std::move(loaded->facts));
        const quellory::MutexLock lock(m_swapping);
        // Kept because the next line moves the source away.
        const std::shared_ptr<const LocationSource> swappedIn = loaded->source;
        m_current.store(std::move(loaded->source));
        m_facts.store(std::move(facts));
        // Runs with m_swapping held: a subscriber that reloads, subscribes or ends a subscription
        // from here would wait for its own thread.
        for (const Swapped &swapped : m_subscribers)
            swapped(swappedIn);
        return {};
    } catch (const std::exception &error) {
        return FileFailure(files.detail, error.what());
    }
}

ReloadableDatabase::Subscription ReloadableDatabase::WhenSwapped(Swapped swapped) const
{
    const quellory::MutexLock lock(m_swapping);
    return Subscription(*this, m_subscribers.insert(m_subscribers.end(), std::move(swapped)));
}

ReloadableDatabase::Subscription::Subscription(const ReloadableDatabase &database, std::list<Swapped>::iterator place)
    : m_database(database), m_place(place)
{
}

// Waits for a swap's calls to finish, so the callback is not running once this returns, nor called
// later. The database must outlive the subscription.
ReloadableDatabase::Subscription::~Subscription()
{
    const quellory::MutexLock lock(m_database.m_swapping);
    m_database.m_subscribers.erase(m_place);
}

} // namespace service
