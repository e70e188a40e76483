/*
 * Times named sections of code with the cycle counter, frame by frame, and reports the results as
 * averages, a per-frame listing or gnuplot scripts with a data file. All state lives in one global
 * Profiler whose mutex guards everything except the atomic timing flag. That flag lets the section
 * and frame calls return without locking when timing is off, and they check it again under the
 * lock. StartTiming clears old records and calibrates the clock rate. Sections add up cycles
 * between start and end calls, and EndFrame copies each section's totals into a Frame record that
 * OutputResults later reads.
 */
#include "kaglobals/include/kaprofile.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "kaglobals/include/kafile.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "platform/plclock.h"

namespace {

// One record per distinct name, appended in the order names are first started; that order is also
// the snapshot order and the column order of the data file.
struct Section {
    char *name;
    // Adds up every finished run of the section, since the last frame start that followed a
    // recorded frame.
    KaProfileCounters counts; // accumulated since the last frame start
    // Set from the latest start; an exclusive section is stopped when any section starts or when
    // KaProfileEndExclusiveSections runs.
    int exclusive;
    int running;
    KaProfileCounters start; // of the current run
    int timesCalled;
    Section *next;
};

// A section's totals as they were at one frame end, with its own copy of the name, owned by its
// Frame.
struct Snapshot {
    char *name;
    KaProfileCounters counts;
    // Holds only the low 16 bits of the section's call count.
    uint16_t timesCalled;
    Snapshot *next;
};

// number comes from the 16-bit frameCounter, so it wraps after 65535.
struct Frame {
    Frame *next;
    uint16_t number;
    Snapshot *snapshots;
    KaProfileCounters counts; // end - start of the frame
};

// Everything here except timing is read and written only under lock. mode is allocated by the
// first KaProfileStartTiming and freed by KaProfileStopTiming.
struct Profiler {
    std::mutex lock;
    std::atomic<bool> timing{false};
    int logging = 0;
    KaProfileMode *mode = nullptr;
    int style = kKaProfileAverages;
    float smoothing = 0.2f;
    uint8_t settleTime = 10;
    bool frameRunning = false;
    KaProfileCounters frameStart{};
    uint16_t frameCounter = 0;
    Section *sections = nullptr;
    Section *lastSection = nullptr;
    int sectionCount = 0;
    Frame *frames = nullptr;
    Frame *lastFrame = nullptr;
    int frameCount = 0;
};

Profiler gProfiler;
std::mutex gCalibrationLock;
// Zero means not calibrated; calibrate leaves it unchanged when it measures no elapsed time or no
// cycles.
std::atomic<uint64_t> gClockRate{0};

KaProfileCounters minus(const KaProfileCounters &a, const KaProfileCounters &b)
{
    return {a.cycles - b.cycles, a.count0 - b.count0, a.count1 - b.count1};
}

void profileAdd(KaProfileCounters &to, const KaProfileCounters &d)
{
    to.cycles += d.cycles;
    to.count0 += d.count0;
    to.count1 += d.count1;
}

// Counts cycles while the C runtime's processor clock advances by a tenth of a
// second: rate = cycles x CLOCKS_PER_SEC / ticks elapsed. The processor clock
// is process CPU time; the wait is bounded in wall time so that a clock that
// does not advance (or a starved process) cannot hang it.
void calibrate()
{
    // Serializes calibrations. A rate the platform already knows is used instead of measuring.
    std::lock_guard<std::mutex> guard(gCalibrationLock);
    uint64_t known = PlCycleCounterRateIfKnown();
    if (known) {
        gClockRate = known;
        return;
    }
    // Example: with CLOCKS_PER_SEC of 1,000,000 the wait is 100,000 ticks; if 300,000,000 cycles
    // pass meanwhile, seconds is 0.1 and the rate is 3,000,000,000 Hz.
    const clock_t wait = clock_t(CLOCKS_PER_SEC / 10);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto wallStart = std::chrono::steady_clock::now();
    clock_t c0 = clock();
    uint64_t t0 = PlReadCycleCounter();
    clock_t c1 = c0;
    // clock() returns -1 when processor time is not available.
    bool clockUsable = c0 != clock_t(-1);
    while (clockUsable && c1 - c0 < wait && std::chrono::steady_clock::now() < deadline)
        c1 = clock();
    uint64_t t1 = PlReadCycleCounter();
    double seconds;
    // The else branch covers two cases: no processor clock, where it spins until 100 ms of wall
    // time have passed, and a processor clock that missed the deadline, where seconds is the wall
    // time already spent, about two seconds.
    if (clockUsable && c1 - c0 >= wait) {
        seconds = double(c1 - c0) / double(CLOCKS_PER_SEC);
    } else {
        // No processor clock to go by: time the same wait on the wall clock.
        while (!clockUsable && std::chrono::steady_clock::now() - wallStart < std::chrono::milliseconds(100)) {
        }
        t1 = PlReadCycleCounter();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    if (seconds > 0 && t1 > t0)
        gClockRate = uint64_t(double(t1 - t0) / seconds);
}

// Calibrates on first use. While the rate stays zero, every call measures again.
uint64_t clockRate()
{
    if (gClockRate.load() == 0)
        calibrate();
    return gClockRate.load();
}

// Example: 3,000,000 cycles at 3 GHz gives 1.0 ms; an unknown rate gives 0.
double toMs(uint64_t cycles)
{
    uint64_t rate = clockRate();
    return rate ? double(cycles) / double(rate) * 1000.0 : 0.0;
}

// s must not be null. Returns nullptr when allocation fails, which callers report as out of
// memory.
char *copyString(const char *s)
{
    size_t n = std::strlen(s) + 1;
    char *copy = static_cast<char *>(KaMemoryAPI.create(n));
    if (copy)
        std::memcpy(copy, s, n);
    return copy;
}

void freeSnapshots(Frame *f)
{
    for (Snapshot *s = f->snapshots; s;) {
        Snapshot *next = s->next;
        KaMemoryAPI.destroy(s->name);
        KaMemoryAPI.destroy(s);
        s = next;
    }
    f->snapshots = nullptr;
}

// Frees every section and frame record but leaves mode, frameCounter, the frame flags and timing
// as they are.
void freeAll(Profiler &p)
{
    for (Section *s = p.sections; s;) {
        Section *next = s->next;
        KaMemoryAPI.destroy(s->name);
        KaMemoryAPI.destroy(s);
        s = next;
    }
    for (Frame *f = p.frames; f;) {
        Frame *next = f->next;
        freeSnapshots(f);
        KaMemoryAPI.destroy(f);
        f = next;
    }
    p.sections = p.lastSection = nullptr;
    p.frames = p.lastFrame = nullptr;
    p.sectionCount = p.frameCount = 0;
}

Section *findSection(Profiler &p, const char *name)
{
    for (Section *s = p.sections; s; s = s->next)
        if (std::strcmp(s->name, name) == 0)
            return s;
    return nullptr;
}

void stopSection(Section *s, const KaProfileCounters &now)
{
    profileAdd(s->counts, minus(now, s->start));
    s->running = 0;
}

// keepOnlyThisRun replaces the section's total with this one run, otherwise the run is added.
// Either way the returned milliseconds are the value just stored.
double endSection(const char *name, bool keepOnlyThisRun)
{
    Profiler &p = gProfiler;
    if (!p.timing || !name)
        return 0.0;
    // Counters are read before locking, so time spent waiting for the lock counts toward the
    // section. timing is checked again because KaProfileStopTiming may have freed the sections in
    // the meantime.
    KaProfileCounters now = KaProfileReadCounters();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.timing)
        return 0.0;
    Section *s = findSection(p, name);
    if (!s || !s->running) {
        KaWarning(3, "KaProfileEndSectionFn: You tried to stop %s which you hadn't started, which is a bit silly.\n",
                  name);
        return 0.0;
    }
    KaProfileCounters run = minus(now, s->start);
    if (keepOnlyThisRun)
        s->counts = run;
    else
        profileAdd(s->counts, run);
    s->running = 0;
    return toMs(keepOnlyThisRun ? run.cycles : s->counts.cycles);
}

// Formats and writes to a descriptor; long texts (section names have no
// limit) go through a heap buffer.
void writef(int fd, const char *format, ...) __attribute__((format(printf, 2, 3)));
// vsnprintf returns the full formatted length, so a text that did not fit in local is formatted
// again from the va_copy into a heap buffer. Example: 600 characters need a 601-byte buffer. A
// format error, or a failed heap allocation, writes nothing.
void writef(int fd, const char *format, ...)
{
    char local[512];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (n >= 0 && size_t(n) < sizeof local) {
        KaWrite(fd, local, unsigned(n));
    } else if (n > 0) {
        char *big = static_cast<char *>(KaMemoryAPI.create(size_t(n) + 1));
        if (big) {
            std::vsnprintf(big, size_t(n) + 1, format, again);
            KaWrite(fd, big, unsigned(n));
            KaMemoryAPI.destroy(big);
        }
    }
    va_end(again);
}

// Warns and returns a negative descriptor when the file cannot be opened; callers then skip that
// file.
int openOutput(const char *name)
{
    int fd = KaOpen(name, 1);
    if (fd < 0)
        KaWarning(0, "KaProfileOutputResults: Could not open %s for writing.\n", name);
    return fd;
}

// Returns nullptr when the frame holds index snapshots or fewer.
const Snapshot *snapshotAt(const Frame *f, int index)
{
    const Snapshot *s = f->snapshots;
    for (int i = 0; s && i < index; ++i)
        s = s->next;
    return s;
}

// One smoothed column group: new = f x value + (1 - f) x previous, rounded.
uint64_t smooth(uint64_t &state, uint64_t value, float f)
{
    double v = double(f) * double(value) + (1.0 - double(f)) * double(state);
    state = v > 0 ? uint64_t(v + 0.5) : 0;
    return state;
}

// The plots follow the data file layout: column 1 is the frame number, section i fills columns
// 2+4i to 5+4i (cycles, times called, count 0, count 1), and the whole frame follows at 2+4n
// (cycles), 3+4n and 4+4n (the two counts). Example: with 2 sections the frame columns are 10, 11
// and 12.
void writePlots(const Profiler &p)
{
    const int n = p.sectionCount;
    const int selector = p.mode ? p.mode->selector1 : 0;
    int fd = openOutput("cyclePlot.gpt");
    if (fd >= 0) {
        writef(fd, "plot ");
        int i = 0;
        for (const Section *s = p.sections; s; s = s->next, ++i) {
            writef(fd, "\"KaProfile.dat\" using 1:%d title \"%s - Cycles\" with lines", 2 + 4 * i, s->name);
            writef(fd, ", ");
        }
        writef(fd, "\"KaProfile.dat\" using 1:%d title \"%s\" with lines", 2 + 4 * n, "Whole Frame");
        writef(fd, "\n");
        KaClose(fd);
    }
    // The data file has no whole-frame column for times called, so this plot ends after the last
    // section.
    fd = openOutput("timesCalledPlot.gpt");
    if (fd >= 0) {
        writef(fd, "plot ");
        int i = 0;
        for (const Section *s = p.sections; s; s = s->next, ++i) {
            writef(fd, "\"KaProfile.dat\" using 1:%d title \"%s - Times Called\" with lines", 3 + 4 * i, s->name);
            writef(fd, s->next ? ", " : "\n");
        }
        if (n == 0)
            writef(fd, "\n");
        KaClose(fd);
    }
    // Indexed first by counter (count 0 or count 1), then by the mode's selector.
    const char *labels[2][2] = {{" - VeOps", " - ICache Misses"}, {" - FlOps", " - DCache Misses"}};
    const char *files[2] = {"count0Plot.gpt", "count1Plot.gpt"};
    for (int c = 0; c < 2; ++c) {
        fd = openOutput(files[c]);
        if (fd < 0)
            continue;
        // Selectors other than 0 and 1 name no counter: the plot shows the bare name.
        const char *label = selector == 0 || selector == 1 ? labels[c][selector] : "";
        writef(fd, "plot ");
        int i = 0;
        for (const Section *s = p.sections; s; s = s->next, ++i) {
            writef(fd, "\"KaProfile.dat\" using 1:%d title \"%s%s\" with lines", 4 + c + 4 * i, s->name, label);
            writef(fd, ", ");
        }
        writef(fd, "\"KaProfile.dat\" using 1:%d title \"%s\" with lines", 3 + c + 4 * n, "Whole Frame");
        writef(fd, "\n");
        KaClose(fd);
    }
}

// Smoothing state for one column group. Index n holds the whole frame, which leaves timesCalled
// unused.
struct Smoothed {
    uint64_t cycles, timesCalled, count0, count1;
};

// Expects at least one frame record; KaProfileOutputResults returns before calling it when
// frameCount is zero.
void writeDataFile(const Profiler &p)
{
    const int n = p.sectionCount;
    KaInfo(0, "twiddler=%d output.settletime=%d thisfd=%p\n", 0, int(p.settleTime),
           static_cast<const void *>(p.frames));

    // The smoothing starts from the frame at the settle position (the last
    // frame when fewer were recorded), so the early frames do not drag it.
    const Frame *seed = p.frames;
    // Example: with settleTime 10 and only 4 frames recorded, the seed is the fourth frame.
    for (int i = 0; i < p.settleTime && seed->next; ++i)
        seed = seed->next;
    // n+1 zeroed entries; a section with no snapshot in the seed frame starts from zero.
    Smoothed *state = static_cast<Smoothed *>(KaMemoryAPI.createZeroed(sizeof(Smoothed) * size_t(n + 1)));
    if (!state) {
        KaWarning(0, "KaProfileOutputResults: Out of memory.\n");
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (const Snapshot *s = snapshotAt(seed, i))
            state[i] = {s->counts.cycles, s->timesCalled, s->counts.count0, s->counts.count1};
    }
    state[n] = {seed->counts.cycles, 0, seed->counts.count0, seed->counts.count1};

    writePlots(p);

    int fd = openOutput("KaProfile.dat");
    if (fd < 0) {
        KaMemoryAPI.destroy(state);
        return;
    }
    const float f = p.smoothing;
    KaProfileCounters sum{};
    for (const Frame *fr = p.frames; fr; fr = fr->next) {
        // Frames numbered at or below settleTime are written with a leading "#" so gnuplot treats
        // them as comments, but they still pass through the smoothing.
        if (fr->number <= p.settleTime)
            writef(fd, "#");
        writef(fd, "%d", int(fr->number));
        const Snapshot *s = fr->snapshots;
        for (int i = 0; i < n; ++i) {
            Smoothed v{};
            // Snapshots are matched to sections by position. A frame recorded before a section
            // first appeared, or one cut short by out of memory, has fewer snapshots and reads
            // zeros for the missing columns.
            if (s) {
                v = {s->counts.cycles, s->timesCalled, s->counts.count0, s->counts.count1};
                s = s->next;
            }
            unsigned long long a = smooth(state[i].cycles, v.cycles, f);
            unsigned long long b = smooth(state[i].timesCalled, v.timesCalled, f);
            unsigned long long c = smooth(state[i].count0, v.count0, f);
            unsigned long long d = smooth(state[i].count1, v.count1, f);
            writef(fd, " %llu %llu %llu %llu", a, b, c, d);
        }
        unsigned long long a = smooth(state[n].cycles, fr->counts.cycles, f);
        unsigned long long c = smooth(state[n].count0, fr->counts.count0, f);
        unsigned long long d = smooth(state[n].count1, fr->counts.count1, f);
        writef(fd, " %llu %llu %llu\n", a, c, d);
        profileAdd(sum, fr->counts);
    }
    // The averages come from the raw frame totals, not the smoothed values. frames is at least one
    // here.
    const uint64_t frames = uint64_t(p.frameCount);
    writef(fd, "#Averages:\n#CPU Cycles: %llu\n#Count 0: %llu\n#Count 1: %llu\n",
           (unsigned long long)(sum.cycles / frames), (unsigned long long)(sum.count0 / frames),
           (unsigned long long)(sum.count1 / frames));
    KaClose(fd);
    KaMemoryAPI.destroy(state);
}

// sums[j] adds section j's cycles over all frames, S adds every section's cycles, and T adds the
// whole-frame cycles. Overlapping sections can make S larger than T. The rate is the one set by
// the calibration in KaProfileOutputResults.
void writeAverages(const Profiler &p)
{
    const int n = p.sectionCount;
    const uint64_t frames = uint64_t(p.frameCount);
    const uint64_t rate = gClockRate.load();
    uint64_t *sums = static_cast<uint64_t *>(KaMemoryAPI.createAligned(sizeof(uint64_t) * size_t(n + 1), 8));
    if (!sums) {
        KaWarning(0, "KaProfileOutputResults: Out of memory.\n");
        return;
    }
    std::memset(sums, 0, sizeof(uint64_t) * size_t(n + 1));
    uint64_t S = 0, T = 0;
    for (const Frame *f = p.frames; f; f = f->next) {
        int j = 0;
        for (const Snapshot *s = f->snapshots; s && j < n; s = s->next, ++j) {
            sums[j] += s->counts.cycles;
            S += s->counts.cycles;
        }
        T += f->counts.cycles;
    }
    auto ms = [rate](uint64_t cycles) { return rate ? double(cycles) / double(rate) * 1000.0 : 0.0; };
    KaInfo(0, "Averages over %d frames. NB: Sections can be concurrent.\n", p.frameCount);
    KaInfo(0, "\n");
    KaInfo(0, "Section profiled                Av cycles   Av %%   av ms\n");
    int j = 0;
    for (const Section *s = p.sections; s; s = s->next, ++j)
        KaInfo(0, "%30s: %10" PRId64 " %6.3f %6.3f\n", s->name, int64_t(sums[j] / frames),
               T ? double(sums[j]) * 100.0 / double(T) : 0.0, ms(sums[j] / frames));
    KaInfo(0, "\n");
    KaInfo(0, "Sections total                   %10" PRId64 "\n", int64_t(S / frames));
    KaInfo(0, "\n");
    KaInfo(0, "total                            %10" PRId64 "\n", int64_t(T / frames));
    KaInfo(0, "\n");
    KaInfo(0, "Clock speed (approx):%" PRId64 "hz\n", int64_t(rate));
    // The 60 Hz share is seconds x 60 x 100; for example 8 ms per frame gives 0.008 x 6000 = 48%.
    float s = rate ? float(double(S / frames) / double(rate)) : 0.0f;
    float t = rate ? float(double(T / frames) / double(rate)) : 0.0f;
    KaInfo(0, "Average time %6.2f milliseconds (sections) (%5.2f%% of a 60hz frame)\n", double(s * 1000.0f),
           double(s * 60.0f * 100.0f));
    KaInfo(0, "Average time %6.2f milliseconds (total) (%5.2f%% of a 60hz frame) \n", double(t * 1000.0f),
           double(t * 60.0f * 100.0f));
    KaMemoryAPI.destroyAligned(sums);
}

} // namespace

