/*
 * Turns an error code into one reported line. LokcErrorFindDescription scans a table for the
 * code's entry. LokcError checks and takes that entry's repeat count, builds "Lokc: " + text +
 * context, an optional last-showing note and a line break in a fixed stack buffer, and passes the
 * result to the runtime function chosen by the entry's kind. A report changes the shared table
 * only when a repeat count drops from 1 to 0. Any table passed in must end with an entry of code
 * 42, since that entry is what stops the scan.
 */
#include "kcd/src/frame/kcderror.h"

#include <cstring>

#include "kaglobals/include/kamessage.h"

// Ordered by code, with no entry for 2, so a report of 2 falls through to the final fatal entry
// 42. Each count starts at 5, and LokcError never lowers a count above 1, so these entries keep
// showing until a host writes 1 or 0.
LokcErrorDescription gLokcCoreErrorList[] = {
    {0, kLokcErrorFatal, 5, ""},
    {1, kLokcErrorWarning, 5, ""},
    {3, kLokcErrorFatal, 5, "Function called with null pointer as argument "},
    {4, kLokcErrorFatal, 5, "object not of correct derived type: expecting object of type "},
    {5, kLokcErrorFatal, 5, "Allocation failed for object of type: "},
    {6, kLokcErrorFatal, 5, "Assertion failed: "},
    {7, kLokcErrorWarning, 5,
     "Invalid use of LokcModelSetTransform(),: This LokcModel's transform is automatically updated "
     "from a LokdBody transform "},
    {8, kLokcErrorFatal, 5, "Invalid LokcModelID."},
    {9, kLokcErrorFatal, 5, "Invalid LokcSpaceID."},
    {10, kLokcErrorFatal, 5, "Invalid LokcGeometryID."},
    {11, kLokcErrorFatal, 5, "Invalid LokcSpacePairID."},
    {12, kLokcErrorFatal, 5, "Invalid LokcModelPair pointer."},
    {13, kLokcErrorFatal, 5, "Invalid LokcIntersectResult pointer."},
    {14, kLokcErrorFatal, 5, "LokcModelPair contains null model pointer(s),."},
    {15, kLokcErrorFatal, 5, ""},
    {16, kLokcErrorFatal, 5, ""},
    {17, kLokcErrorFatal, 5, ""},
    {18, kLokcErrorFatal, 5, "Expected non null transform pointer."},
    {19, kLokcErrorFatal, 5, "SpaceUpdate called on unbuilt space.  Invoke SpaceBuild(),"},
    {20, kLokcErrorFatal, 5, "Attempt to SetBody(), without Initializing dynamics bridge (BridgeInit(),),"},
    {21, kLokcErrorFatal, 5,
     "Failed to register new geometry type. Ensure sufficient number of geometries in LokcInit()."},
    {22, kLokcErrorFatal, 5, "Invalid Intersect Result. Output contact array pointer must exist."},
    {23, kLokcErrorFatal, 5, "Invalid Intersect Request (%s),."},
    {24, kLokcErrorFatal, 5,
     "Out of memory for LokcModelPairs in LokcSpace. Resizing not implemented. Please use a larger "
     "number of pairs in LokcAxisSortCreate."},
    {25, kLokcErrorFatal, 5,
     "Out of memory for LokcModels in LokcSpace. Resizing not implemented. Please use a larger number "
     "of models in LokcAxisSortCreate."},
    {26, kLokcErrorWarning, 5, "Ran out of memory for PairData objects."},
    {27, kLokcErrorWarning, 5, "Internal error: Ran out of contact in pool, "},
    {28, kLokcErrorWarning, 5, "TriangleMesh has no triangles, cannot build triangle mesh."},
    {29, kLokcErrorFatal, 5,
     "TriangleMesh is not built - the function LokcTriangleMeshBuild(mesh), shoud be called."},
    {30, kLokcErrorWarning, 5,
     "No intersection function available for this pair combination. Pair will be ignored. This could "
     "also be due to an invalid Request for the given pair: "},
    {31, kLokcErrorWarning, 5, "Invalid Request "},
    {32, kLokcErrorWarning, 5,
     "Attempt to register an interaction involving an unregistered geometry type. Interaction "
     "ignored. Pair combination was "},
    {33, kLokcErrorWarning, 5,
     "Attempt to find an interaction involving an unregistered geometry type. Empty interaction will "
     "be used for debug version, but release version will produce undefined behaviour."},
    {34, kLokcErrorWarning, 5, "Unimplemented case in LokcSafeTime in "},
    {35, kLokcErrorWarning, 5,
     "Attempt to register an interaction involving an invalid geometry type. Failure to register "
     "geometry type before registering interactions?"},
    {36, kLokcErrorWarning, 5,
     "Attempt to use a state-modification function while LokcSpaceIsChanging() is false. Call "
     "LokcSpaceBeginChanges() first. Function name: "},
    {37, kLokcErrorWarning, 5,
     "Attempt to use a state-query function while LokcSpaceIsChanging() is true. Call "
     "LokcSpaceEndChanges() first. Function name: "},
    {38, kLokcErrorWarning, 5, "LokcModelDestroy: model being destroyed while still in an LokcSpace."},
    {39, kLokcErrorWarning, 5, "LokcBoxBox: internal error due to invalid transform."},
    {40, kLokcErrorWarning, 5, "LokcGeometryGetMassProperties: Inertia tensor matrix is non-symmetric."},
    {41, kLokcErrorWarning, 5, "LokcTerm: LokcLokcFramework already terminated."},
    {42, kLokcErrorFatal, 5, "No error"},
};

