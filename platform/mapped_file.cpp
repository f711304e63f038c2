#include "mapped_file.h"

#include "errors.h"
#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

namespace redumiro {

namespace {

// The mappings alive, for the SIGBUS handler: it may only look at lock-free atomics. Each photo
// being decoded holds one slot, so this is far more than a run ever maps at once; a file that
// finds no free slot is read instead of mapped.
constexpr int kSlots = 256;
struct TSlot {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
};
TSlot g_slots[kSlots];
std::atomic<bool> g_slotTaken[kSlots];
struct sigaction g_previous {};

std::uintptr_t PageSize()
{
    static const std::uintptr_t size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// A read past the end of a file that shrank under its mapping. The pages from the one that
// faulted to the mapping's end are replaced by private zero pages and the read is made again;
// mmap is a plain system call, safe here. Any other SIGBUS goes where it went before.
void OnBusError(int signal, siginfo_t* info, void* context)
{
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (TSlot& slot : g_slots) {
        const std::uintptr_t start = slot.start.load(std::memory_order_acquire);
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (start == 0 || address < start || address >= end)
            continue;
        const std::uintptr_t page = address & ~(PageSize() - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED)
            return;
        break;
    }
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction)
            g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default action: returning makes the read fault again, now without this handler.
    ::signal(SIGBUS, SIG_DFL);
}

void InstallBusErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

int TakeSlot(const std::uint8_t* data, std::size_t size)
{
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_slotTaken[i].compare_exchange_strong(expected, true)) {
            const auto start = reinterpret_cast<std::uintptr_t>(data);
            g_slots[i].end.store(start + size, std::memory_order_release);
            g_slots[i].start.store(start, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int i)
{
    g_slots[i].start.store(0, std::memory_order_release);
    g_slots[i].end.store(0, std::memory_order_release);
    g_slotTaken[i].store(false, std::memory_order_release);
}

} // namespace

TMappedFile::TMappedFile(const std::string& path)
{
    const TReadableFile file(path);
    identity_ = file.Identity();
    mode_ = file.Mode();
    modified_ = file.Modified();
    const std::size_t size = file.Size();
    if (size == 0)
        return;

    InstallBusErrorHandler();
    void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Fd(), 0);
    if (mapping != MAP_FAILED) {
        slot_ = TakeSlot(static_cast<const std::uint8_t*>(mapping), size);
        if (slot_ >= 0) {
            data_ = static_cast<const std::uint8_t*>(mapping);
            size_ = size;
            mapped_ = true;
            return;
        }
        ::munmap(mapping, size);
    }
    copy_ = file.Read(size);
    data_ = copy_.data();
    size_ = copy_.size();
}

TMappedFile::~TMappedFile()
{
    if (!mapped_)
        return;
    // Forgotten by the handler before the pages go, so it never maps zeros over memory that is
    // no longer this mapping.
    ReleaseSlot(slot_);
    ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

} // namespace redumiro
