#pragma once
// Internal to the navigation module: a baked mesh kept in a file, so a scene
// whose geometry has not changed since it was baked loads its mesh instead of
// baking it again.
//
// The file is named after a key: a hash of the boxes (in the order the bake
// reads them), the bake settings that shape the mesh, and the bake's own
// revision. Changing any of them gives another key, so a file that is not
// for this geometry is simply not found.
//
// Format (little-endian), version kNavFileVersion:
//   "CBNAVMSH"  u32 version  u64 key
//   i32 boxes  f32 boundsMin[3]  f32 boundsMax[3]          the bake's stats
//   f32 orig[3]  f32 tileWidth  f32 tileHeight  i32 maxTiles  i32 maxPolys
//   u32 tiles, then per tile: i32 polygons  u32 bytes  <Detour tile data>
//   u64 checksum (FNV-1a of every byte before it)
// Reading checks all of it (sizes, checksum, each tile's own header) before
// anything reaches Detour.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/nav/NavMeshBake.h"

namespace cb {

inline constexpr std::uint32_t kNavFileVersion = 1;

// The key of a bake of these boxes with these settings (threads aside).
std::uint64_t navBakeKey(const std::vector<StaticBox>& boxes, const NavBakeSettings& settings);
// "<16 hex digits>.navmesh"
std::string navBakeFileName(std::uint64_t key);

// The file's bytes for a finished bake (which must have a mesh).
std::vector<unsigned char> encodeNavMesh(const NavBakeResult& bake, std::uint64_t key);

enum class NavFileState { Loaded, Missing, Damaged };
struct NavFileRead {
    NavFileState state = NavFileState::Missing;
    std::string why;  // for Damaged: what is wrong with it
};
// Reads a file written by encodeNavMesh for `key` into `out` (mesh and
// stats). Anything but Loaded leaves `out` without a mesh.
NavFileRead readNavMeshFile(const std::string& path, std::uint64_t key, NavBakeResult& out);
NavFileRead decodeNavMesh(const std::vector<unsigned char>& bytes, std::uint64_t key, NavBakeResult& out);

// Writes the bytes to `path` through a temporary file, so a reader never sees
// half a file. False with a message naming the file.
bool writeFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);

}  // namespace cb
