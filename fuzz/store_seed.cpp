// Writes a small settings store with a value of each kind to the file named
// on the command line: the seed for fuzz_settings_store.
#include <cstdio>

#include "engine/store/SettingsStore.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_store_seed FILE\n");
        return 2;
    }
    cb::OpenedStore opened = cb::SettingsStore::open(argv[1]);
    opened.store.setInt("Coins", 120);
    opened.store.setFloat("Volume", 0.75f);
    opened.store.setString("Hero", "Brawler");
    return opened.store.isPersistent() ? 0 : 1;
}
