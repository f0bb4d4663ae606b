#pragma once

#include <map>
#include <string>
#include <variant>

// The samples of a text in Prometheus's text format, version 0.0.4, by series as written
// ("name{label=\"value\"}"), or what is wrong with the text: a sample that does not parse, a family
// without its TYPE line before its samples, a series written twice.
using Samples = std::map<std::string, double>;
std::variant<Samples, std::string> ReadExposition(const std::string &text);

// The value of a series that has to be there; throws std::runtime_error when it is not.
double SampleOf(const Samples &samples, const std::string &series);
