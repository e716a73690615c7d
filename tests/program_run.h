// Running the built program as a user runs it, with its output in files.
#pragma once

#include <string>
#include <vector>

struct Outcome {
    int code = -1;
    bool crashed = false;
    std::string out, err;
};

// A file's whole text ("" when missing).
std::string text_of(const std::string& path);
// Runs program with args, standard output and error in dir/out and dir/err.
Outcome run_program(const std::string& program, const std::string& dir, const std::vector<std::string>& args);
