// Temporary flash folders for the save tests.
#include "tests/support/NandFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sdk/hostcontrol_nand.h"

namespace fixture {

NandFolder::NandFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nandXXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        abort();
    }
    m_path = pattern;
    host::ResetNAND();
    host::SetNANDDir(m_path.c_str());
}

NandFolder::~NandFolder() {
    host::ResetNAND();
    host::SetNANDDir(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<uint8_t> NandFolder::Read(const char* nandPath) const {
    std::ifstream in(host::NANDHostPath(nandPath), std::ios::binary);
    // A missing file and an empty one give the same result; Exists tells them apart.
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool NandFolder::Exists(const char* nandPath) const {
    // The local may share the namespace's name, because lookup before :: ignores variables. An
    // empty host path counts as a missing file.
    std::string host = host::NANDHostPath(nandPath);
    return !host.empty() && std::filesystem::exists(host);
}

void NandFolder::Write(const char* nandPath, const std::vector<uint8_t>& bytes) const {
    std::filesystem::path p = host::NANDHostPath(nandPath);
    std::filesystem::create_directories(p.parent_path());
    // Rewritten in place and cut to size: emptying a file first makes the host
    // file system flush it on close, which makes tests that rewrite often slow.
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    size_t done = 0;
    // pwrite may take fewer bytes than offered: after 3,000 of 10,000, the next call offers 7,000
    // at offset 3,000.
    while (ok && done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // Cuts off what is left of a longer earlier file. For empty `bytes` the loop does not run, and
    // this alone empties the file.
    ok = ok && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
    if (fd >= 0) close(fd);
    if (!ok) {
        perror(p.c_str());
        abort();
    }
}

}  // namespace fixture
