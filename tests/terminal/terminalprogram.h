#pragma once

// The real program run from a terminal by the tests: no display, no service from the environment.
#include "spawnedprogram.h"

#include <string>
#include <vector>

std::string Utf8(const std::u16string &text);

// A file for the program's standard input, removed with this.
class InputFile
{
public:
    explicit InputFile(const std::string &content);
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
};

// The words that run the program with these options after --service base, with no display and no
// service from the environment.
std::vector<std::string> ProgramWords(const std::string &base, const std::vector<std::string> &options);

// Runs those words, standard input read from input; gives up after a minute.
FinishedRun RunProgram(const std::string &base, const std::vector<std::string> &options,
                       const std::string &input = "/dev/null");

std::vector<std::string> Lines(const std::string &text);
