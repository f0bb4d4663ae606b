#include "locationjson.h"

#include "locationmembers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <span>

namespace service {

namespace {

// An id the data cannot give.
constexpr std::string_view NoId = "-1";

// What a byte becomes inside a JSON string, as RapidJSON's writer escapes it: a quote, a backslash
// and the control characters; every other byte, UTF-8 included, stands as it is.
constexpr std::array<std::string_view, 0x20> ControlEscapes = {
    "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
    "\\b",     "\\t",     "\\n",     "\\u000B", "\\f",     "\\r",     "\\u000E", "\\u000F",
    "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
    "\\u0018", "\\u0019", "\\u001A", "\\u001B", "\\u001C", "\\u001D", "\\u001E", "\\u001F"};

constexpr std::array<bool, 256> NeedsEscape = [] {
    std::array<bool, 256> needs{};
    for (std::size_t byte = 0; byte < ControlEscapes.size(); ++byte)
        needs[byte] = true;
    needs['"'] = needs['\\'] = true;
    return needs;
}();

std::string_view Escape(char byte)
{
    if (byte == '"')
        return "\\\"";
    if (byte == '\\')
        return "\\\\";
    return ControlEscapes[static_cast<unsigned char>(byte)];
}

// One "name":"value" of an object; the name is this program's own and needs no escape.
struct StringMember
{
    std::string_view name;
    std::string_view value;
};

// value's bytes as they stand inside a JSON string, written at end; gives the new end. Runs that
// need no escape are copied whole. Inlined in both writers: it runs for every value of every answer
// made whole, and its calls cost 8 % of one's instructions.
[[gnu::always_inline]] inline char *WriteEscaped(std::string_view value, char *end)
{
    for (;;) {
        const auto special =
            std::ranges::find_if(value, [](char byte) { return NeedsEscape[static_cast<unsigned char>(byte)]; });
        end = std::copy(value.begin(), special, end);
        if (special == value.end())
            return end;
        end = std::ranges::copy(Escape(*special), end).out;
        value.remove_prefix(std::size_t(special - value.begin()) + 1);
    }
}

// opening, the members separated by commas, and closing, written into a buffer sized up front for
// the worst case (every byte of every value escaped): an answer is made for every request, so
// writing one is copying bytes.
std::string ObjectText(std::string_view opening, std::span<const StringMember> members, std::string_view closing)
{
    std::size_t bound = opening.size() + closing.size();
    for (const StringMember &member : members)
        bound += member.name.size() + sizeof R"(,"":"")" + 6 * member.value.size();
    std::string text(bound, '\0');
    char *end = std::ranges::copy(opening, text.data()).out;
    for (const StringMember &member : members) {
        if (&member != &members.front())
            *end++ = ',';
        *end++ = '"';
        end = std::ranges::copy(member.name, end).out;
        end = std::ranges::copy(std::string_view(R"(":")"), end).out;
        end = WriteEscaped(member.value, end);
        *end++ = '"';
    }
    end = std::ranges::copy(closing, end).out;
    text.resize(std::size_t(end - text.data()));
    return text;
}

// The address is the answer's last member, so that all before its value is the location's alone.
static_assert(quellory::LocationMemberPosition("ip") == quellory::LocationMembers.size() - 1);
constexpr std::string_view AnswerOpening = R"({"code":0,"data":{)";
constexpr std::string_view AddressOpening = R"(,"ip":")";
constexpr std::string_view AnswerClosing = "}}";

// The answer about location: whole with its address, or up to the address's value without one.
std::string LocationText(const std::optional<NamedLocation> &location, std::optional<std::string_view> address)
{
    const NamedLocation names = location.value_or(NamedLocation{.countryCode = "XX"});
    // The data gives records without a city an id too, of the country it seems: that is no city's id.
    char cityIdText[16];
    const std::string_view cityId =
        names.cityId != 0 && !names.city.empty()
            ? std::string_view(cityIdText, std::to_chars(cityIdText, std::end(cityIdText), names.cityId).ptr)
            : NoId;
    // Each value in its member's place (shared/locationmembers.h), the order the program reads them in.
    using quellory::LocationMemberPosition;
    std::array<std::string_view, quellory::LocationMembers.size()> values{};
    values[LocationMemberPosition("country")] = names.country;
    values[LocationMemberPosition("country_id")] = names.countryCode;
    values[LocationMemberPosition("area")] = names.area;
    values[LocationMemberPosition("area_id")] = NoId;
    values[LocationMemberPosition("region")] = names.region;
    values[LocationMemberPosition("region_id")] = NoId;
    values[LocationMemberPosition("city")] = names.city;
    values[LocationMemberPosition("city_id")] = cityId;
    values[LocationMemberPosition("county")] = "";
    values[LocationMemberPosition("county_id")] = NoId;
    values[LocationMemberPosition("isp")] = names.isp;
    values[LocationMemberPosition("isp_id")] = NoId;
    values[LocationMemberPosition("ip")] = address.value_or("");
    std::array<StringMember, quellory::LocationMembers.size()> members;
    for (std::size_t position = 0; position < members.size(); ++position)
        members[position] = {quellory::LocationMembers[position], values[position]};
    if (address)
        return ObjectText(AnswerOpening, members, AnswerClosing);
    return ObjectText(AnswerOpening, std::span(members).first(members.size() - 1), AddressOpening);
}

} // namespace

std::string LocationJson(const std::optional<NamedLocation> &location, std::string_view address)
{
    return LocationText(location, address);
}

std::string LocationJsonHead(const std::optional<NamedLocation> &location) { return LocationText(location, {}); }

std::string CompletedLocationJson(std::string_view head, std::string_view address)
{
    std::string text(head.size() + 6 * address.size() + sizeof R"("}})", '\0');
    char *end = std::ranges::copy(head, text.data()).out;
    end = WriteEscaped(address, end);
    *end++ = '"';
    end = std::ranges::copy(AnswerClosing, end).out;
    text.resize(std::size_t(end - text.data()));
    return text;
}

namespace {

// {"code":N,"data":"TEXT"}: the answers that carry no location.
std::string CodeJson(int code, std::string_view text)
{
    const StringMember data{"data", text};
    return ObjectText(R"({"code":)" + std::to_string(code) + ',', {&data, 1}, "}");
}

} // namespace

std::string LocationJsonOf(const LocationSource &source, const PlaceNames &names, const IpAddress &address)
{
    const std::optional<SourceRecord> record = source.Find(address);
    return LocationJson(record ? std::optional(names.Name(*record)) : std::nullopt, FormatIpAddress(address));
}

std::string InvalidAddressJson() { return CodeJson(1, "invalid ip"); }

std::string OverRateLimitJson() { return CodeJson(4, "over max qps"); }

} // namespace service
