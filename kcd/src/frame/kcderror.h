#ifndef KCDERROR_H
#define KCDERROR_H

#include <cstdint>

// The collision module's error table. Every function of the module reports
// misuse and internal failures with LokcError, which looks the code up in an
// error table (the module always passes gLokcCoreErrorList) and sends one line,
// "Lokc: " + the entry's text + a context + "\n", to the runtime's message
// functions at level 0:
//   kind 0 (fatal):   KaFatalError. The default fatal handler ends the
//                     process; a host fatal handler that returns gets control
//                     back, and the reporting function then stops with its
//                     failure result (null, 0 or nothing done).
//   kind 1 (warning): KaWarning; the caller goes on.
//   kind 2 (info):    KaInfo.
// Any other kind reports nothing.
//
// The table is process-wide, exported and writable: a host silences an entry
// by setting its repeat count to 0, or asks for one last showing by setting it
// to 1. Reports read the count, and take the last showing, atomically.

enum LokcErrorKind {
    kLokcErrorFatal = 0,
    kLokcErrorWarning = 1,
    kLokcErrorInfo = 2,
};

// The codes of gLokcCoreErrorList. Entries marked "reserved" are in the table
// but nothing reports them.
enum LokcErrorCode {
    kLokcErrorContextOnlyFatal = 0,      // the context is the whole message
    kLokcErrorContextOnlyWarning = 1,    // the context is the whole message
    kLokcErrorNullArgument = 3,
    kLokcErrorWrongDerivedType = 4,      // reserved
    kLokcErrorAllocationFailed = 5,
    kLokcErrorAssertion = 6,             // reserved
    kLokcErrorSetTransformOnBodyModel = 7, // reserved
    kLokcErrorInvalidModel = 8,
    kLokcErrorInvalidSpace = 9,
    kLokcErrorInvalidGeometry = 10,      // reserved
    kLokcErrorInvalidSpacePair = 11,
    kLokcErrorInvalidModelPair = 12,
    kLokcErrorInvalidIntersectResult = 13,
    kLokcErrorPairWithNullModel = 14,
    kLokcErrorNullTransform = 18,
    kLokcErrorUnbuiltSpace = 19,         // reserved
    kLokcErrorBridgeNotInitialised = 20, // reserved
    kLokcErrorTypeRegistration = 21,
    kLokcErrorResultWithoutContacts = 22,
    kLokcErrorPairWithoutRequest = 23,
    kLokcErrorSpacePairsExhausted = 24,
    kLokcErrorSpaceModelsExhausted = 25, // reserved
    kLokcErrorPairDataExhausted = 26,    // reserved
    kLokcErrorContactPoolFull = 27,
    kLokcErrorMeshWithoutTriangles = 28,
    kLokcErrorMeshNotBuilt = 29,
    kLokcErrorNoIntersectFunction = 30,
    kLokcErrorInvalidRequest = 31,       // reserved
    kLokcErrorInteractionUnregisteredType = 32, // reserved
    kLokcErrorLookupUnregisteredType = 33,      // reserved
    kLokcErrorUnimplementedSafeTime = 34,
    kLokcErrorInvalidTypeId = 35,
    kLokcErrorSpaceNotChanging = 36,
    kLokcErrorSpaceChanging = 37,
    kLokcErrorModelDestroyedInSpace = 38,
    kLokcErrorBoxBoxInvalidTransform = 39,
    kLokcErrorNonSymmetricInertia = 40,
    kLokcErrorAlreadyTerminated = 41,
    kLokcErrorEndMarker = 42,            // ends a table; "No error", fatal
};

// One entry of an error table; a table is an array of entries ended by the
// entry whose code is 42.
struct LokcErrorDescription {
    int16_t code;
    int16_t kind;        // LokcErrorKind
    int16_t repeatCount; // < 1 silent; 1 shown once more with a note, then 0; > 1 always shown
    const char *text;    // "" for the entries without text
};

// The module's table: codes 0, 1 and 3 to 42, each with repeat count 5.
extern LokcErrorDescription gLokcCoreErrorList[];

// The composed message is cut to fit this buffer (terminator included).
enum { kLokcErrorMessageSize = 512 };

// Reports `code` of `table` with `context` (a null context counts as ""):
// "Lokc: " + the entry's text (only for codes 1 to 41) + the context, then
// "\n[This message will not be repeated again!]" when the entry's repeat count
// is exactly 1 (the count then drops to 0), then "\n". A code the table lacks
// uses the end marker's entry (fatal). When text and context do not fit in
// kLokcErrorMessageSize bytes they are cut; the note and the final line break
// are always kept. The text reaches the message functions as "%s", so a "%" in
// it prints unchanged.
void LokcError(LokcErrorDescription *table, int code, const char *context);

// The entry LokcError uses for `code`: the first entry whose code equals it or
// equals 42.
LokcErrorDescription *LokcErrorFindDescription(LokcErrorDescription *table, int code);

#endif
