/*
 * Gives a test its own folder, file contents and prompts without touching those of others.
 * ScratchDir and RecordingPrompts work through their lifetimes: the constructor sets up and the
 * destructor undoes it, so a test holds them as locals for as long as it needs them. Bytes appends
 * in call order and returns itself, so calls chain into one expression whose s is the result.
 */
#pragma once
// Helpers of the document tests: a scratch folder, whole-file reads, a
// scripted message box and little-endian byte building.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Prompts.h"

namespace testutil {

namespace fs = std::filesystem;

// The process id and test name keep parallel test processes apart. Two in one test share a path,
// and the second empties it. It needs a running test, as current_test_info() is null outside one.
class ScratchDir {
  public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path = fs::temp_directory_path() / ("lvm5-doc-" + std::to_string(getpid()) + "-" +
                                            info->test_suite_name() + "-" + info->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~ScratchDir() { fs::remove_all(path); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path))
            names.push_back(e.path().filename().string());
        // Directory iteration has no set order; sorting lets tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path path;
};

inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void Put(const fs::path& p, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // Put returns.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Little-endian bytes, built by hand.
struct Bytes {
    std::string s;
    Bytes& I32(std::int32_t v) {
        // Shifted as unsigned, so negative values give their two's complement bytes: -2 becomes FE
        // FF FF FF.
        const auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((u >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& F32(float v) { return I32(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(v))); }
    Bytes& Raw(const std::string& raw) {
        s += raw;
        return *this;
    }
};

// Records every message box and answers OK.
class RecordingPrompts : public IUserPrompts {
  public:
    RecordingPrompts() : m_previous(SetUserPrompts(this)) {}
    // Puts back what the constructor replaced, so nested instances must end in reverse order.
    ~RecordingPrompts() override { SetUserPrompts(m_previous); }
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override {
        boxes.push_back({text, caption, type});
        return IDOK;
    }
    struct Box {
        std::string text, caption;
        unsigned type;
    };
    std::vector<Box> boxes;

  private:
    IUserPrompts* m_previous;
};

}  // namespace testutil
