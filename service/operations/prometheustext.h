#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace service {

// Writes Prometheus's text exposition format, version 0.0.4: each family's HELP and TYPE lines, then
// its samples, with label values escaped.
class PrometheusText
{
public:
    using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

    static constexpr std::string_view ContentType = "text/plain; version=0.0.4; charset=utf-8";

    // type is "counter", "gauge", "histogram" or "untyped".
    void Family(std::string_view name, std::string_view type, std::string_view help);
    void Sample(std::string_view name, Labels labels, double value);
    void Sample(std::string_view name, Labels labels, std::uint64_t value);

    const std::string &Text() const { return m_text; }

private:
    void SampleName(std::string_view name, Labels labels);

    std::string m_text;
};

} // namespace service
