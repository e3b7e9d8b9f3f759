// Input scripts for headless runs (JSON lines). Seeds: docs/examples and the
// scripts under docs/.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<cb::ScriptAction> actions;
    std::string error;
    cb::parseScript(std::string(reinterpret_cast<const char*>(data), size), "fuzz.jsonl", actions, error);
    return 0;
}
