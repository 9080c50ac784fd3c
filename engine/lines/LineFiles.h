// The files a telephone line reads and writes under the data root: prompts,
// answer and greeting files (always opened for reading only, so a
// write-protected prompt still plays) and recording files (always created
// anew, never over another file).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Folders of the data root the line reads from, as the programs write them.
constexpr const char* kOpovWaveFolder = "opovwave";
constexpr const char* kExtWaveFolder = "EXT_DBF\\wave";

// The Linux path of `name` inside `folder` of the data root; false when the name
// is empty or would lead outside the folder.
bool ResolveDataFile(const char* folder, const std::string& name, std::string& out);

// The file of the named recording `name` (".puk" added) in the data root's "ZVUK".
std::string NamedRecordingPath(const std::string& name);

// Whether a file opens for reading.
bool FileOpensForReading(const std::string& path);

// Reads at most `max` bytes of a file into `buffer`; the bytes read, or -1
// when the file does not open.
int ReadFileBytes(const std::string& path, uint8_t* buffer, int max);

// The greeting file `name` of "OPOVWAVE", a recording file: the high bytes of
// the samples of its whole groups (the 8-bit play samples), at most those of
// 1,940,000 bytes after its header; an unreadable file gives none.
void ReadGreetingFile(const std::string& name, std::vector<uint8_t>& out);

// Creates a recording file exclusively. When `path` is taken, "_1" to "_99"
// before the extension are tried, and `path` (and `relPath`, when not empty)
// get the name that was created. Returns the open descriptor, or -1.
int CreateRecordingFile(std::string& path, std::string& relPath);

// Creates (or empties) the file a replacing recording is written to first.
int CreateReplacingFile(const std::string& path);

// Writes all `n` bytes at the descriptor's position (or at `offset` when it is
// not negative); false on a short or failed write.
bool WriteAll(int fd, const void* data, size_t n, int64_t offset = -1);
