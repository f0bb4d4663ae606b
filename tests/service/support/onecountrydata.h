#pragma once

#include <string>
#include <string_view>

// A data file that places every address in one country, so that an answer tells which file gave it.
std::string OneCountryFile(std::string_view country);

// The country a location answer's body names; empty when it names none.
std::string CountryNamed(std::string_view answerBody);
