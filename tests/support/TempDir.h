#pragma once
// A fresh folder of a test's own under the system's temporary folder
// ($TMPDIR), removed with everything in it when the object goes, so that a
// test run leaves nothing behind.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace cb::test {

class TempDir {
public:
    // `prefix` names the folder (prefix-XXXXXX), so a leftover shows whose it is.
    explicit TempDir(const std::string& prefix = "citybrawl-test") {
        namespace fs = std::filesystem;
        std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder from " + tmpl);
        path_ = tmpl;
    }
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ec;
        // Folders a test made read-only are made writable again first.
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

}  // namespace cb::test