// Only cycles are read; both counts are always zero.
KaProfileCounters KaProfileReadCounters(void) { return {PlReadCycleCounter(), 0, 0}; }

double KaProfileCyclesToSeconds(uint64_t cycles)
{
    uint64_t rate = clockRate();
    return rate ? double(cycles) / double(rate) : 0.0;
}

// Puts style, smoothing and settle time back to their defaults, stores the new mode, and
// calibrates again on every start.
void KaProfileStartTiming(KaProfileMode mode, int logging)
{
    Profiler &p = gProfiler;
    std::lock_guard<std::mutex> guard(p.lock);
    freeAll(p); // a restart must not strand the records of the earlier run
    p.style = kKaProfileAverages;
    p.smoothing = 0.2f;
    p.settleTime = 10;
    p.logging = logging;
    if (!p.mode)
        p.mode = static_cast<KaProfileMode *>(KaMemoryAPI.createZeroed(sizeof(KaProfileMode)));
    if (p.mode)
        *p.mode = mode;
    else
        KaWarning(0, "KaProfileStartTiming: not enough memory for the timing mode; the default selector is used.\n");
    p.frameCounter = 0;
    p.frameRunning = false;
    // Calibrating while p.lock is held keeps the lock order p.lock before gCalibrationLock, the
    // same order toMs uses. It also holds p.lock for the whole measurement, up to two seconds.
    calibrate();
    p.frameStart = KaProfileReadCounters();
    // timing is set last, once everything else is ready.
    p.timing = true;
}

