/*
 * Turns a finished bake into one block of bytes and back, and moves such blocks to and from disk.
 * The boxes and settings are hashed into a key that names the file and is also stored inside it,
 * so the reader can refuse a file that was renamed or mixed up. Decoding checks the magic,
 * version, checksum, key, counts and then each tile, and hands its new mesh to the caller only
 * after the last check. Writing and reading share no table of fields, so the order of writes in
 * one must match the order of reads in the other.
 */
#include "engine/nav/NavMeshCache.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

namespace cb {

// Numbers are written, read and hashed as their raw memory, with no byte swapping, so the host's
// byte order becomes the file's.
static_assert(std::endian::native == std::endian::little, "baked navigation files are little-endian");

namespace {

constexpr char kMagic[8] = {'C', 'B', 'N', 'A', 'V', 'M', 'S', 'H'};
// The largest file worth reading: far above any level's mesh, far below
// anything that would hurt to hold.
constexpr std::size_t kMaxFileBytes = 64u << 20;

// The state carries over between calls, so hashing in pieces gives the same result as hashing the
// pieces joined together. It serves both the key and the file's checksum.
struct Fnv {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001b3ull;
        }
    }
    // Hashes the object's memory as it lies, so T must have no padding: padding bytes could differ
    // between equal values. Callers cast integers to a fixed width first for a stable byte count.
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
};

class Writer {
public:
    std::vector<unsigned char> out;
    template <class T>
    void value(const T& v) {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        out.insert(out.end(), p, p + sizeof v);
    }
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + n);
    }
};

// A cursor over bytes it does not own, which must outlive it. A read that asks for more than is
// left fails without moving the cursor.
class Reader {
public:
    Reader(const unsigned char* p, std::size_t n) : p_(p), left_(n) {}
    template <class T>
    bool value(T& v) {
        return bytes(&v, sizeof v);
    }
    bool bytes(void* into, std::size_t n) {
        if (n > left_) return false;
        std::memcpy(into, p_, n);
        p_ += n;
        left_ -= n;
        return true;
    }
    std::size_t left() const { return left_; }

private:
    const unsigned char* p_;
    std::size_t left_;
};

NavFileRead damaged(std::string why) { return {NavFileState::Damaged, std::move(why)}; }

