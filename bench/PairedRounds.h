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
    bool ok = false;
};

// Runs work in a child process; its wall time and peak memory.
template <class WORK>
RUN TimeInChild(WORK work)
{
    RUN run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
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

// The load averages of /proc/loadavg, to print beside the ratios.
inline std::string LoadAverages()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace bench
