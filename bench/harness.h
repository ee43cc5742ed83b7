#pragma once
// Interleaved measurement: the library's path and its floor run in turns within one process,
// round after round, so that whatever else the machine does (other builds, other tests, a
// frequency change) hits both alike. Each side's result is the median of its rounds; a ratio
// is taken between the two medians.
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tp7xx::bench {

double Median(std::vector<double> values);

struct Medians {
    double library = 0; // seconds per call
    double floor = 0;
    // Time ratio, library over floor: 1.10 means the library takes 10 % longer.
    double TimeRatio() const { return floor > 0 ? library / floor : 0; }
};

// Runs `library` and `floor` `batch` times each per round, alternating which goes first, for
// `rounds` rounds; returns the medians of the per-call times.
Medians Interleave(int rounds, int batch, const std::function<void()>& library,
                   const std::function<void()>& floor);

// The same for any number of variants (the first is usually the library's path): each round runs
// every variant once, in an order rotated per round.
std::vector<double> InterleaveMany(int rounds, int batch,
                                   const std::vector<std::function<void()>>& variants);

// "12.3 µs", "4.56 ms", "1.20 s"
std::string FormatSeconds(double seconds);
// "1.08×"
std::string FormatRatio(double ratio);
std::string FormatNumber(double value, int decimals = 1);

// One line of the result table. `target` states the goal ("≤ 1.15× time"), `met` whether this
// run reached it (shown as "yes"/"NO"; rows without a goal leave it empty).
struct Row {
    std::string path;
    std::string library;
    std::string floor;
    std::string ratio;
    std::string target;
    std::string met;
};

std::string Verdict(bool met);

class Table {
public:
    // The six column titles; the default suits a library-against-floor table.
    explicit Table(std::vector<std::string> titles = {"path", "library", "floor", "ratio", "target",
                                                      "met"});
    void Add(Row row);
    // A Markdown table, ready for the README.
    void Print(std::ostream& out) const;
    bool Empty() const { return rows.empty(); }

private:
    std::vector<std::string> titles;
    std::vector<Row> rows;
};

} // namespace tp7xx::bench