// Frees all frame records, so results must be written out before this call.
void KaProfileStopTiming(void)
{
    Profiler &p = gProfiler;
    std::lock_guard<std::mutex> guard(p.lock);
    KaMemoryAPI.destroy(p.mode);
    p.mode = nullptr;
    freeAll(p);
    p.frameRunning = false;
    p.timing = false;
}

// The running exclusive sections, this name included, are stopped at the same timestamp before
// this section starts. A new name goes on the end of the list and so gets the next data column.
void KaProfileStartSection(const char *name, int exclusive)
{
    Profiler &p = gProfiler;
    if (!p.timing || !name)
        return;
    KaProfileCounters now = KaProfileReadCounters();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.timing)
        return;
    for (Section *s = p.sections; s; s = s->next)
        if (s->running && s->exclusive)
            stopSection(s, now);
    Section *s = findSection(p, name);
    if (!s) {
        s = static_cast<Section *>(KaMemoryAPI.createZeroed(sizeof(Section)));
        char *copy = s ? copyString(name) : nullptr;
        if (!copy) {
            KaMemoryAPI.destroy(s);
            KaWarning(0, "KaProfileStartSection: Out of memory for section %s.\n", name);
            return;
        }
        s->name = copy;
        if (p.lastSection)
            p.lastSection->next = s;
        else
            p.sections = s;
        p.lastSection = s;
        ++p.sectionCount;
    }
    s->exclusive = exclusive ? 1 : 0;
    s->running = 1;
    ++s->timesCalled;
    s->start = KaProfileReadCounters(); // after the bookkeeping, which is not the section's
}

