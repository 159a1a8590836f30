// Writes the demo disc folder from its source text:
//   make_demo_disc <source.txt> <disc folder>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/lib/DemoDisc.h"

// Reads the whole source text, parses it and only then creates and fills the folder, so a source
// that fails to parse leaves no folder behind; returns 2 for wrong usage, 1 for a failure and 0 on
// success.
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <source.txt> <disc folder>\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();

    demo::DemoSource source;
    std::string error;
    if (!demo::ParseDemoSource(text.str(), &source, &error)) {
        fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // An existing path is accepted, so the tool can run again; parent folders must already exist.
    if (mkdir(argv[2], 0755) != 0 && errno != EEXIST) {
        fprintf(stderr, "%s: cannot make %s: %s\n", argv[0], argv[2], strerror(errno));
        return 1;
    }
    if (!demo::WriteDemoDisc(source, argv[2], &error)) {
        fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}
