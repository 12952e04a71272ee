#pragma once

// Kernel objects of every kind share one handle table, so CloseHandle and the waits treat them
// alike. Areas other than the synchronisation objects (files, directory searches) register
// their objects through these calls.

#include "platform/internal/waitable.h"
#include "platform/types.h"

#include <memory>

namespace platform::internal {

enum class KernelKind { Event, Semaphore, Mutex, File, Search, Thread, Process, Drive, ChangeNotification, QueueTimer };

class KernelObject : public Waitable {
public:
    explicit KernelObject(KernelKind kind) : kind(kind) {}
    const KernelKind kind;
};

// A handle for `object`; null (ERROR_NO_SYSTEM_RESOURCES) when the table is full. Takes the
// system lock itself.
HANDLE addKernelObject(std::shared_ptr<KernelObject> object);
// The object behind a live handle of that kind; null (ERROR_INVALID_HANDLE) otherwise. Takes the
// system lock itself; the object stays alive while the caller holds it, even when the handle is
// closed meanwhile.
std::shared_ptr<KernelObject> findKernelObject(HANDLE handle, KernelKind kind);
// Frees a live handle of that kind and hands its object back, so that of two callers only one
// gets it; null (ERROR_INVALID_HANDLE) otherwise. Takes the system lock itself.
std::shared_ptr<KernelObject> takeKernelObject(HANDLE handle, KernelKind kind);

} // namespace platform::internal