double KaProfileEndSectionFn(const char *name) { return endSection(name, false); }

double KaProfileEndSectionInterval(const char *name) { return endSection(name, true); }

// Non-exclusive sections keep running.
void KaProfileEndExclusiveSections(void)
{
    Profiler &p = gProfiler;
    if (!p.timing)
        return;
    KaProfileCounters now = KaProfileReadCounters();
    std::lock_guard<std::mutex> guard(p.lock);
    for (Section *s = p.sections; s; s = s->next)
        if (s->running && s->exclusive)
            stopSection(s, now);
}

// Section totals are zeroed only once a frame record exists. Before the first KaProfileEndFrame,
// totals keep adding up across starts.
void KaProfileStartFrame(void)
{
    Profiler &p = gProfiler;
    if (!p.timing)
        return;
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.frames) {
        for (Section *s = p.sections; s; s = s->next) {
            s->counts = KaProfileCounters{};
            s->timesCalled = 0;
        }
    }
    // Only a warning: the frame start is taken again and the earlier start is lost.
    if (p.frameRunning)
        KaWarning(3, "KaProfileStartFrame: You started a Frame when there was already one running...\nDid you "
                     "forget to call KaProfileEndFrame() somewhere?\n");
    p.frameRunning = true;
    p.frameStart = KaProfileReadCounters();
}

