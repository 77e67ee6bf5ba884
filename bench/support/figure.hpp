// The one line a benchmark prints per figure, which scripts/bench collects:
// "figure: NAME: ours X unit, baseline Y unit, ratio R (target <= T)" (">=" where higher is
// better).
#pragma once

#include <cstdio>
#include <string>

namespace halvo::bench {

enum class Better { lower, higher };

// Three significant digits without an exponent for the usual range of timings and rates.
inline std::string figure_value(double v) {
    char buf[64];
    double a = v < 0 ? -v : v;
    std::snprintf(buf, sizeof buf,
                  a >= 100  ? "%.0f"
                  : a >= 10 ? "%.1f"
                  : a >= 1  ? "%.2f"
                            : "%.3g",
                  v);
    return buf;
}

// A figure measured against a baseline run in the same process.
inline void print_figure(const std::string& name, double ours, double baseline,
                         const std::string& unit, double target, Better better = Better::lower) {
    double ratio = baseline > 0 ? ours / baseline : 0;
    std::printf("figure: %s: ours %s %s, baseline %s %s, ratio %.2f (target %s %g)\n", name.c_str(),
                figure_value(ours).c_str(), unit.c_str(), figure_value(baseline).c_str(),
                unit.c_str(), ratio, better == Better::lower ? "<=" : ">=", target);
    std::fflush(stdout);
}

// A figure with a fixed limit instead of a baseline ("under 2 s"): the limit stands as the
// baseline and the target is a ratio of 1.
inline void print_limit_figure(const std::string& name, double ours, double limit,
                               const std::string& unit, Better better = Better::lower) {
    print_figure(name, ours, limit, unit, 1, better);
}

}  // namespace halvo::bench
