#include "kaglobals/include/kaqhull.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <sys/types.h>

extern "C" {
#include <libqhull_r/libqhull_r.h>
#include <libqhull_r/mem_r.h>
}

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"

// How the text is told apart. Qhull's qh_fprintf writes "[QHnnnn]" before
// every message when annotation ('Ta') is on, and "QHnnnn " before errors and
// warnings when it is off. Runs always put 'Ta' first in the command, so each
// message starts with its code and ends where the next one starts. The
// unannotated form is recognised at the start of a line, for what Qhull
// prints before it has read its options.
struct KaQhullSession {
    qhT *qh;
    FILE *stream;
    bool hasResult;
    // Message reader state.
    int code;             // code of the message being read, -1 before the first
    bool lineStart;       // the next character starts a line
    char pending[8];      // characters that may be a code prefix
    int pendingLength;
    char text[kKaQhullMessageMax];
    size_t textLength;
};

namespace {

bool reported(int code) { return code >= MSG_ERROR && code < MSG_STDERR; }

void finishMessage(KaQhullSession *s)
{
    if (reported(s->code) && s->textLength > 0) {
        s->text[s->textLength] = '\0';
        KaWarning(0, "%s", s->text);
    }
    s->textLength = 0;
    s->code = -1;
}

void addText(KaQhullSession *s, char c)
{
    if (reported(s->code) && s->textLength + 1 < sizeof s->text)
        s->text[s->textLength++] = c;
    s->lineStart = c == '\n';
}

// 0: `p` (length n) cannot start a prefix; 1: it may; 2: it is a whole prefix.
int matchPrefix(const char *p, int n, bool atLineStart)
{
    const char *shape;
    if (p[0] == '[')
        shape = "[QH####]";
    else if (p[0] == 'Q' && atLineStart)
        shape = "QH#### ";
    else
        return 0;
    for (int i = 0; i < n; ++i) {
        char want = shape[i];
        bool ok = want == '#' ? (p[i] >= '0' && p[i] <= '9') : p[i] == want;
        if (!ok)
            return 0;
    }
    return shape[n] == '\0' ? 2 : 1;
}

void feed(KaQhullSession *s, char c);

// The pending characters were no prefix: the first is text, the rest is read
// again (a prefix may start inside them).
void flushPending(KaQhullSession *s)
{
    char rest[sizeof s->pending];
    int n = s->pendingLength - 1;
    std::memcpy(rest, s->pending + 1, size_t(n));
    char first = s->pending[0];
    s->pendingLength = 0;
    addText(s, first);
    for (int i = 0; i < n; ++i)
        feed(s, rest[i]);
}

void feed(KaQhullSession *s, char c)
{
    if (s->pendingLength == 0) {
        char start[1] = {c};
        if (matchPrefix(start, 1, s->lineStart) == 1) {
            s->pending[0] = c;
            s->pendingLength = 1;
        } else {
            addText(s, c);
        }
        return;
    }
    // The line-start condition is that of the prefix's first character.
    bool atLineStart = s->pending[0] == 'Q';
    s->pending[s->pendingLength++] = c;
    int match = matchPrefix(s->pending, s->pendingLength, atLineStart);
    if (match == 1)
        return;
    if (match == 0) {
        flushPending(s);
        return;
    }
    finishMessage(s);
    int digits = s->pending[0] == '[' ? 3 : 2;
    int code = 0;
    for (int i = 0; i < 4; ++i)
        code = code * 10 + (s->pending[digits + i] - '0');
    s->code = code;
    s->pendingLength = 0;
    s->lineStart = false;
}

ssize_t streamWrite(void *cookie, const char *data, size_t size)
{
    KaQhullSession *s = static_cast<KaQhullSession *>(cookie);
    for (size_t i = 0; i < size; ++i)
        feed(s, data[i]);
    return ssize_t(size);
}

// Delivers what the last call printed.
void qhullDeliver(KaQhullSession *s)
{
    std::fflush(s->stream);
    while (s->pendingLength > 0)
        flushPending(s);
    finishMessage(s);
    s->lineStart = true;
}

// "qhull Ta ..." for a command "qhull ..." or "qhull"; any other command is
// passed as given, for Qhull to refuse. Null when memory runs out.
char *annotatedCommand(const char *command)
{
    size_t n = std::strlen(command);
    bool qhull = std::strncmp(command, "qhull ", 6) == 0 || std::strcmp(command, "qhull") == 0;
    char *out = static_cast<char *>(KaMemoryAPI.create(n + 4));
    if (!out)
        return nullptr;
    if (!qhull) {
        std::memcpy(out, command, n + 1);
        return out;
    }
    std::memcpy(out, "qhull Ta", 8);
    std::memcpy(out + 8, command + 5, n - 5 + 1);
    return out;
}

void releaseQuietly(KaQhullSession *s, int *pieces, int *bytes)
{
    int curLong = 0, totLong = 0;
    if (s->hasResult) {
        qh_freeqhull(s->qh, !qh_ALL);
        qh_memfreeshort(s->qh, &curLong, &totLong);
        s->hasResult = false;
    }
    if (pieces)
        *pieces = curLong;
    if (bytes)
        *bytes = totLong;
}

} // namespace

