#pragma once
// A private temporary folder for one fuzzing process, removed when it ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace cb::fuzz {

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "cb-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void write(const std::filesystem::path& rel, const char* data, std::size_t size) const {
        std::filesystem::create_directories((path_ / rel).parent_path());
        std::ofstream(path_ / rel, std::ios::binary | std::ios::trunc).write(data, static_cast<std::streamsize>(size));
    }

    // Empties the folder, keeping the folder itself.
    void clear() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

    // One folder per process; libFuzzer never returns from its main, so the
    // folder goes when the process exits.
    static const Folder& instance() {
        static Folder folder;
        return folder;
    }

private:
    std::filesystem::path path_;
};

}  // namespace cb::fuzz
