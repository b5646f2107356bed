// How outputs reach their place: each is written to a fresh temporary file
// in the folder of its final name and renamed into place only when whole,
// so that a failed or interrupted conversion never leaves a partial file
// and an old file is replaced, never overwritten in place.
#ifndef ABIC_TOOL_OUTPUT_FILE_H
#define ABIC_TOOL_OUTPUT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

// Creates an empty temporary file beside `final_path` (or in the temporary
// folder when final_path is empty) with the permissions a new file gets.
// `on_temporary`, when given, hears the name before a stop signal (SIGINT,
// SIGTERM, SIGHUP) can end this process: they are held off from before the
// file exists until it has been told, so that whoever watches can always
// remove it.
bool create_temporary_beside(const std::string &final_path, std::string &temporary_path,
                             std::string &error,
                             void (*on_temporary)(const std::string &) = nullptr);

// Renames the temporary file to its final name. Without `replace` an
// existing file is never replaced, even one that appeared meanwhile.
// On failure the temporary file is removed.
bool move_into_place(const std::string &temporary_path, const std::string &final_path,
                     bool replace, std::string &error);

// Writes every byte to a file descriptor (standard output, say).
bool write_all(int fd, const std::vector<uint8_t> &bytes, std::string &error);

// Writes the bytes into a new temporary file and moves it into place.
// `on_temporary` hears the temporary name first, so that whoever watches
// can remove it should this process die before the rename.
bool write_output_file(const std::string &final_path, const std::vector<uint8_t> &bytes,
                       bool replace, void (*on_temporary)(const std::string &),
                       std::string &error);

// The message for an output that exists and may not be replaced.
std::string exists_message();

// The folder part of a path ("." when it has none) and the name part.
std::string folder_of(const std::string &path);
std::string name_of(const std::string &path);

#endif
