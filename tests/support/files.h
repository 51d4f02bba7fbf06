// The project's folders and the corpus folder beside it, and files read whole.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

/// The project's source folder, and its examples/ folder.
std::filesystem::path source_dir();
std::filesystem::path examples_dir();

/// The folder of .bas listings named by the CMake cache variable VOSK_CORPUS_DIR; it may be
/// missing, and a check that needs it says so and skips.
std::filesystem::path corpus_dir();
bool have_corpus();
/// The corpus folder's .bas files in name order; none when the folder is missing.
std::vector<std::filesystem::path> corpus_listings();

/// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
