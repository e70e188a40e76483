#ifndef KAQHULL_H
#define KAQHULL_H

// Sessions of the Qhull library (the system's reentrant libqhull_r), shared by
// every module that builds hulls or triangulations with it.
//
// A session owns one Qhull state (qhT) of its own: there is no process-wide
// Qhull state, so sessions live side by side. Everything Qhull prints goes to
// the session's memory stream, never to standard output or standard error.
// Qhull's errors and warnings (message codes 6000 to 7999) are reported as
// warnings at level 0 (KaWarning, the handler the class layer's ZkWarning also
// reaches), one warning per message, without Qhull's "QHnnnn" code prefix and
// cut at kKaQhullMessageMax - 1 characters; all other text (traces, summaries,
// the context Qhull prints after an error) is discarded. Messages are
// delivered when the call that produced them returns. To tell messages
// apart, runs put Qhull's annotation option 'Ta' first in the command
// ("qhull Ta ..."), so Qhull's texts that quote the command show it.
//
// Qhull reports failures with longjmp. KaQhullSessionRun catches them inside
// qh_new_qhull; every later Qhull call must go through KaQhullSessionCall,
// which catches them at its own setjmp. Qhull's own allocations go through
// malloc and free, not through the memory hooks: the system library cannot be
// given ours.
//
// A session is used by one thread at a time; different sessions may run on
// different threads.

struct qhT;
typedef struct qhT qhT;

struct KaQhullSession;

enum { kKaQhullMessageMax = 2048 };

// A new session with a fresh Qhull state and its message stream, or null with
// a warning (level 0) when memory or the stream cannot be had.
KaQhullSession *KaQhullSessionCreate(void);
// Releases what Qhull holds (as KaQhullSessionRelease, reporting nothing),
// closes the stream and frees the session. Null does nothing.
void KaQhullSessionDestroy(KaQhullSession *session);

// Runs qh_new_qhull on `count` points of `dim` coordinates each (count * dim
// doubles, x0 y0 ... x1 y1 ...). The points stay the caller's: they must not
// change or go away until the session is released. `command` is Qhull's
// command, "qhull" followed by its options. A session that holds a result is
// released first. Returns Qhull's exit code: 0 on success, otherwise the
// session still holds Qhull's memory until it is released. A null session,
// command or point array, dim < 1 or count < 1 warns (level 0) and returns 1
// (Qhull's input error) without calling Qhull.
int KaQhullSessionRun(KaQhullSession *session, int dim, int count, double *points, const char *command);

// A Qhull call made under the session's guard. It may call Qhull functions on
// `qh` and must hold no C++ object with a destructor: a Qhull error leaves it
// through longjmp.
typedef void (*KaQhullCall)(qhT *qh, void *context);
// Calls `call` (qh, context) with Qhull's error exit caught. Returns 0 when it
// finished, otherwise Qhull's exit code (the call was cut short). A session
// that holds no result, or a null call, warns (level 0) and returns 1.
int KaQhullSessionCall(KaQhullSession *session, KaQhullCall call, void *context);

// Frees Qhull's long memory, then its short memory and allocator. Stores in
// *pieces and *bytes (either may be null) the long memory Qhull found still
// allocated (0 and 0 when all was freed). The session can run again. Nothing
// to release (or a null session) gives 0 and 0.
void KaQhullSessionRelease(KaQhullSession *session, int *pieces, int *bytes);

// True while the session holds the result (or the remains) of a run.
bool KaQhullSessionHasResult(const KaQhullSession *session);
// The session's Qhull state, for reading a result; null for a null session.
// Call Qhull functions on it only inside a KaQhullCall.
qhT *KaQhullSessionState(KaQhullSession *session);

#endif
