#ifndef KACHUNK_H
#define KACHUNK_H

// KaChunk: one block of aligned scratch memory reused from step to step. A
// caller asks for at least n bytes each time; the block grows only when a
// request is larger than any before and never shrinks, so once a scene has
// warmed up a request is a comparison and a return.
//
// A chunk either owns its memory (KaChunkSetAuto; grown through the resize
// hook of KaMemoryAPI) or borrows a caller's buffer (KaChunkSetBuffer); a
// borrowed buffer that is too small is handed to the overflow callback, which
// is expected to give the chunk a larger buffer through KaChunkSetBuffer.
//
// Memory returned by KaChunkGetMem stays valid until the next KaChunkGetMem,
// KaChunkSetAuto, KaChunkSetBuffer or KaChunkTerm on the same chunk. Growth
// keeps the content only as far as the resize hook copies it.

struct KaChunk;

// Called with (chunk, current mem, current size in bytes, required bytes + 16).
typedef void (*KaChunkOverflowCallback)(KaChunk *chunk, void *mem, int size, int required);

// Invariant: memBaseAligned is a multiple of alignment and lies within the
// first alignment bytes of mem.
struct KaChunk {
    void *mem;            // start of the memory, owned or borrowed
    void *memBaseAligned; // first address in mem that is a multiple of alignment
    int size;             // bytes at mem
    int usableSize;       // size - (memBaseAligned - mem)
    int maxRequest;       // largest byte count ever passed to KaChunkGetMem
    int alignment;        // of memBaseAligned, positive
    int ownsMemory;       // 1 when mem came from KaChunkSetAuto
    KaChunkOverflowCallback overflowCallback; // for a borrowed buffer; may be null
};

// Clears every field. A null chunk is ignored.
void KaChunkInit(KaChunk *chunk);
// Frees owned memory, then allocates size + alignment bytes with the create
// hook and owns them. A negative size or an alignment that is not positive
// warns (level 0) and leaves the chunk without memory; a failed allocation is
// a fatal error (level 0) with the same result when the fatal handler returns.
void KaChunkSetAuto(KaChunk *chunk, int size, int alignment);
// Frees owned memory and borrows the caller's buffer of `size` bytes. A
// negative size, a null buffer with a positive size or an alignment that is
// not positive warns (level 0) and leaves the chunk without memory.
void KaChunkSetBuffer(KaChunk *chunk, void *mem, int size, int alignment);
// Makes at least `required` bytes available at the aligned base and returns
// it. Owned memory grows to required + alignment bytes (a warning at level 0
// and null when that fails; the old block is kept, and a request it holds
// returns it as before). A borrowed buffer that is
// too small goes to the overflow callback; null when there is none or it did
// not supply enough (fatal errors at level 1 in the debug configuration).
// A negative request or a null chunk warns (level 0) and returns null.
void *KaChunkGetMem(KaChunk *chunk, int required);
// Frees owned memory; mem becomes null. Alignment, largest request and the
// callback are kept, so the chunk can be set again.
void KaChunkTerm(KaChunk *chunk);

KaChunkOverflowCallback KaChunkGetOverflowCallback(const KaChunk *chunk);
void KaChunkSetOverflowCallback(KaChunk *chunk, KaChunkOverflowCallback callback);
int KaChunkGetAlignment(const KaChunk *chunk);
// The largest byte count asked of KaChunkGetMem so far.
int KaChunkGetMaxRequest(const KaChunk *chunk);

#endif
