// The README's code blocks and their copies under tests/readme/fixtures,
// which the other tests compile and run: a block of C++ or CMake carries a
// line <!-- copy: path --> right above it, naming its copy from the
// repository's root, and the two must agree character for character; every
// copy must be named by a block. A shell block may name a copy too (the
// build commands the installed-host test runs).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_path.h"

namespace test_readmecopies {

const char *const kMarkerStart = "<!-- copy: ";
const char *const kMarkerEnd = " -->";

bool readText(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// What is wrong between the markdown and the copies under root (paths
// relative to root): one line per fault, empty when all agree. `copies`
// lists the files that must each be named by a block.
std::vector<std::string> copyFaults(const std::string &markdown, const std::string &root,
                                    const std::vector<std::string> &copies)
{
    std::vector<std::string> faults;
    std::vector<std::string> named;
    const std::vector<std::string> lines = splitLines(markdown);
    std::string marker;
    int markerLine = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        const int number = static_cast<int>(i) + 1;
        if (line.rfind(kMarkerStart, 0) == 0) {
            const size_t end = line.rfind(kMarkerEnd);
            const size_t from = std::string(kMarkerStart).size();
            marker = end == std::string::npos || end < from ? "" : line.substr(from, end - from);
            markerLine = number;
            continue;
        }
        if (line.rfind("```", 0) != 0) {
            if (!marker.empty())
                faults.push_back("line " + std::to_string(markerLine) + ": the copy marker stands above no block");
            marker.clear();
            continue;
        }
        const std::string language = line.substr(3);
        std::string block;
        size_t j = i + 1;
        while (j < lines.size() && lines[j].rfind("```", 0) != 0)
            block += lines[j++] + "\n";
        if (j == lines.size())
            faults.push_back("line " + std::to_string(number) + ": the block is never closed");
        const std::string copy = marker;
        marker.clear();
        i = j;
        if (copy.empty()) {
            if (language == "cpp" || language == "cmake")
                faults.push_back("line " + std::to_string(number) + ": a " + language +
                                 " block names no copy, so no test runs it");
            continue;
        }
        named.push_back(copy);
        std::string text;
        if (!readText(root + "/" + copy, text)) {
            faults.push_back("line " + std::to_string(number) + ": its copy " + copy + " cannot be read");
            continue;
        }
        if (text != block) {
            const std::vector<std::string> a = splitLines(block), b = splitLines(text);
            size_t k = 0;
            while (k < a.size() && k < b.size() && a[k] == b[k])
                ++k;
            faults.push_back("line " + std::to_string(number) + ": the block and its copy " + copy +
                             " differ from the block's line " + std::to_string(k + 1));
        }
    }
    for (const std::string &c : copies)
        if (std::find(named.begin(), named.end(), c) == named.end())
            faults.push_back(c + " is the copy of no block of the README");
    return faults;
}

std::string joined(const std::vector<std::string> &faults)
{
    std::string s;
    for (const std::string &f : faults)
        s += f + "\n";
    return s;
}

// Every example of the README is its copy, and every copy is in the README.
TEST(ReadmeCopies, EveryBlockIsItsCopyAndEveryCopyABlock)
{
    std::string readme;
    ASSERT_TRUE(readText(ZK_README_PATH, readme)) << ZK_README_PATH;
    const std::filesystem::path root = std::filesystem::path(ZK_README_PATH).parent_path();
    const std::filesystem::path fixtures = std::filesystem::path(ZK_README_TESTS_DIR) / "fixtures";
    std::vector<std::string> copies;
    for (const char *folder : {"examples", "host"})
        for (const auto &entry : std::filesystem::directory_iterator(fixtures / folder))
            copies.push_back(std::filesystem::relative(entry.path(), root).generic_string());
    std::sort(copies.begin(), copies.end());
    ASSERT_GE(copies.size(), 4u);
    EXPECT_EQ(joined(copyFaults(readme, root.string(), copies)), "");
}

// Small READMEs against one copy (two lines): each fault is found and told
// where.
TEST(ReadmeCopies, DifferencesMissingCopiesAndUnnamedBlocksAreFound)
{
    const std::string root = zktest::processTempPath("readmecopies");
    std::filesystem::create_directories(root);
    std::ofstream(root + "/a.cpp") << "int a;\nint b;\n";
    struct Case {
        const char *markdown;
        std::vector<std::string> copies;
        const char *faults;
    } cases[] = {
        {"<!-- copy: a.cpp -->\n```cpp\nint a;\nint b;\n```\n", {"a.cpp"}, ""},
        {"<!-- copy: a.cpp -->\n```cpp\nint a;\nint c;\n```\n", {"a.cpp"},
         "line 2: the block and its copy a.cpp differ from the block's line 2\n"},
        {"<!-- copy: a.cpp -->\n```cpp\nint a;\n```\n", {"a.cpp"},
         "line 2: the block and its copy a.cpp differ from the block's line 2\n"},
        {"<!-- copy: b.cpp -->\n```cpp\nint a;\n```\n", {}, "line 2: its copy b.cpp cannot be read\n"},
        {"text\n```cpp\nint a;\n```\n```sh\nls\n```\n", {"a.cpp"},
         "line 2: a cpp block names no copy, so no test runs it\na.cpp is the copy of no block of the README\n"},
        {"```cmake\nproject(x)\n```\n", {}, "line 1: a cmake block names no copy, so no test runs it\n"},
        {"<!-- copy: a.cpp -->\n\n```cpp\nint a;\nint b;\n```\n", {},
         "line 1: the copy marker stands above no block\nline 3: a cpp block names no copy, so no test runs it\n"},
        {"<!-- copy: a.cpp -->\n```cpp\nint a;\nint b;\n", {}, "line 2: the block is never closed\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(joined(copyFaults(c.markdown, root, c.copies)), c.faults) << c.markdown;
}

} // namespace test_readmecopies