// Sections still running are stopped and charged up to this frame end.
void KaProfileEndFrame(void)
{
    Profiler &p = gProfiler;
    if (!p.timing)
        return;
    KaProfileCounters now = KaProfileReadCounters();
    std::lock_guard<std::mutex> guard(p.lock);
    for (Section *s = p.sections; s; s = s->next) {
        if (s->running) {
            stopSection(s, now);
            KaWarning(3,
                      "KaProfileEndFrame: You left the timer \"%s\" running until the end of the frame - did you "
                      "mean to?\n",
                      s->name);
        }
    }
    Frame *f;
    // With logging, every frame adds a record. Without it, only the first frame does and later
    // frames overwrite it, so frameCount stays at 1.
    if (p.logging || !p.frames) {
        f = static_cast<Frame *>(KaMemoryAPI.createZeroed(sizeof(Frame)));
        if (!f) {
            KaWarning(0, "KaProfileEndFrame: Out of memory for a frame record.\n");
            p.frameRunning = false;
            return;
        }
        if (p.logging && !p.frames)
            p.frameCounter = 0;
        if (p.lastFrame)
            p.lastFrame->next = f;
        else
            p.frames = f;
        p.lastFrame = f;
        ++p.frameCount;
    } else {
        f = p.frames; // without logging the one record is reused
        freeSnapshots(f);
    }
    // Numbers count up from 0 after each KaProfileStartTiming and wrap at 16 bits.
    f->number = p.frameCounter++;
    f->counts = minus(now, p.frameStart);
    // link always points at the slot that receives the next snapshot, which keeps the list in
    // section order. When allocation fails the list simply ends early.
    Snapshot **link = &f->snapshots;
    for (const Section *s = p.sections; s; s = s->next) {
        Snapshot *snap = static_cast<Snapshot *>(KaMemoryAPI.createZeroed(sizeof(Snapshot)));
        char *copy = snap ? copyString(s->name) : nullptr;
        if (!copy) {
            KaMemoryAPI.destroy(snap);
            KaWarning(0, "KaProfileEndFrame: Out of memory for section snapshots.\n");
            break;
        }
        snap->name = copy;
        snap->counts = s->counts;
        // Example: 70,000 calls are stored as 4,464.
        snap->timesCalled = uint16_t(s->timesCalled);
        *link = snap;
        link = &snap->next;
    }
    p.frameRunning = false;
}

