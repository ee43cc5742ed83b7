/*
 * Times variants of some work against each other and turns the results into text for a Markdown
 * table. Each round times one batch per variant on a steady clock, and a variant's samples shrink
 * to their median. The formatters make the strings callers put into rows, which the table keeps
 * until printed.
 */
#include "bench/harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tp7xx::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Reads the clock only around the whole batch, which spreads the cost of timing over its calls.
// The batch is the divisor, so it must be at least 1.
double TimeBatch(int batch, const std::function<void()>& work)
{
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) {
        work();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / batch;
}

std::string Printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

double Median(std::vector<double> values)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Sorted {1, 2, 3} gives 2; {1, 2, 3, 4} has its middle at index 2 and gives (2 + 3) / 2 =
    // 2.5.
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> InterleaveMany(int rounds, int batch,
                                   const std::vector<std::function<void()>>& variants)
{
    std::vector<std::vector<double>> samples(variants.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t step = 0; step < variants.size(); ++step) {
            // With three variants, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0, so no variant is
            // tied to one place in the order.
            const std::size_t which = (step + static_cast<std::size_t>(round)) % variants.size();
            samples[which].push_back(TimeBatch(batch, variants[which]));
        }
    }
    std::vector<double> medians;
    for (auto& variantSamples : samples) {
        medians.push_back(Median(variantSamples));
    }
    return medians;
}

Medians Interleave(int rounds, int batch, const std::function<void()>& library,
                   const std::function<void()>& floor)
{
    const auto medians = InterleaveMany(rounds, batch, {library, floor});
    return {medians[0], medians[1]};
}

std::string FormatSeconds(double seconds)
{
    // The unit is chosen before rounding, so 0.00099996 prints as 1000.0 µs.
    if (seconds < 1e-3) {
        return Printed("%.1f µs", seconds * 1e6);
    }
    if (seconds < 1) {
        return Printed("%.2f ms", seconds * 1e3);
    }
    return Printed("%.2f s", seconds);
}

std::string FormatRatio(double ratio) { return Printed("%.2f×", ratio); }

std::string FormatNumber(double value, int decimals)
{
    char format[16];
    // The doubled percent sign survives as one: 2 decimals make the format "%.2f".
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    return Printed(format, value);
}

std::string Verdict(bool met) { return met ? "yes" : "NO"; }

Table::Table(std::vector<std::string> titles) : titles(std::move(titles)) {}

void Table::Add(Row row) { rows.push_back(std::move(row)); }

void Table::Print(std::ostream& out) const
{
    out << '|';
    for (const auto& title : titles) {
        out << ' ' << title << " |";
    }
    out << "\n|---|---|---|---|---|---|\n";
    for (const Row& row : rows) {
        out << "| " << row.path << " | " << row.library << " | " << row.floor << " | " << row.ratio
            << " | " << row.target << " | " << row.met << " |\n";
    }
    out << std::flush;
}

} // namespace tp7xx::bench
