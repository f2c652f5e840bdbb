// Timing ours beside an outside tool on a shared machine: the runs of each
// round alternate (the order flips from round to round), each run in a
// child process of its own so that its peak memory is its own, and the
// ratio is the median over the rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

struct RUN
{
    double seconds = 0;
    long peakKiB = 0; // the child's maximum resident set
    double cpuSeconds = 0; // user and system time of the child and what it waited for
    bool ok = false;
};

// Runs work in a child process; its wall time and peak memory.
template <class WORK>
RUN TimeInChild(WORK work)
{
    RUN run;
    // Text still buffered here would be written again by the child.
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// A shell command timed the same way (the shell's start is in the time).
inline RUN TimeCommand(const std::string& command)
{
    return TimeInChild([&] {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        return false;
    });
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A paired series: each round's times of the outside tool and of ours,
// their ratios, and the peaks.
struct PAIRED
{
    std::vector<double> theirs, ours, ratios;
    long theirPeakKiB = 0, ourPeakKiB = 0;
    bool ok = true;
};

// rounds rounds of prepare() (false ends the series), then theirs() and
// ours() (each a RUN) in turn, the order flipping from round to round, then
// after(round, theirs, ours) (false ends the series after this round).
template <class PREPARE, class THEIRS, class OURS, class AFTER>
PAIRED PairedRounds(int rounds, PREPARE prepare, THEIRS theirs, OURS ours, AFTER after)
{
    PAIRED series;
    for (int round = 0; round < rounds && series.ok; ++round) {
        if (!prepare()) {
            series.ok = false;
            break;
        }
        RUN tool, mine;
        if (round % 2) {
            mine = ours();
            tool = theirs();
        } else {
            tool = theirs();
            mine = ours();
        }
        series.ok = tool.ok && mine.ok && after(round, tool, mine);
        series.theirs.push_back(tool.seconds);
        series.ours.push_back(mine.seconds);
        series.ratios.push_back(mine.seconds / tool.seconds);
        series.theirPeakKiB = std::max(series.theirPeakKiB, tool.peakKiB);
        series.ourPeakKiB = std::max(series.ourPeakKiB, mine.peakKiB);
    }
    return series;
}

// The load averages of /proc/loadavg, to print beside the ratios.
inline std::string LoadAverages()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Before a case measured for an idle machine: waits, at most maxSeconds,
// until the one-minute load is under below, so that the load a case before
// it left (this program's own) has died down; the load it waited for.
inline double WaitForQuietMachine(double below, int maxSeconds)
{
    double oneMinute = 0;
    for (int waited = 0;; waited += 2) {
        std::ifstream in("/proc/loadavg");
        in >> oneMinute;
        if (oneMinute < below || waited >= maxSeconds)
            return oneMinute;
        ::sleep(2);
    }
}

// The one-minute load above which a ratio is not claimed: half the cores
// busy with other work already moves the timings of both sides.
inline bool MachineLoaded(double& oneMinute)
{
    std::ifstream in("/proc/loadavg");
    oneMinute = 0;
    in >> oneMinute;
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    return oneMinute > (cores > 1 ? static_cast<double>(cores) / 2 : 1.0);
}

// "ratio 0.87 (goal <= 1.00) ok; load 0.52 0.40 0.33", or on a loaded
// machine "ratio 1.04 (goal <= 1.00) not claimed: machine loaded; load ...".
inline std::string RatioVerdict(double ratio, double goal)
{
    double oneMinute = 0;
    const bool loaded = MachineLoaded(oneMinute);
    char text[160];
    std::snprintf(text, sizeof text, "ratio %.2f (goal <= %.2f) %s; load %s", ratio, goal,
                  loaded ? "not claimed: machine loaded" : ratio <= goal ? "ok" : "SLOWER THAN GOAL",
                  LoadAverages().c_str());
    return text;
}

// rounds alternating runs of an outside tool's command and of work in a
// forked child of ours (work says whether it did all it should).
template <class WORK>
PAIRED CommandAgainstChild(int rounds, const std::string& command, WORK work)
{
    return PairedRounds(
        rounds, [] { return true; }, [&] { return TimeCommand(command); }, [&] { return TimeInChild(work); },
        [](int, const RUN&, const RUN&) { return true; });
}

// "what: tool median 0.0451 s, reader median 0.0440 s, ratio ... load ...".
inline void PrintPaired(const std::string& what, const std::string& tool, const PAIRED& series, double goal)
{
    std::printf("%s: %s median %.4f s, reader median %.4f s, %s%s\n", what.c_str(), tool.c_str(),
                Median(series.theirs), Median(series.ours), RatioVerdict(Median(series.ratios), goal).c_str(),
                series.ok ? "" : "; a run FAILED");
}

} // namespace bench
