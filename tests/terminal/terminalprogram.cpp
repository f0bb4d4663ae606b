/*
 * Builds the command line for a program run, hands it to RunToEnd with a file as standard input,
 * and splits text such as the captured output into lines.
 */
#include "terminalprogram.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

// Each UTF-16 unit becomes one char, so the text must be ASCII.
std::string Utf8(const std::u16string &text) { return {text.begin(), text.end()}; }

InputFile::InputFile(const std::string &content) : m_path(testing::TempDir() + "quellory-input-XXXXXX")
{
    // mkstemp replaces the X's inside m_path itself, so Path() and the destructor use the name
    // really created.
    const int descriptor = mkstemp(m_path.data());
    EXPECT_GE(descriptor, 0);
    close(descriptor);
    // The unnamed stream closes at the end of this statement, so the content is in the file before
    // a program opens it.
    std::ofstream(m_path, std::ios::binary) << content;
}

InputFile::~InputFile() { std::remove(m_path.c_str()); }

std::vector<std::string> ProgramWords(const std::string &base, const std::vector<std::string> &options)
{
    // env reads its -u pairs only before the program's path, so the caller's options must come
    // after it.
    std::vector<std::string> words{"/usr/bin/env",     "-u",
                                   "DISPLAY",          "-u",
                                   "WAYLAND_DISPLAY",  "-u",
                                   "QT_QPA_PLATFORM",  "-u",
                                   "QUELLORY_SERVICE", QUELLORY_PROGRAM,
                                   "--service",        base};
    words.insert(words.end(), options.begin(), options.end());
    return words;
}

FinishedRun RunProgram(const std::string &base, const std::vector<std::string> &options, const std::string &input)
{
    return RunToEnd(ProgramWords(base, options), std::chrono::minutes(1), input);
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A last line without a break still counts, and a final break adds no empty line: "a\n\nb\n"
    // gives "a", "", "b".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