// Reads the last recorded frame and returns 0 when the name is not in it. Without logging, that is
// the single reused record.
double KaProfileGetSectionTime(const char *name)
{
    Profiler &p = gProfiler;
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.lastFrame || !name)
        return 0.0;
    if (p.frameRunning)
        KaWarning(3, "KaProfileGetSectionTime: You called KaProfileGetSectionTime(\"%s\") while a frame was under "
                     "way.\nThis time is therefore for the frame before last!\n",
                  name);
    for (const Snapshot *s = p.lastFrame->snapshots; s; s = s->next)
        if (std::strcmp(s->name, name) == 0)
            return toMs(s->counts.cycles);
    return 0.0;
}

// Adds every snapshot of every frame, so overlapping sections are counted more than once, then
// divides by the frame count.
double KaProfileGetAverageSectionTime(void)
{
    Profiler &p = gProfiler;
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.frameCount == 0)
        return 0.0;
    uint64_t sum = 0;
    for (const Frame *f = p.frames; f; f = f->next)
        for (const Snapshot *s = f->snapshots; s; s = s->next)
            sum += s->counts.cycles;
    return toMs(sum / uint64_t(p.frameCount));
}

uint64_t KaProfileGetClockSpeed(void) { return gClockRate.load(); }

void KaProfileRecalibrate(void) { calibrate(); }

