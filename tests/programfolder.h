// For tests that run one console program as a user would: a fresh folder,
// the program run there with its arguments and standard input, and the
// names of the files the folder holds afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/testsupport.h"

namespace quorix::testing {

class ProgramFolder : public ::testing::Test {
protected:
    explicit ProgramFolder(std::string tool) : tool_(std::move(tool)) {}
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the program in the folder; its console output lands in OUT.
    int run(const std::string& args, const std::string& input = "") {
        return run_command("cd '" + dir + "' && '" + program(tool_) + "' " + args, input, out);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }

    std::string dir = temp_dir();
    std::string out;

private:
    std::string tool_;
};

}  // namespace quorix::testing
