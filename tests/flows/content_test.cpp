// The shipped content: every scene and template loads with every field and
// reference checked, and the generator's output is what is committed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/data/SceneFiles.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

TEST(Content, EverySceneAndTemplateLoads) {
    cb::JsonSceneSource src(CITYBRAWL_SOURCE_DIR "/content");
    auto errors = src.checkAll();
    for (auto& e : errors) ADD_FAILURE() << e.text();
}

TEST(Content, GeneratedFilesMatchTheGenerator) {
    if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    cb::test::TempDir outTmp("cb-gen");
    const fs::path& out = outTmp.path();
    std::string cmd = "CITYBRAWL_CONTENT_OUT='" + out.string() + "' python3 " CITYBRAWL_SOURCE_DIR "/tools/gen_content.py";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    int compared = 0;
    for (auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), out);
        EXPECT_EQ(read(e.path()), read(fs::path(CITYBRAWL_SOURCE_DIR "/content") / rel))
            << "content/" << rel.string() << " is not what tools/gen_content.py writes: run it and commit";
        ++compared;
    }
    EXPECT_GT(compared, 0);
}
