#ifndef KCDPAIRPASS_H
#define KCDPAIRPASS_H

// Pair passes: a caller (the class layer's bridge) runs many pair tests of
// one step at once on several threads. A few pair tests grow a process-wide
// setting when their raw contact buffer fills (the height-field tests double
// their buffer size). Inside a pass every test must read the value the
// setting had when the pass began, whichever thread runs it and in whatever
// order, or a step's results would depend on the thread count: while a pass
// runs, growth is noted and applied when the last pass ends. Outside passes
// it takes effect at once, as it always did. Settings are read and written
// atomically, so a pass of one space and a lone test of another may run at
// the same time.

// Opens a pass (passes may overlap, from different threads); the end of the
// last one open applies the growth noted meanwhile (each setting takes the
// largest value asked of it).
void LokcPairPassBegin(void);
void LokcPairPassEnd(void);
// Whether a pass is open (for tests).
bool LokcPairPassIsOpen(void);

// The setting's value (one atomic read).
int LokcGrownSettingRead(const int *setting);
// Raises the setting to `value` when it is smaller: at once outside passes,
// when the last pass ends inside one. Returns the value the setting has or
// will have once the pass ends. When the note cannot be kept (more settings
// grown in one pass than the module has), the setting grows at once.
int LokcGrownSettingRaise(int *setting, int value);

#endif
