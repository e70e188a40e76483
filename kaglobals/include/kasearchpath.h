#ifndef KASEARCHPATH_H
#define KASEARCHPATH_H

// The process-wide data-file search path. Data files (meshes, height maps,
// resources) are looked up first under the name given and then under each
// entry of the path, in order, the entry simply prefixed to the name: every
// entry ends in a separator, so none is inserted.
//
// The default list has 21 entries: "Resources/" and the "Resources/ka_files/"
// folders one to four levels up, beside a "bin" folder and under "demos", and
// last "./". Additions follow them. Paths are at most kKaMaxPath characters;
// a longer one is refused with a warning, never cut. '\\' is accepted as a
// separator in names and entries and becomes '/' when a file is opened.
//
// The path and KaFindFile's buffer are process-wide and unlocked: change the
// path before other threads open files.

enum { kKaMaxPath = 260 };

// Appends a copy of the directory, with "/" added when it ends in neither "/"
// nor "\\". Null or empty does nothing; a directory too long for a path warns
// (level 0) and is not added.
void KaAddSearchPath(const char *directory);
// Appends root + each of the 21 default entries ("/" between when the root
// ends in neither separator). Null or empty does nothing; a root too long for
// a path warns (level 0) and adds nothing.
void KaAddSearchPathRoot(const char *root);
// Frees every added entry; the 21 defaults are current again.
void KaResetSearchPath(void);
// Entry `index` (0-based) of the current list, or null past the end or for a
// negative index.
const char *KaGetSearchPath(int index);

// The first of name, entry 0 + name, entry 1 + name, ... that opens for
// reading, or null. The result lives in one static buffer overwritten by the
// next call. A name too long for a path warns (level 0) and gives null.
const char *KaFindFile(const char *name);

// Writes the full path of the running executable into buffer (`size` bytes)
// and returns it; null when it cannot be found or does not fit.
char *KaGetProcessFileName(char *buffer, int size);
// The same path cut after its last "/" (the directory with its separator);
// null on the same failures.
char *KaGetProcessDirectory(char *buffer, int size);

// Tries `attempt` on name, then on entry 0 + name, entry 1 + name, ..., each
// path built with every '\\' turned into '/', until one returns true; returns
// whether one did. A name longer than kKaMaxPath warns (level 0, naming
// `caller`) and tries nothing; joined paths too long are skipped, with one
// warning when nothing was found. The file and stream layers open through it.
typedef bool (*KaSearchAttempt)(const char *path, void *context);
bool KaSearchPathTry(const char *name, const char *caller, KaSearchAttempt attempt, void *context);

#endif