namespace {

// Added only on the showing that takes a count from 1 to 0; its 43 characters are kept out of the
// room given to text and context.
const char kLastShowingNote[] = "\n[This message will not be repeated again!]";

// Appends at most `room` characters of `text` at buffer + *length.
void errorAppend(char *buffer, size_t *length, size_t room, const char *text)
{
    // A null text, such as a null context, appends nothing.
    if (!text)
        return;
    size_t n = std::strlen(text);
    // Cuts rather than fails: the room the caller passes keeps every copy inside the buffer and
    // leaves the zero-initialised last byte as the terminator.
    if (n > room)
        n = room;
    std::memcpy(buffer + *length, text, n);
    *length += n;
}

} // namespace

LokcErrorDescription *LokcErrorFindDescription(LokcErrorDescription *table, int code)
{
    LokcErrorDescription *entry = table;
    // Linear scan from the start. The end marker stops it, so an absent code and code 42 itself
    // both return the last entry.
    while (entry->code != code && entry->code != kLokcErrorEndMarker)
        ++entry;
    return entry;
}

void LokcError(LokcErrorDescription *table, int code, const char *context)
{
    LokcErrorDescription *entry = LokcErrorFindDescription(table, code);
    // Codes 0 and 42, and any code that lands on the end marker, get no table text, so "No error"
    // never shows and the context alone is the message.
    const char *text = (code >= 1 && code <= 41) ? entry->text : "";
    // Pair tests of one step may report from several threads: the count is
    // read once, and the last showing goes to the one report that takes the
    // count from 1 to 0.
    int16_t count = __atomic_load_n(&entry->repeatCount, __ATOMIC_RELAXED);
    // A count of 0 or below, set by a host or left by a last showing, silences the entry before
    // any buffer work.
    if (count < 1)
        return;
    const bool lastShowing = count == 1;
    // If another thread already swapped 1 for 0, the exchange fails and this report is dropped, so
    // the note appears once. Counts above 1 skip the exchange and stay as they are.
    if (lastShowing &&
        !__atomic_compare_exchange_n(&entry->repeatCount, &count, static_cast<int16_t>(0), false, __ATOMIC_RELAXED,
                                     __ATOMIC_RELAXED))
        return;
    const char *note = lastShowing ? kLastShowingNote : "";

    // "Lokc: " + text + context share what the note and the line break leave.
    char message[kLokcErrorMessageSize] = {};
    const size_t tail = std::strlen(note) + 1;
    // One byte is kept for the terminator and tail for note plus line break, so text and context
    // share 511 - 44 = 467 characters with the note and 511 - 1 = 510 without it.
    const size_t limit = sizeof(message) - 1 - tail;
    size_t length = 0;
    // Each call gets only what is left below the limit, so a long text leaves less room for the
    // context.
    errorAppend(message, &length, limit - length, "Lokc: ");
    errorAppend(message, &length, limit - length, text);
    errorAppend(message, &length, limit - length, context);
    // The room is exactly the note's length plus one, so the note is always copied whole and "\n"
    // then takes the last reserved byte.
    errorAppend(message, &length, tail, note);
    errorAppend(message, &length, 1, "\n");

    // The message is passed as the argument of "%s", so a "%" in a context is never read as a
    // format directive.
    switch (entry->kind) {
    case kLokcErrorFatal:
        KaFatalError(0, "%s", message);
        break;
    case kLokcErrorWarning:
        KaWarning(0, "%s", message);
        break;
    case kLokcErrorInfo:
        KaInfo(0, "%s", message);
        break;
    // A kind outside 0 to 2 drops the message even though its count was already taken.
    default:
        break;
    }
}
