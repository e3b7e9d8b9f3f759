// The settings store: the bytes become the store file in a private folder,
// which is then opened, read, written once and closed. A file that is not a
// store must be moved aside with a warning, never crash. Seed: a small store
// written by fuzz_store_seed.
#include <cstddef>
#include <cstdint>

#include "FuzzFolder.h"
#include "engine/store/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& folder = cb::fuzz::Folder::instance();
    folder.clear();
    folder.write(cb::kSettingsFileName, reinterpret_cast<const char*>(data), size);
    {
        cb::OpenedStore opened = cb::SettingsStore::open(cb::settingsFilePath(folder.path()));
        for (const cb::StoreEntry& e : opened.store.keys()) (void)cb::valueJson(e.value);
        (void)opened.store.getInt("Coins", 0);
        opened.store.setInt("Coins", opened.store.getInt("Coins", 0) + 1);
    }
    return 0;
}
