// A flash folder in a fresh temporary directory, made the stand-in's flash memory
// while the object lives and removed with its contents afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

class NandFolder {
public:
    // Also resets the stand-in's injections and room.
    NandFolder();
    ~NandFolder();
    NandFolder(const NandFolder&) = delete;
    NandFolder& operator=(const NandFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // The bytes of a flash file, read from the host; empty when it is missing.
    std::vector<uint8_t> Read(const char* nandPath) const;
    bool Exists(const char* nandPath) const;
    // Writes a flash file straight from the host, making its directories.
    void Write(const char* nandPath, const std::vector<uint8_t>& bytes) const;

private:
    std::string m_path;
};

}  // namespace fixture
