#pragma once

#include "datafacts.h"
#include "datafileset.h"
#include "locationsource.h"
#include "openeddatafile.h"
#include "result.h"
#include "threadsafety.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>

namespace service {

// The data that requests read, swapped whole on a reload: a request keeps the snapshot it took for
// as long as it needs it, so that none ever sees part of one file and part of another.
class ReloadableDatabase
{
public:
    // codeOf tells a record's country code when the data is layered on a country file; by default
    // the code the record keeps.
    explicit ReloadableDatabase(std::shared_ptr<const LocationSource> source, DataFacts facts = {},
                                LayeredSource::CountryCodeOf codeOf = {});

    std::shared_ptr<const LocationSource> Snapshot() const;
    // What operators are told of the data in use; it follows the data a moment after a swap.
    DataFacts Facts() const;

    // Loads the files, each of any format, and swaps them in together. A file that fails to load, for
    // whatever reason, leaves the current data in place and says what went wrong.
    quellory::Result<void> Reload(const DataFiles &files, std::size_t maxBytes = DefaultMaxDataBytes);

    // Told of the data swapped in, on the reloading thread right after the swap, so that whatever was
    // made of the data before can go with it at once.
    using Swapped = std::function<void(const std::shared_ptr<const LocationSource> &)>;
    class Subscription
    {
    public:
        ~Subscription();
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;

    private:
        friend class ReloadableDatabase;
        Subscription(const ReloadableDatabase &database, std::list<Swapped>::iterator place);

        const ReloadableDatabase &m_database;
        const std::list<Swapped>::iterator m_place;
    };
    // swapped is called after each swap for as long as the subscription lives.
    [[nodiscard]] Subscription WhenSwapped(Swapped swapped) const;

private:
    std::atomic<std::shared_ptr<const LocationSource>> m_current;
    std::atomic<std::shared_ptr<const DataFacts>> m_facts;
    LayeredSource::CountryCodeOf m_codeOf;
    // Swaps and their subscribers, one at a time.
    mutable quellory::Mutex m_swapping;
    mutable std::list<Swapped> m_subscribers GUARDED_BY(m_swapping);
};

} // namespace service
