#pragma once
// Every file the programs write is made under a temporary name beside its
// target and put in place only when complete, so a failed or cancelled write
// leaves whatever stood at the target as it was.
#include <string>

namespace util {

// The temporary name a file for `target` is built under.
std::string partName(const std::string& target);

// Puts the complete file `part` in place of `target` and removes `part`.
// A missing name or a regular file is replaced by renaming. Anything else
// (a symbolic link, a FIFO, a device) receives the bytes written into it, so
// the link keeps pointing where it did and a pipe or device stays one.
// Throws std::system_error (the errno of the failure; what() reads
// "cannot write <target>: <reason>"); `part` is removed then too.
void installFile(const std::string& part, const std::string& target);

// Removes `path` if it exists; errors are ignored (a leftover at worst).
void removeFile(const std::string& path);

}  // namespace util
