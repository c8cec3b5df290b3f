/*
 * Turns a parsed chart into CSV text, one record per cell, with one of two layouts chosen by the
 * chart's measure. Handover charts get a from/to processor table, and all others get a
 * bytes/stride table. The last column's name comes from tidewell's result kind for that measure.
 */
#include "csv.h"

namespace tideplot {

std::string chart_csv(const Chart &chart) {
    // A core-to-core table: one line per measured pair; the diagonal is not measured.
    if (chart.kind.measure == Measure::handover) {
        std::string out =
            std::string("from,to,") + tidewell::result_kind(chart.kind.measure).csv_column + "\n";
        for (const StrideRow &row : chart.rows) {
            for (std::size_t k = 0; k < row.text.size(); ++k) {
                // Where the column's processor equals the row's stride, the cell is on the
                // diagonal and gets no record; the row's stride serves as the "from" processor
                // here.
                if (chart.processors[k] != row.stride) {
                    out += std::to_string(row.stride) + "," + std::to_string(chart.processors[k]) +
                           "," + row.text[k] + "\n";
                }
            }
        }
        return out;
    }
    std::string out =
        std::string("bytes,stride,") + tidewell::result_kind(chart.kind.measure).csv_column + "\n";
    for (const StrideRow &row : chart.rows) {
        for (std::size_t k = 0; k < row.text.size(); ++k) {
            // Column k's working set is chart.sizes[k], so sizes needs at least as many entries as
            // each row's text.
            out += std::to_string(chart.sizes[k].bytes) + "," + std::to_string(row.stride) + "," +
                   row.text[k] + "\n";
        }
    }
    return out;
}

}  // namespace tideplot
