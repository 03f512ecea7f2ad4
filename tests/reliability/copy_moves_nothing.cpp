// Preloaded into a program: copy_file_range(2) moves nothing and reports no
// error, as some FUSE and virtual file systems answer.
#include <sys/types.h>

#include <cstddef>

extern "C" ssize_t copy_file_range(int, off_t*, int, off_t*, std::size_t, unsigned) { return 0; }