// The tile's own header against its size and the counts that Detour indexes
// by, so a tile that got through the checksum still cannot send Detour out of
// its data.
bool tileIsSound(const unsigned char* data, std::size_t size, std::string& why) {
    // The comma operator stores the reason and then returns false. This size test must come first,
    // since the copy below reads a whole header.
    if (size < sizeof(dtMeshHeader)) return why = "a tile is shorter than its header", false;
    dtMeshHeader h;
    std::memcpy(&h, data, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC) return why = "a tile is not navigation data", false;
    if (h.version != DT_NAVMESH_VERSION) return why = "a tile is of another navigation data version", false;
    const int counts[] = {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                          h.detailTriCount, h.bvNodeCount, h.offMeshConCount};
    // The upper limit also keeps the int products below from overflowing: 3 floats for each of
    // 1,048,576 corners is 12,582,912 bytes.
    for (int c : counts)
        if (c < 0 || c > (1 << 20)) return why = "a tile has an impossible count", false;
    // With no off-mesh connections, the size sum below needs no term for them.
    if (h.offMeshConCount != 0 || h.detailMeshCount != h.polyCount)
        return why = "a tile has parts this game's bake never makes", false;
    // The sections in the order they lie in a tile, each rounded up to 4 bytes. The offsets worked
    // out further down rely on this same order and rounding, and the exact match with the size
    // keeps those reads inside the data.
    const std::size_t expected = static_cast<std::size_t>(dtAlign4(sizeof(dtMeshHeader))) +
                                 dtAlign4(static_cast<int>(sizeof(float)) * 3 * h.vertCount) +
                                 dtAlign4(static_cast<int>(sizeof(dtPoly)) * h.polyCount) +
                                 dtAlign4(static_cast<int>(sizeof(dtLink)) * h.maxLinkCount) +
                                 dtAlign4(static_cast<int>(sizeof(dtPolyDetail)) * h.detailMeshCount) +
                                 dtAlign4(static_cast<int>(sizeof(float)) * 3 * h.detailVertCount) +
                                 dtAlign4(4 * h.detailTriCount) +
                                 dtAlign4(static_cast<int>(sizeof(dtBVNode)) * h.bvNodeCount);
    if (expected != size) return why = "a tile's size does not match its header", false;

    // Start of the polygons, past the header and the corners; 10 corners take 120 bytes.
    std::size_t at = static_cast<std::size_t>(dtAlign4(sizeof(dtMeshHeader))) +
                     static_cast<std::size_t>(dtAlign4(static_cast<int>(sizeof(float)) * 3 * h.vertCount));
    for (int i = 0; i < h.polyCount; ++i) {
        dtPoly poly;
        std::memcpy(&poly, data + at + static_cast<std::size_t>(i) * sizeof(dtPoly), sizeof poly);
        if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
            return why = "a polygon has an impossible corner count", false;
        // Only the first vertCount slots are tested; the rest of the fixed array is unused by the
        // polygon.
        for (int v = 0; v < poly.vertCount; ++v)
            if (poly.verts[v] >= h.vertCount) return why = "a polygon names a corner the tile does not have", false;
    }
    // Past the polygons and the links, to the detail meshes.
    at += static_cast<std::size_t>(dtAlign4(static_cast<int>(sizeof(dtPoly)) * h.polyCount)) +
          static_cast<std::size_t>(dtAlign4(static_cast<int>(sizeof(dtLink)) * h.maxLinkCount));
    for (int i = 0; i < h.detailMeshCount; ++i) {
        dtPolyDetail d;
        std::memcpy(&d, data + at + static_cast<std::size_t>(i) * sizeof(dtPolyDetail), sizeof d);
        // Added in 64 bits because the bases are unsigned 32-bit: a base of 4294967295 plus a
        // count of 2 would otherwise wrap to 1 and pass.
        if (static_cast<long long>(d.vertBase) + d.vertCount > h.detailVertCount ||
            static_cast<long long>(d.triBase) + d.triCount > h.detailTriCount)
            return why = "a detail mesh runs past the tile's data", false;
    }
    at += static_cast<std::size_t>(dtAlign4(static_cast<int>(sizeof(dtPolyDetail)) * h.detailMeshCount)) +
          static_cast<std::size_t>(dtAlign4(static_cast<int>(sizeof(float)) * 3 * h.detailVertCount)) +
          static_cast<std::size_t>(dtAlign4(4 * h.detailTriCount));
    for (int i = 0; i < h.bvNodeCount; ++i) {
        dtBVNode n;
        std::memcpy(&n, data + at + static_cast<std::size_t>(i) * sizeof(dtBVNode), sizeof n);
        // A node's i is a polygon index when it is zero or more; when negative, it is how far to
        // skip ahead if the node is missed. Node 3 with i = -4 leads to 7, which is allowed with 7
        // nodes, as landing just past the last one ends the walk.
        if (n.i >= h.polyCount || (n.i < 0 && i - n.i > h.bvNodeCount))
            return why = "a bounding-volume node points outside the tile", false;
    }
    return true;
}

}  // namespace

// Box order counts: the same boxes in another order give another key. A new setting that shapes
// the mesh must be hashed here too, or files baked with its old value would still match.
std::uint64_t navBakeKey(const std::vector<StaticBox>& boxes, const NavBakeSettings& s) {
    Fnv f;
    f.value(kNavFileVersion);
    f.value(kNavBakeRevision);
    f.value(static_cast<std::int32_t>(DT_NAVMESH_VERSION));
    f.value(s.cellSize);
    f.value(s.cellHeight);
    f.value(s.agentRadius);
    f.value(s.agentHeight);
    f.value(s.agentClimb);
    f.value(s.maxSlopeDegrees);
    f.value(static_cast<std::int32_t>(s.tileCells));
    f.value(static_cast<std::uint64_t>(boxes.size()));
    for (const StaticBox& b : boxes) {
        // Copied field by field so that padding inside StaticBox stays out of the hash. Each box
        // adds 41 bytes: ten floats and one flag.
        const float v[] = {b.center.x,     b.center.y,     b.center.z,     b.halfExtents.x, b.halfExtents.y,
                           b.halfExtents.z, b.rotation.x,   b.rotation.y,   b.rotation.z,   b.rotation.w};
        f.bytes(v, sizeof v);
        f.value(static_cast<unsigned char>(b.walkableTop ? 1 : 0));
    }
    return f.h;
}

