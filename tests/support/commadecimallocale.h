#pragma once

#include <clocale>
#include <cstring>
#include <string>

// Switches the C library to German for as long as it lives, as a desktop session of a German user
// does (QApplication takes the session's locale with setlocale): 1.5 is written 1,5 there.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        if (const char *current = std::setlocale(LC_ALL, nullptr))
            m_previous = current;
        m_active =
            std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    }

    ~CommaDecimalLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }

    CommaDecimalLocale(const CommaDecimalLocale &) = delete;
    CommaDecimalLocale &operator=(const CommaDecimalLocale &) = delete;

    // False where the locale is not installed; scripts/install-deps.sh generates it.
    bool Active() const { return m_active; }

private:
    std::string m_previous = "C";
    bool m_active = false;
};
