// The least that a program of Qt Core can do: load the library and print one line. A one-shot
// lookup from a terminal cannot start faster, since its command line is read by Qt Core.
#include <QtGlobal>

#include <cstdio>

int main() { return std::puts(qVersion()) < 0 ? 1 : 0; }