// Zero-padded, so key 255 gives "00000000000000ff.navmesh"; that is 24 characters and a
// terminator, within the 32 of the buffer.
std::string navBakeFileName(std::uint64_t key) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.navmesh", static_cast<unsigned long long>(key));
    return name;
}

std::vector<unsigned char> encodeNavMesh(const NavBakeResult& bake, std::uint64_t key) {
    Writer w;
    w.bytes(kMagic, sizeof kMagic);
    w.value(kNavFileVersion);
    w.value(key);
    const NavBakeStats& s = bake.stats;
    // The tile and polygon totals are not stored; decodeNavMesh counts them again as it adds the
    // tiles.
    w.value(static_cast<std::int32_t>(s.boxes));
    for (float v : {s.boundsMin.x, s.boundsMin.y, s.boundsMin.z, s.boundsMax.x, s.boundsMax.y, s.boundsMax.z})
        w.value(v);
    const dtNavMesh& mesh = *bake.mesh;
    const dtNavMeshParams* p = mesh.getParams();
    for (float v : {p->orig[0], p->orig[1], p->orig[2], p->tileWidth, p->tileHeight}) w.value(v);
    w.value(static_cast<std::int32_t>(p->maxTiles));
    w.value(static_cast<std::int32_t>(p->maxPolys));
    // Tiles in the order they were added, which is their index order: added
    // again in that order they get the same indices, so the same polygon
    // references.
    std::vector<const dtMeshTile*> tiles;
    // getMaxTiles counts slots, not tiles, so empty slots are left out before the count is
    // written.
    for (int i = 0; i < mesh.getMaxTiles(); ++i)
        if (const dtMeshTile* t = mesh.getTile(i); t && t->header && t->data) tiles.push_back(t);
    w.value(static_cast<std::uint32_t>(tiles.size()));
    for (const dtMeshTile* t : tiles) {
        // Repeats a number from the tile's own header, for the reader to compare the two.
        w.value(static_cast<std::int32_t>(t->header->polyCount));
        w.value(static_cast<std::uint32_t>(t->dataSize));
        w.bytes(t->data, static_cast<std::size_t>(t->dataSize));
    }
    // Must come last, since it covers everything written so far, the magic included.
    Fnv f;
    f.bytes(w.out.data(), w.out.size());
    w.value(f.h);
    // The vector is a member of a local, not a local itself, so without the move it would be
    // copied.
    return std::move(w.out);
}

