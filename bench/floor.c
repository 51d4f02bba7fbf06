/* The floor for the whole-process benchmark: the least a converter of one small file can do.
   Reads infile with buffered stdio and writes its bytes over outfile in place, cutting it to
   their size (as vosk keeps an existing output: the same file, its blocks used again), then
   prints one line. Usage: floor infile outfile */
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) return 1;
  FILE* out = fopen(argv[2], "r+b");
  if (out == NULL) out = fopen(argv[2], "wb");
  if (out == NULL) return 1;
  char block[4096];
  size_t n;
  long size = 0;
  while ((n = fread(block, 1, sizeof block, in)) > 0) {
    if (fwrite(block, 1, n, out) != n) return 255;
    size += (long)n;
  }
  fclose(in);
  if (fflush(out) != 0 || ftruncate(fileno(out), size) != 0) return 255;
  if (fclose(out) != 0) return 255;
  puts("done");
  return 0;
}
