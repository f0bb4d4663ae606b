#include "addressesintext.h"

#include "dottedipv4.h"
#include "ipaddress.h"

#include <algorithm>
#include <optional>

namespace lookups {

namespace {

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAddressCharacter(char c)
{
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':';
}

// What no address may touch. Digits and hex letters never do: they would be part of the run.
bool IsWordCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

constexpr std::size_t LongestAddress = sizeof "ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255" - 1;
// An address with a colon before it and one after it; no longer run can hold one.
constexpr std::size_t LongestRun = LongestAddress + 2;

bool IsAddress(std::string_view text)
{
    if (quellory::ParseIpv4(text))
        return true;
    return std::ranges::any_of(text, IsDecimalDigit) && service::ParseIpv6(text);
}

bool IsPort(std::string_view text)
{
    return !text.empty() && text.size() <= 5 && std::ranges::all_of(text, IsDecimalDigit);
}

std::string_view WithoutTrailingDots(std::string_view text)
{
    while (text.ends_with('.'))
        text.remove_suffix(1);
    return text;
}

// The address a run holds, tried from the run whole to its shorter readings.
std::optional<std::string_view> AddressIn(std::string_view run)
{
    for (const bool withoutLeadingColon : {false, true}) {
        // A colon that separates, as in "port:1.2.3.4"; "::" begins IPv6.
        if (withoutLeadingColon && (!run.starts_with(':') || run.starts_with("::")))
            break;
        const std::string_view text = run.substr(withoutLeadingColon ? 1 : 0);
        const std::string_view sentence = WithoutTrailingDots(text);
        if (IsAddress(text))
            return text;
        if (IsAddress(sentence))
            return sentence;
        if (sentence.ends_with(':') && IsAddress(sentence.substr(0, sentence.size() - 1)))
            return sentence.substr(0, sentence.size() - 1);
        const std::size_t colon = sentence.rfind(':');
        if (colon != std::string_view::npos && IsPort(sentence.substr(colon + 1)) &&
            quellory::ParseIpv4(sentence.substr(0, colon)))
            return sentence.substr(0, colon);
    }
    return std::nullopt;
}

} // namespace

AddressScan FindAddresses(std::string_view text, bool moreFollows)
{
    AddressScan scan;
    std::size_t end = 0;
    while (end < text.size()) {
        if (!IsAddressCharacter(text[end])) {
            ++end;
            continue;
        }
        const std::size_t start = end;
        while (end < text.size() && IsAddressCharacter(text[end]))
            ++end;
        std::string_view run = text.substr(start, end - start);
        if (moreFollows && end == text.size()) {
            // What follows may lengthen the run, and the byte before it tells whether a word runs into it.
            scan.settled = run.size() > LongestRun ? text.size() - LongestRun - 1 : start - (start > 0 ? 1 : 0);
            return scan;
        }
        if (run.size() > LongestRun || (end < text.size() && IsWordCharacter(text[end])))
            continue;
        if (start > 0 && IsWordCharacter(text[start - 1])) {
            const std::size_t colon = run.find(':');
            if (colon == std::string_view::npos)
                continue;
            run.remove_prefix(colon + 1);
        }
        if (const std::optional<std::string_view> address = AddressIn(run))
            scan.found.push_back({std::size_t(address->data() - text.data()), address->size()});
    }
    scan.settled = moreFollows && !text.empty() ? text.size() - 1 : text.size();
    return scan;
}

} // namespace lookups
