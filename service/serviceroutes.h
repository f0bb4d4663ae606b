#pragma once

#include "countrycodes.h"
#include "reloadabledatabase.h"
#include "servicerequest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {

struct RouteSettings
{
    std::vector<std::uint32_t> trustedProxies; // peers whose X-Forwarded-For is believed
    std::string packageUrl;                    // where the pages link the desktop package
};

// Every page and answer of the service; reads no file and keeps no trace of a request.
class ServiceRoutes
{
public:
    ServiceRoutes(const ReloadableDatabase &database, const CountryCodes &countryCodes, RouteSettings settings);

    ServiceResponse Answer(const ServiceRequest &request) const;

private:
    ServiceResponse Location(std::string_view query) const;
    ServiceResponse CallerAddress(const ServiceRequest &request) const;

    const ReloadableDatabase &m_database;
    const CountryCodes &m_countryCodes;
    RouteSettings m_settings;
};

} // namespace service
