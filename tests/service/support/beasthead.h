#pragma once

#include "asciicase.h"
#include "commonhead.h"
#include "httpexchange.h"

#include <boost/asio/buffer.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Beast's parser is the oracle of the common head's: set beside what Beast reads of the same bytes,
// the first way in which what ReadCommonHead read differs, or nothing when both took as many bytes,
// read the same method, target, version and fields (names as they came, values without the blanks
// around them; those of one name in the same order), no body, and answer alike (the version, and whether the connection
// stays open).
inline std::optional<std::string> DifferenceFromBeast(std::string_view bytes, std::uint32_t headLimit,
                                                      const service::CommonHead &common)
{
    using namespace service;
    HeadParser parser;
    parser.header_limit(headLimit);
    boost::beast::error_code error;
    const std::size_t taken = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), error);
    if (error)
        return "Beast refuses the head: " + error.message();
    if (!parser.is_header_done())
        return std::string("Beast waits for more of the head");
    if (taken != common.size)
        return "Beast takes " + std::to_string(taken) + " bytes, not " + std::to_string(common.size);
    std::vector<HeaderField> fields;
    const RequestHead beast = HeadOf(parser, fields);
    const RequestHead &ours = common.head;
    if (beast.method != ours.method || beast.target != ours.target || beast.version != ours.version)
        return "Beast reads the request line as " + std::string(beast.method) + ' ' + std::string(beast.target) +
               " version " + std::to_string(beast.version);
    if (beast.bodyFollows)
        return std::string("Beast expects a body");
    // Beast puts a field after the others of its name: only the order among one name's fields counts.
    const auto byName = [](std::span<const HeaderField> fields) {
        std::vector<HeaderField> sorted(fields.begin(), fields.end());
        std::ranges::stable_sort(sorted, {},
                                 [](const HeaderField &field) { return quellory::AsciiLowered(field.first); });
        return sorted;
    };
    if (byName(beast.fields) != byName(ours.fields))
        return "Beast reads " + std::to_string(beast.fields.size()) + " fields otherwise";
    const RequestHandler ok = [](const ServiceRequest &) { return ServiceResponse{200, "text/plain", "ok"}; };
    const HeadRead read{{}, taken, headLimit};
    if (ResponseBytes(Respond(read, beast, "192.0.2.1", {}, ok)) !=
        ResponseBytes(Respond(read, ours, "192.0.2.1", {}, ok)))
        return std::string("the answers differ");
    return std::nullopt;
}
