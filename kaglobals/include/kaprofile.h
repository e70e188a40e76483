#ifndef KAPROFILE_H
#define KAPROFILE_H

#include <cstdint>

// The process-wide profiler: named sections of code measured in processor
// cycles, grouped into frames, reported as averages (text), a per-frame
// listing, or a data file with gnuplot scripts. The frame starts it and stops
// it; the partitioner, the solver and the collision space bracket their work
// with sections. Section calls are serialised by one lock, so worker threads
// may profile too (a name shared by threads running at once shares its start
// time, so such timings are approximate).
//
// Times in milliseconds are cycles / clock rate x 1000. The clock rate is
// measured against the processor clock of the C runtime (CLOCKS_PER_SEC) by a
// 100 ms busy wait; a time asked for before any calibration calibrates first.
//
// Misuse is reported by level-3 warnings (dropped under the default threshold)
// and otherwise ignored; section and frame operations do nothing while timing
// is off.

// Three counts read together. No hardware event counters are read on this
// platform: count0 and count1 are always 0.
struct KaProfileCounters {
    uint64_t cycles;
    uint64_t count0;
    uint64_t count1;
};

// The two hardware-counter selectors; they only choose the labels of the
// count plots (second selector: 0 "VeOps"/"FlOps", 1 "ICache Misses"/"DCache Misses").
struct KaProfileMode {
    int selector0;
    int selector1;
};

// Output styles of KaProfileOutputResults.
enum { kKaProfileAverages = 0, kKaProfileFrameListing = 1, kKaProfileDataFile = 2 };

// Frees every earlier section and frame, resets the output settings (style 0,
// smoothing 0.2, settle time 10 frames), stores the mode, calibrates the clock
// and turns timing on. With logging, every frame is kept; without, only the last.
void KaProfileStartTiming(KaProfileMode mode, int logging);
// Frees the mode, every live section and every frame; timing off.
void KaProfileStopTiming(void);

// Stops every running exclusive section (the named one included), then starts
// the named section (created on first use, in order of first start) and
// counts one call. A null name is ignored.
void KaProfileStartSection(const char *name, int exclusive);
// Stops the named section, adds this run to its counts and returns its
// accumulated time in ms (since the last frame start, or since timing started
// when no frame is used). A section not running warns (level 3) and gives 0.
double KaProfileEndSectionFn(const char *name);
// The same, but the counts keep only this run, whose time in ms is returned.
double KaProfileEndSectionInterval(const char *name);
// Stops every running section that was started as exclusive.
void KaProfileEndExclusiveSections(void);

// Bracket one frame. A frame start after a recorded frame clears every
// section's counts; a frame end stops sections left running (warning at level
// 3 for each) and records one snapshot per section.
void KaProfileStartFrame(void);
void KaProfileEndFrame(void);

// The named section's time in the last recorded frame, in ms; 0 without
// frames or for an unknown name. Warns (level 3) while a frame is under way.
double KaProfileGetSectionTime(const char *name);
// All section cycles of all recorded frames / number of frames, in ms; 0
// without frames.
double KaProfileGetAverageSectionTime(void);
// Cycles per second of the counter; 0 before the first calibration.
uint64_t KaProfileGetClockSpeed(void);
// Measures the clock rate again (100 ms busy wait).
void KaProfileRecalibrate(void);
// Style (0-2), smoothing factor in [0, 1] of the data file, settle time in
// frames (0-255). A factor outside [0, 1] or a settle time outside 0-255 warns
// (level 0) and the previous value is kept.
void KaProfileSetOutputStyle(int style, float smoothing, int settleTime);
// Reports in the current style: info lines (styles 0, 1) or the files
// "KaProfile.dat", "cyclePlot.gpt", "timesCalledPlot.gpt", "count0Plot.gpt"
// and "count1Plot.gpt" in the working directory (style 2). Recalibrates
// first. Without recorded frames nothing is reported or written.
void KaProfileOutputResults(void);

// Inspection: recorded frames, the number of the last one (-1 without
// frames), and the calls counted for a live section (0 when unknown).
int KaProfileGetFrameCount(void);
int KaProfileGetLastFrameNumber(void);
int KaProfileGetSectionTimesCalled(const char *name);

// Reads the three counts now.
KaProfileCounters KaProfileReadCounters(void);
// Cycles in seconds at the current clock rate, calibrating first when the rate
// is still unknown.
double KaProfileCyclesToSeconds(uint64_t cycles);

#endif
