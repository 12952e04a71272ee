#pragma once

// Global memory blocks: the byte blocks that streams, the clipboard and data transfers hand
// from one owner to another. A movable block is reached through its handle and locked to get at
// its bytes; a fixed block's handle is its address. Handles of movable blocks are checked on every
// call, so a block used after it was freed is refused.

#include "platform/export.h"
#include "platform/types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// Null when the memory cannot be had (ERROR_NOT_ENOUGH_MEMORY). A block may be empty.
PLATFORM_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T size);
// Resizes, keeping the bytes that fit; with GMEM_ZEROINIT new bytes are 0. A movable block keeps
// its handle; a fixed block moves (its handle changes) only when GMEM_MOVEABLE allows it. Null
// on failure, the block unchanged.
PLATFORM_API HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T size, UINT flags);
// The block's bytes, counting a lock on a movable block; null for a freed or unknown handle.
// The address stays valid until the block is resized or freed.
PLATFORM_API LPVOID GlobalLock(HGLOBAL memory);
// TRUE while locks remain; FALSE when the last one went (ERROR_SUCCESS) or the block was not
// locked (ERROR_NOT_LOCKED).
PLATFORM_API BOOL GlobalUnlock(HGLOBAL memory);
// Its size in bytes; 0 for a freed or unknown handle.
PLATFORM_API SIZE_T GlobalSize(HGLOBAL memory);
// Null when freed; the handle again for a freed or unknown one (ERROR_INVALID_HANDLE).
PLATFORM_API HGLOBAL GlobalFree(HGLOBAL memory);
