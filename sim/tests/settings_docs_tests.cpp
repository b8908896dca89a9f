// The lists of start-text keys in docs/virtual-correlator.md and in the
// distribution's README for the virtual correlator are made from the table
// the parser reads, so they cannot drift from it. On a difference the test
// fails and shows the list as it should be; with KORVANE_UPDATE_DOCS=1 in the
// environment it writes the list into the file instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sample_settings.h"

namespace virtual_correlator_test {
namespace {

using virtual_correlator::describeSettings;
using virtual_correlator::SettingDescription;

std::string withoutBackquotes(std::string s) {
    std::string plain;
    for (char c : s) {
        if (c != '`') {
            plain += c;
        }
    }
    return plain;
}

std::string joined(const std::vector<std::string>& keys, const std::string& quote) {
    std::string text;
    for (const std::string& key : keys) {
        text += (text.empty() ? "" : ", ") + quote + key + quote;
    }
    return text;
}

std::string markdownList() {
    std::string text =
        "| key | meaning | unit | default | allowed |\n"
        "|---|---|---|---|---|\n";
    for (const SettingDescription& row : describeSettings(" … ")) {
        text += "| " + joined(row.keys, "`") + " | " + row.meaning + " | " + row.unit + " | " + row.defaultValue +
                " | " + row.allowed + " |\n";
    }
    return text;
}

// Greedy word wrap into lines of at most `width` characters.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// Columns of the plain-text list: key, meaning, default, allowed.
constexpr std::size_t kColumnWidths[] = {16, 36, 12, 16};

std::string plainTextList() {
    std::vector<std::vector<std::vector<std::string>>> rows = {{{"key"}, {"meaning"}, {"default"}, {"allowed"}}};
    for (const SettingDescription& row : describeSettings(" to ")) {
        const std::string meaning = withoutBackquotes(row.meaning) + (row.unit.empty() ? "" : " (" + row.unit + ")");
        rows.push_back({row.keys, wrapped(meaning, kColumnWidths[1] - 2),
                        wrapped(withoutBackquotes(row.defaultValue), kColumnWidths[2] - 2),
                        wrapped(row.allowed, kColumnWidths[3] - 1)});
    }
    std::string text;
    for (const auto& cells : rows) {
        std::size_t height = 0;
        for (const auto& cell : cells) {
            height = std::max(height, cell.size());
        }
        for (std::size_t i = 0; i < height; ++i) {
            std::string line = "  ";
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const std::string part = i < cells[c].size() ? cells[c][i] : "";
                line += part + std::string(kColumnWidths[c] > part.size() ? kColumnWidths[c] - part.size() : 1, ' ');
            }
            line.erase(line.find_last_not_of(' ') + 1);
            text += line + "\n";
        }
    }
    return text;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The list in a file runs from the line that starts with `header` to the
// line before the first that does not start with `lineStart` (an empty
// `lineStart`: to the first empty line).
void expectListIn(const std::string& path, const std::string& header, const std::string& lineStart,
                  const std::string& expected) {
    const std::string text = contentsOf(path);
    ASSERT_FALSE(text.empty()) << path << " cannot be read";
    const auto begin = text.find("\n" + header);
    ASSERT_NE(std::string::npos, begin) << path << " has no list of keys starting with '" << header << "'";
    auto end = begin + 1;
    while (end < text.size()) {
        const auto next = text.find('\n', end);
        const std::string line = text.substr(end, next == std::string::npos ? std::string::npos : next - end);
        if (lineStart.empty() ? line.empty() : line.compare(0, lineStart.size(), lineStart) != 0) {
            break;
        }
        if (next == std::string::npos) {
            end = text.size();
            break;
        }
        end = next + 1;
    }
    const std::string found = text.substr(begin + 1, end - begin - 1);
    if (found == expected) {
        return;
    }
    const char* update = std::getenv("KORVANE_UPDATE_DOCS");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text.substr(0, begin + 1) << expected << text.substr(end);
        std::printf("wrote the list of keys into %s\n", path.c_str());
        return;
    }
    ADD_FAILURE() << path << ": the list of keys differs from the table in sim/sample/sample_settings.cpp. Run this "
                  << "test with KORVANE_UPDATE_DOCS=1 to write it, or make it\n"
                  << expected;
}

// The source tree; the Windows builds, run under Wine, leave the check to
// the Linux build.
std::string projectFolder() {
#if defined(KORVANE_PROJECT_DIR)
    return KORVANE_PROJECT_DIR;
#else
    return {};
#endif
}

TEST(SettingsDocumentation, TheVirtualCorrelatorsGuideListsEveryKey) {
    if (projectFolder().empty()) {
        GTEST_SKIP() << "checked by the Linux build";
    }
    expectListIn(projectFolder() + "/docs/virtual-correlator.md", "| key |", "|", markdownList());
}

TEST(SettingsDocumentation, TheDistributionsReadmeListsEveryKey) {
    if (projectFolder().empty()) {
        GTEST_SKIP() << "checked by the Linux build";
    }
    expectListIn(projectFolder() + "/matlab/dist/virtual-correlator-README.txt.in", "  key ", "", plainTextList());
}

// Every key the parser takes is listed once, and every listed key is taken.
TEST(SettingsDocumentation, ListsExactlyTheKeysTheParserTakes) {
    std::vector<std::string> listed;
    for (const SettingDescription& row : describeSettings(" to ")) {
        for (const std::string& key : row.keys) {
            listed.push_back(key);
        }
    }
    for (const std::string& key : listed) {
        virtual_correlator::SampleSettings s;
        const std::string problem = virtual_correlator::parseSampleSettings((key + "=x").c_str(), s);
        EXPECT_EQ(std::string::npos, problem.find("not a known setting")) << key;
        EXPECT_EQ(1, std::count(listed.begin(), listed.end(), key)) << key;
    }
    EXPECT_GE(listed.size(), 20u);
}

}  // namespace
}  // namespace virtual_correlator_test
