#include "support/TextDiff.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t Context = 3;
// Beyond this many pairs of lines between the first and the last difference
// the changed part is shown as removed and added whole.
constexpr std::size_t MaxTable = 16 * 1000 * 1000;

std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string line(text.substr(0, end));
        if (end == std::string_view::npos) {
            lines.push_back(line + " (no line end)");
            break;
        }
        if (!line.empty() && line.back() == '\r') line.replace(line.size() - 1, 1, "<CR>");
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
    return lines;
}

enum class Kind { Same, Removed, Added };

struct Step {
    Kind kind;
    std::size_t expectedLine;  // index in expected of this line, or of the next one there
    const std::string* text;
};

// The edit script from a longest common subsequence of lines.
std::vector<Step> Script(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;

    std::vector<Step> steps;
    for (std::size_t i = 0; i < head; ++i) steps.push_back({Kind::Same, i, &a[i]});
    if ((n + 1) * (m + 1) > MaxTable) {
        for (std::size_t i = 0; i < n; ++i) steps.push_back({Kind::Removed, head + i, &a[head + i]});
        for (std::size_t j = 0; j < m; ++j) steps.push_back({Kind::Added, head + n, &b[head + j]});
    } else {
        // common[i][j]: the longest common subsequence of a[head+i..] and b[head+j..].
        std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                common[i][j] = a[head + i] == b[head + j] ? common[i + 1][j + 1] + 1
                                                          : std::max(common[i + 1][j], common[i][j + 1]);
        std::size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                steps.push_back({Kind::Same, head + i, &a[head + i]});
                ++i, ++j;
            } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
                steps.push_back({Kind::Removed, head + i, &a[head + i]});
                ++i;
            } else {
                steps.push_back({Kind::Added, head + i, &b[head + j]});
                ++j;
            }
        }
    }
    for (std::size_t i = a.size() - tail; i < a.size(); ++i) steps.push_back({Kind::Same, i, &a[i]});
    return steps;
}

}  // namespace

std::string LineDiff(std::string_view expected, std::string_view actual)
{
    if (expected == actual) return "";
    const std::vector<std::string> a = Lines(expected), b = Lines(actual);
    const std::vector<Step> steps = Script(a, b);

    // Which steps to show: every change and the unchanged lines near one.
    std::vector<bool> shown(steps.size(), false);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        if (steps[k].kind == Kind::Same) continue;
        const std::size_t from = k >= Context ? k - Context : 0;
        const std::size_t to = std::min(steps.size(), k + Context + 1);
        for (std::size_t s = from; s < to; ++s) shown[s] = true;
    }
    std::string diff;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        if (!shown[k]) continue;
        if (k == 0 || !shown[k - 1]) diff += "@@ line " + std::to_string(steps[k].expectedLine + 1) + "\n";
        const char* mark = steps[k].kind == Kind::Same ? "  " : steps[k].kind == Kind::Removed ? "- " : "+ ";
        diff += mark + *steps[k].text + "\n";
    }
    // Texts that differ only in what Lines() cannot show (a CR written as
    // "<CR>", say) still give a message.
    if (diff.empty()) diff = "the texts differ in bytes that look alike as lines\n";
    return diff;
}
