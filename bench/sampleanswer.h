#pragma once

#include <cstddef>
#include <string>

// The geolocation service's answer about 115.239.211.112, as the service sends it.
std::u16string TypicalLocationAnswer();

// The typical answer grown to about length characters: its six shown values grow long and full of
// what the answer text has work on (key words, quotes, colons, non-ASCII text), and "data" gets
// many more members after the thirteen that count.
std::u16string LargeLocationAnswer(std::size_t length);

// Answers of about length characters that a hostile service might send, each shaped to make a
// reader build many values.
// "data" as an array of small numbers.
std::u16string SmallNumbersAnswer(std::size_t length);
// "data" as an array of small nested objects.
std::u16string SmallObjectsAnswer(std::size_t length);
// The typical answer, then a member with an array of long strings.
std::u16string LongStringsAnswer(std::size_t length);

// The text in UTF-8, as it goes over the wire.
std::string Utf8(std::u16string_view text);