NavFileRead decodeNavMesh(const std::vector<unsigned char>& bytes, std::uint64_t key, NavBakeResult& out) {
    out.mesh.reset();
    out.stats = {};
    // At least 28 bytes: magic, version, key and checksum. That is why the reads of version and
    // key below go unchecked.
    if (bytes.size() < sizeof kMagic + 4 + 8 + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return damaged("not a baked navigation mesh");
    Reader r(bytes.data() + sizeof kMagic, bytes.size() - sizeof kMagic);
    std::uint32_t version = 0;
    std::uint64_t fileKey = 0;
    r.value(version);
    // Tested before the checksum, so a file of another format version is reported as that and not
    // as damage.
    if (version != kNavFileVersion)
        return damaged("format version " + std::to_string(version) + ", expected " + std::to_string(kNavFileVersion));
    std::uint64_t sum = 0;
    std::memcpy(&sum, bytes.data() + bytes.size() - sizeof sum, sizeof sum);
    Fnv f;
    f.bytes(bytes.data(), bytes.size() - sizeof sum);
    if (f.h != sum) return damaged("its checksum does not match (the file is damaged)");
    r.value(fileKey);
    // Tested after the checksum, so a mismatch here means another bake's file rather than altered
    // key bytes.
    if (fileKey != key) return damaged("it was baked for other geometry or settings");

    NavBakeStats stats;
    std::int32_t boxes = 0, maxTiles = 0, maxPolys = 0;
    float b[6], q[5];
    std::uint32_t tileCount = 0;
    if (!r.value(boxes) || !r.bytes(b, sizeof b) || !r.bytes(q, sizeof q) || !r.value(maxTiles) ||
        !r.value(maxPolys) || !r.value(tileCount))
        return damaged("it ends inside its header");
    // The tile limit of 16384 is checked before init, which allocates its tile table by that
    // number.
    if (maxTiles <= 0 || maxPolys <= 0 || tileCount == 0 || tileCount > static_cast<std::uint32_t>(maxTiles) ||
        maxTiles > (1 << 14))
        return damaged("its tile counts are impossible");
    stats.boxes = boxes;
    stats.boundsMin = {b[0], b[1], b[2]};
    stats.boundsMax = {b[3], b[4], b[5]};

    // Held locally, so every early return below frees the mesh together with the tiles it has
    // taken over.
    NavMeshPtr mesh(dtAllocNavMesh());
    dtNavMeshParams params{};
    params.orig[0] = q[0];
    params.orig[1] = q[1];
    params.orig[2] = q[2];
    params.tileWidth = q[3];
    params.tileHeight = q[4];
    params.maxTiles = maxTiles;
    params.maxPolys = maxPolys;
    if (!mesh || dtStatusFailed(mesh->init(&params))) return damaged("its mesh parameters are refused");
    for (std::uint32_t i = 0; i < tileCount; ++i) {
        std::int32_t polygons = 0;
        std::uint32_t size = 0;
        // The last 8 bytes are kept back for the checksum. Testing left() against them first stops
        // the subtraction from wrapping round to a huge number.
        if (!r.value(polygons) || !r.value(size) || r.left() < sizeof sum || size > r.left() - sizeof sum)
            return damaged("it ends inside tile " + std::to_string(i));
        // Must come from dtAlloc, because the mesh later releases it with Detour's own free.
        auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(size), DT_ALLOC_PERM));
        if (!data) return damaged("no memory for tile " + std::to_string(i));
        r.bytes(data, size);
        std::string why;
        // The header is read in place only once tileIsSound has passed. An empty reason therefore
        // means that just the polygon count differs.
        if (!tileIsSound(data, size, why) || static_cast<int>(reinterpret_cast<dtMeshHeader*>(data)->polyCount) != polygons) {
            dtFree(data);
            return damaged("tile " + std::to_string(i) + ": " + (why.empty() ? "its polygon count differs" : why));
        }
        // On success the flag makes the mesh the owner of the data; on failure it is still ours to
        // free.
        if (dtStatusFailed(mesh->addTile(data, static_cast<int>(size), DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            return damaged("tile " + std::to_string(i) + " is refused by the mesh");
        }
        stats.tiles += 1;
        stats.polygons += polygons;
    }
    // Exactly the checksum must remain.
    if (r.left() != sizeof sum) return damaged("there are bytes after its last tile");
    stats.hasMesh = true;
    out.mesh = std::move(mesh);
    out.stats = stats;
    return {NavFileState::Loaded, {}};
}

NavFileRead readNavMeshFile(const std::string& path, std::uint64_t key, NavBakeResult& out) {
    out.mesh.reset();
    std::error_code ec;
    // A directory, or a path whose status cannot be read, also counts as missing.
    if (!std::filesystem::is_regular_file(path, ec)) return {NavFileState::Missing, {}};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return damaged("it cannot be read: " + ec.message());
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxFileBytes) return damaged("it is far larger than any baked mesh");
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return damaged("it cannot be read");
    return decodeNavMesh(bytes, key, out);
}

bool writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error) {
    // Beside the target, so the rename stays within one directory.
    const std::string temp = path + ".part";
    {
        // The inner scope closes the file before it is renamed.
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(temp.c_str(), "wb"), &std::fclose);
        // The flush brings out errors of buffered writes, such as a full disk, while they can
        // still be reported.
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() || std::fflush(f.get()) != 0) {
            error = "cannot write \"" + temp + "\": " + std::strerror(errno);
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    // A failed rename removes the temporary file and leaves whatever was at the path before.
    if (ec) {
        error = "cannot write \"" + path + "\": " + ec.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace cb