// style is not checked here; an unknown style is reported by KaProfileOutputResults.
void KaProfileSetOutputStyle(int style, float smoothing, int settleTime)
{
    Profiler &p = gProfiler;
    std::lock_guard<std::mutex> guard(p.lock);
    p.style = style;
    if (smoothing >= 0.0f && smoothing <= 1.0f) // also refuses NaN
        p.smoothing = smoothing;
    else
        KaWarning(0, "KaProfileSetOutputStyle: Smoothing factor %g outside [0, 1] ignored.\n", double(smoothing));
    if (settleTime >= 0 && settleTime <= 255)
        p.settleTime = uint8_t(settleTime);
    else
        KaWarning(0, "KaProfileSetOutputStyle: Settle time %d outside 0-255 ignored.\n", settleTime);
}

// Holds p.lock for all output, file writing included, so section and frame calls from other
// threads wait until it finishes.
void KaProfileOutputResults(void)
{
    Profiler &p = gProfiler;
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.frameCount == 0)
        return; // nothing to average, nothing to write
    if (!p.logging)
        KaInfo(1, "KaProfileOutputResults: You didn't turn logging on, so this information isn't likely to be "
                  "very useful!\nCall KaProfileStartTiming with 1 as the second argument.");
    // Calibrating again makes sure a rate exists before cycles are converted to milliseconds.
    calibrate();
    switch (p.style) {
    case kKaProfileAverages:
        writeAverages(p);
        break;
    case kKaProfileFrameListing:
        for (const Frame *f = p.frames; f; f = f->next) {
            KaInfo(0, "Frame %d.\n", int(f->number));
            for (const Snapshot *s = f->snapshots; s; s = s->next) {
                KaInfo(0, "%s: %llu cycles\n", s->name, (unsigned long long)s->counts.cycles);
                KaInfo(0, "%s: %llu cycles\n", s->name, (unsigned long long)s->counts.cycles);
            }
        }
        break;
    case kKaProfileDataFile:
        writeDataFile(p);
        break;
    default:
        KaWarning(12, "KaProfileOutputResults: KaProfile output style not recognized\n");
        break;
    }
}

int KaProfileGetFrameCount(void)
{
    std::lock_guard<std::mutex> guard(gProfiler.lock);
    return gProfiler.frameCount;
}

int KaProfileGetLastFrameNumber(void)
{
    std::lock_guard<std::mutex> guard(gProfiler.lock);
    return gProfiler.lastFrame ? int(gProfiler.lastFrame->number) : -1;
}

// The count is what has been added since totals were last zeroed at a frame start.
int KaProfileGetSectionTimesCalled(const char *name)
{
    std::lock_guard<std::mutex> guard(gProfiler.lock);
    const Section *s = name ? findSection(gProfiler, name) : nullptr;
    return s ? s->timesCalled : 0;
}
