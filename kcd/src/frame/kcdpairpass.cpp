/*
 * Holds back growth of shared int settings while any pair pass is open, so tests in a pass read
 * the value from the pass's start. One mutex guards the open-pass count and a fixed table of noted
 * raises. The End that closes the last pass applies the notes, each the largest value asked, and
 * empties the table. Outside a pass, or with the table full, a raise applies at once and can only
 * increase the setting.
 */
#include "kcd/src/frame/kcdpairpass.h"

#include <mutex>

namespace {

// Settings a pass may grow: the module has eight (four height-field and four
// triangle-list buffer sizes); room for more.
enum { kMaxNotes = 16 };

struct Note {
    int *setting;
    int value;
};

std::mutex sPairPassLock;
int sOpenPasses = 0;
int sNoteCount = 0;
Note sNotes[kMaxNotes];

void raiseNow(int *setting, int value)
{
    int current = __atomic_load_n(setting, __ATOMIC_RELAXED);
    // A failed exchange reloads current, so the loop stops once value is no longer larger; a
    // setting never shrinks here.
    while (current < value &&
           !__atomic_compare_exchange_n(setting, &current, value, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

} // namespace

void LokcPairPassBegin(void)
{
    std::lock_guard<std::mutex> guard(sPairPassLock);
    ++sOpenPasses;
}

void LokcPairPassEnd(void)
{
    std::lock_guard<std::mutex> guard(sPairPassLock);
    if (sOpenPasses > 0)
        --sOpenPasses;
    if (sOpenPasses > 0)
        return;
    for (int i = 0; i < sNoteCount; ++i)
        raiseNow(sNotes[i].setting, sNotes[i].value);
    sNoteCount = 0;
}

bool LokcPairPassIsOpen(void)
{
    std::lock_guard<std::mutex> guard(sPairPassLock);
    return sOpenPasses > 0;
}

int LokcGrownSettingRead(const int *setting) { return __atomic_load_n(setting, __ATOMIC_RELAXED); }

int LokcGrownSettingRaise(int *setting, int value)
{
    // A test grows a setting only when its buffer filled: rare enough for a lock.
    std::lock_guard<std::mutex> guard(sPairPassLock);
    if (sOpenPasses > 0) {
        for (int i = 0; i < sNoteCount; ++i)
            if (sNotes[i].setting == setting) {
                if (sNotes[i].value < value)
                    sNotes[i].value = value;
                const int now = LokcGrownSettingRead(setting);
                // Reports the larger of the present and noted values: present 64, noted 128 gives
                // 128.
                return now > sNotes[i].value ? now : sNotes[i].value;
            }
        if (sNoteCount < kMaxNotes) {
            sNotes[sNoteCount++] = {setting, value};
            const int now = LokcGrownSettingRead(setting);
            return now > value ? now : value;
        }
    }
    raiseNow(setting, value);
    return LokcGrownSettingRead(setting);
}
