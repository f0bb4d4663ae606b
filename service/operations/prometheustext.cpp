/*
 * Appends metrics to one growing string in Prometheus's text format. A caller writes a family's
 * heading first and then its samples, each made of the name and labels, a space, the value and a
 * line feed. Metric names, label names and types go in as given, so the caller must pass valid
 * ones.
 */
#include "prometheustext.h"

#include <charconv>
#include <cmath>

namespace service {

namespace {

// Label values escape backslash, double quote and line feed; HELP texts only the first and the last.
std::string Escaped(std::string_view text, bool quotes)
{
    std::string escaped;
    escaped.reserve(text.size());
    // A single pass, so that a backslash added here is not escaped again.
    for (const char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '"' && quotes)
            escaped += "\\\"";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

void PrometheusText::Family(std::string_view name, std::string_view type, std::string_view help)
{
    m_text += "# HELP ";
    m_text += name;
    m_text += ' ';
    m_text += Escaped(help, false);
    m_text += "\n# TYPE ";
    m_text += name;
    m_text += ' ';
    m_text += type;
    m_text += '\n';
}

void PrometheusText::Sample(std::string_view name, Labels labels, double value)
{
    SampleName(name, labels);
    // to_chars would write inf, where the format has +Inf.
    if (std::isinf(value)) {
        m_text += value > 0 ? "+Inf\n" : "-Inf\n";
        return;
    }
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    m_text.append(text, end);
    m_text += '\n';
}

// Kept apart from the double form, which could lose the last digits of counts above 2^53.
void PrometheusText::Sample(std::string_view name, Labels labels, std::uint64_t value)
{
    SampleName(name, labels);
    m_text += std::to_string(value);
    m_text += '\n';
}

void PrometheusText::SampleName(std::string_view name, Labels labels)
{
    m_text += name;
    if (labels.size() > 0) {
        // The first label follows a brace and later ones a comma, as in {a="1",b="2"}; without
        // labels there are no braces.
        char separator = '{';
        for (const auto &[label, value] : labels) {
            m_text += separator;
            m_text += label;
            m_text += "=\"";
            m_text += Escaped(value, true);
            m_text += '"';
            separator = ',';
        }
        m_text += '}';
    }
    m_text += ' ';
}

} // namespace service
