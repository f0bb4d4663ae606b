#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A data file that places every address in one country, so that an answer tells which file gave it.
std::string OneCountryFile(std::string_view country);

// The country a location answer's body names; empty when it names none.
std::string CountryNamed(std::string_view answerBody);

// How the service's log tells the age of a data file of the ip2region format, which has no date of
// its own: " data_built=TIME data_built_from=file-time", TIME the file's modification time.
std::string FileTimeFields(const std::filesystem::path &file);
