#pragma once
// Files are written under a temporary name beside their target and renamed into place, so no
// reader sees half a file. A kill or a full disk between the write and the rename leaves the
// temporary file behind; the station clears its own at start.
#include <filesystem>
#include <functional>
#include <string>

namespace keld {

// The machine's name as file names carry it: letters, digits and "_", at most 24 of them.
std::string host_tag();

// "<name>.new<pid>-<host>" beside `target`: the process and the machine that write it, so a
// station on a shared folder knows its own.
std::filesystem::path temp_beside(const std::filesystem::path& target);

// Writes `target` whole: `write` fills the temporary file named by temp_beside(target), which is
// synced and renamed into place, so a reader of `target` finds the old file or the new one, never
// part of one. A station that holds `target` open itself closes it first and opens it again
// afterwards. The temporary file is removed when `write` throws. Without `sync` the rename still
// keeps readers from a torn file; only a machine that loses power may come back without the new
// one, which suits a copy that is made again at every recount.
void write_whole(const std::filesystem::path& target,
                 const std::function<void(const std::filesystem::path& temp)>& write,
                 bool sync = true);

// Removes, in the plant folder and its folders two levels down, the temporary files whose
// writer no longer runs: this machine's whose process is gone, and those of the older forms
// ("<name>.new<pid>", "~<name>.<pid>") that name no host, once they are an hour old and their
// process number runs nothing here. Never throws; returns how many were removed.
int remove_stale_temps(const std::filesystem::path& plant);

}  // namespace keld
