#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A data file that places every address in one country, so that an answer tells which file gave it.
std::string OneCountryFile(std::string_view country);

// The country a location answer's body names; empty when it names none.
std::string CountryNamed(std::string_view answerBody);

// How the service's log tells what an IPv4 data file of the ip2region format is after its ranges: its
// age, which the file's modification time tells where the format keeps no date, and its licence.
std::string DataFileFields(const std::filesystem::path &file);
