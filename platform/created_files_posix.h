// Files this process created: the read-only rule does not hold them back,
// whatever permissions the umask gave them. A file is known by its device,
// inode and, where the file system keeps it, its birth time, so that an inode
// number used again later is not taken for the file this process created.
// Used by the POSIX file services only.
#pragma once

namespace tin {

void noteCreatedFile(int descriptor);
bool isCreatedFile(int descriptor);
void forgetCreatedFile(int descriptor);

}  // namespace tin
