/* The floor for the whole-process benchmark: the least a converter of one small file can do.
   Reads infile with buffered stdio, writes a file of the same size to outfile, prints one line.
   Usage: floor infile outfile */
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) return 1;
  FILE* out = fopen(argv[2], "wb");
  if (out == NULL) return 1;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, in)) > 0) {
    if (fwrite(block, 1, n, out) != n) return 255;
  }
  fclose(in);
  if (fclose(out) != 0) return 255;
  puts("done");
  return 0;
}
