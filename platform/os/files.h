// The real file system as the engine reads and writes it on Linux.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "os/os.h"

namespace vod::os::linux_files {

// True for an existing regular file (a directory, a pipe or a device is not a media file).
bool IsRegularFile(const std::string& path);
// Opens a regular file for reading; nullptr for anything else or when it cannot be opened.
std::unique_ptr<FileReader> OpenForReading(const std::string& path);

// What the engine writes (captures, the registry file) goes to a regular file only: a named pipe would
// stall the writer until a reader comes and raise SIGPIPE when it goes, and a device or a directory is
// nobody's capture. Empty when `path` is a regular file or names nothing yet, else what it names
// ("a named pipe", "a device", "a directory", "a socket").
std::string WhyNotWritable(const std::string& path);

// A regular file created or emptied for writing, opened without waiting; -1 with `why` said otherwise.
int CreateForWriting(const std::string& path, std::string* why);

// Writes `bytes` at `offset`, all of them or up to the first failure; what was written goes to
// `written`, the failure to `why`. No signal a write can raise (SIGXFSZ past the file size limit,
// SIGPIPE) reaches the process: the caller sees the error instead.
bool WriteAt(int fd, off_t offset, const void* bytes, std::size_t count, std::size_t* written, std::string* why);

}  // namespace vod::os::linux_files
