// A disc folder in a fresh temporary directory, made the stand-in's disc while
// the object lives and removed with its contents afterwards.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

class DiscFolder {
public:
    DiscFolder();
    ~DiscFolder();
    DiscFolder(const DiscFolder&) = delete;
    DiscFolder& operator=(const DiscFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Writes a file below the folder ('/' separated), making its directories.
    void Write(const std::string& name, const void* data, size_t size) const;
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        Write(name, bytes.data(), bytes.size());
    }
    void MakeDir(const std::string& name) const;

private:
    std::string m_path;
};

// Test data of a recognisable kind, the same for the same seed.
std::vector<uint8_t> TextBytes(size_t size, uint32_t seed = 1);    // words and lines
std::vector<uint8_t> BinaryBytes(size_t size, uint32_t seed = 1);  // records of mixed fields
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 1);  // no redundancy

}  // namespace fixture
