#include "onecountrydata.h"

#include "databasefile.h"

std::string OneCountryFile(std::string_view country)
{
    return DatabaseBytes({{0, 0xffffffff, std::string(country) + "|0|0|0|0"}});
}

std::string CountryNamed(std::string_view answerBody)
{
    const std::string_view name = R"("country":")";
    const std::size_t at = answerBody.find(name);
    if (at == std::string_view::npos)
        return {};
    const std::size_t start = at + name.size();
    return std::string(answerBody.substr(start, answerBody.find('"', start) - start));
}
