// The whole content of an input, from a file or from standard input ("-").
#ifndef ABIC_TOOL_INPUT_FILE_H
#define ABIC_TOOL_INPUT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

// False with the cause in words ("No such file or directory").
bool read_whole_input(const std::string &path, std::vector<uint8_t> &bytes, std::string &error);

#endif
