/* The benchmark's floor: the file operations of a TinFill or UNTIN run in one
 * process, without looking at a byte, so that a program's ratio to it is the
 * cost of its own work and not of starting five shell tools.
 *
 *   floor bake TEXT WORK TEMPORARY FINAL BLOCK
 *     reads TEXT in BLOCK-byte reads, writes each block to WORK, copies WORK
 *     into TEMPORARY with copy_file_range, renames TEMPORARY to FINAL, erases WORK
 *     (TinFill: the text read, the bodies written to the work file, the work
 *     file copied behind the datafile's header, the rename, the work file erased)
 *   floor convert DATAFILE TEMPORARY FINAL BLOCK
 *     reads DATAFILE in BLOCK-byte reads, writes each block to TEMPORARY,
 *     fdatasync, renames TEMPORARY to FINAL, fsyncs the directory
 *     (UNTIN: the datafile read, the text written, synced, renamed into place)
 *
 * Exit status 0, or 1 with the failing call named on standard error.
 * Built by bench/run-bench with the system's C compiler. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int fail(const char* what, const char* name) {
  perror(name);
  fprintf(stderr, "floor: %s failed\n", what);
  return 1;
}

/* Reads `from` in `block`-byte reads and writes every block to `to`. */
static int copyThrough(int from, int to, char* buffer, size_t block) {
  for (;;) {
    ssize_t got = read(from, buffer, block);
    if (got < 0) return -1;
    if (got == 0) return 0;
    for (ssize_t put = 0; put < got;) {
      ssize_t moved = write(to, buffer + put, (size_t)(got - put));
      if (moved < 0) return -1;
      put += moved;
    }
  }
}

static int bake(const char* text, const char* work, const char* temporary, const char* final,
                char* buffer, size_t block) {
  int in = open(text, O_RDONLY);
  if (in < 0) return fail("open", text);
  int out = open(work, O_RDWR | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return fail("create", work);
  if (copyThrough(in, out, buffer, block) != 0) return fail("read or write", work);
  close(in);
  struct stat info;
  if (fstat(out, &info) != 0) return fail("fstat", work);
  int datafile = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (datafile < 0) return fail("create", temporary);
  loff_t at = 0;
  for (off_t left = info.st_size; left > 0;) {
    ssize_t moved = copy_file_range(out, &at, datafile, NULL, (size_t)left, 0);
    if (moved <= 0) return fail("copy_file_range", temporary);
    left -= moved;
  }
  if (close(datafile) != 0) return fail("close", temporary);
  if (rename(temporary, final) != 0) return fail("rename", final);
  close(out);
  if (unlink(work) != 0) return fail("unlink", work);
  return 0;
}

static int convert(const char* datafile, const char* temporary, const char* final, char* buffer,
                   size_t block) {
  int in = open(datafile, O_RDONLY);
  if (in < 0) return fail("open", datafile);
  int out = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) return fail("create", temporary);
  if (copyThrough(in, out, buffer, block) != 0) return fail("read or write", temporary);
  close(in);
  if (fdatasync(out) != 0) return fail("fdatasync", temporary);
  if (close(out) != 0) return fail("close", temporary);
  if (rename(temporary, final) != 0) return fail("rename", final);
  int directory = open(".", O_RDONLY | O_DIRECTORY);
  if (directory < 0 || fsync(directory) != 0) return fail("fsync", ".");
  close(directory);
  return 0;
}

int main(int argc, char** argv) {
  int baking = argc == 7 && strcmp(argv[1], "bake") == 0;
  int converting = argc == 6 && strcmp(argv[1], "convert") == 0;
  if (!baking && !converting) {
    fprintf(stderr,
            "usage: floor bake TEXT WORK TEMPORARY FINAL BLOCK\n"
            "       floor convert DATAFILE TEMPORARY FINAL BLOCK\n");
    return 2;
  }
  size_t block = (size_t)strtoul(argv[argc - 1], NULL, 10);
  char* buffer = block > 0 ? malloc(block) : NULL;
  if (!buffer) return fail("malloc", argv[argc - 1]);
  return baking ? bake(argv[2], argv[3], argv[4], argv[5], buffer, block)
                : convert(argv[2], argv[3], argv[4], buffer, block);
}