KaQhullSession *KaQhullSessionCreate(void)
{
    KaQhullSession *s = static_cast<KaQhullSession *>(KaMemoryAPI.createZeroed(sizeof(KaQhullSession)));
    qhT *qh = static_cast<qhT *>(KaMemoryAPI.createZeroed(sizeof(qhT)));
    FILE *stream = nullptr;
    if (s && qh) {
        cookie_io_functions_t io = {nullptr, streamWrite, nullptr, nullptr};
        stream = fopencookie(s, "w", io);
    }
    if (!stream) {
        KaMemoryAPI.destroy(qh);
        KaMemoryAPI.destroy(s);
        KaWarning(0, "KaQhullSessionCreate: Could not create a Qhull session.\n");
        return nullptr;
    }
    s->qh = qh;
    s->stream = stream;
    s->hasResult = false;
    s->code = -1;
    s->lineStart = true;
    return s;
}

void KaQhullSessionDestroy(KaQhullSession *session)
{
    if (!session)
        return;
    releaseQuietly(session, nullptr, nullptr);
    qhullDeliver(session);
    std::fclose(session->stream);
    KaMemoryAPI.destroy(session->qh);
    KaMemoryAPI.destroy(session);
}

int KaQhullSessionRun(KaQhullSession *session, int dim, int count, double *points, const char *command)
{
    if (!session || !command || !points || dim < 1 || count < 1) {
        KaWarning(0, "KaQhullSessionRun: No session, command or points.\n");
        return qh_ERRinput;
    }
    char *annotated = annotatedCommand(command);
    if (!annotated) {
        KaWarning(0, "KaQhullSessionRun: Out of memory.\n");
        return qh_ERRmem;
    }
    releaseQuietly(session, nullptr, nullptr);
    qh_zero(session->qh, session->stream);
    session->hasResult = true;
    int code = qh_new_qhull(session->qh, dim, count, points, False, annotated, nullptr, session->stream);
    qhullDeliver(session);
    KaMemoryAPI.destroy(annotated);
    return code;
}

int KaQhullSessionCall(KaQhullSession *session, KaQhullCall call, void *context)
{
    if (!session || !session->hasResult || !call) {
        KaWarning(0, "KaQhullSessionCall: No Qhull result to work on.\n");
        return qh_ERRinput;
    }
    qhT *qh = session->qh;
    // Nothing with a destructor lives in this frame: Qhull's error exit
    // longjmps back to here.
    int code = setjmp(qh->errexit);
    if (code == 0) {
        qh->NOerrexit = False;
        call(qh, context);
    }
    qh->NOerrexit = True;
    qhullDeliver(session);
    return code;
}

void KaQhullSessionRelease(KaQhullSession *session, int *pieces, int *bytes)
{
    if (!session) {
        if (pieces)
            *pieces = 0;
        if (bytes)
            *bytes = 0;
        return;
    }
    releaseQuietly(session, pieces, bytes);
    qhullDeliver(session);
}

bool KaQhullSessionHasResult(const KaQhullSession *session) { return session && session->hasResult; }

qhT *KaQhullSessionState(KaQhullSession *session) { return session ? session->qh : nullptr; }
