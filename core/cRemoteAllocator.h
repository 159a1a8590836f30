// First-fit allocator for address ranges the CPU never touches (video memory the
// graphics processor writes): all bookkeeping lives in a separate array of tag records.
#pragma once
#include <cstdint>

class cRemoteAllocator {
public:
    // One sub-range of the managed range, or a spare record.
    class cTag {
    public:
        // The usable address: the start rounded up to the alignment asked for.
        uintptr_t GetAddr() const;

        uintptr_t GetAddress() const { return m_address; }
        unsigned int GetAlignment() const { return m_alignment; }
        unsigned int GetSize() const { return m_sizeWord >> 1; }
        bool IsFree() const { return (m_sizeWord & 1) != 0; }

        // Neighbours in the address ring.
        const cTag* GetPrev() const { return m_prev; }
        const cTag* GetNext() const { return m_next; }
        // Neighbours in the free ring, or in the unused ring for a spare record.
        const cTag* GetPrevFree() const { return m_prevFree; }
        const cTag* GetNextFree() const { return m_nextFree; }

    private:
        friend class cRemoteAllocator;

        void SetSize(unsigned int size, bool free) { m_sizeWord = (size << 1) | (free ? 1u : 0u); }

        uintptr_t m_address = 0;     // start of the sub-range before alignment
        unsigned int m_alignment = 0;
        unsigned int m_sizeWord = 0; // size << 1, bit 0 set while free
        cTag* m_prev = nullptr;
        cTag* m_next = nullptr;
        cTag* m_prevFree = nullptr;
        cTag* m_nextFree = nullptr;
    };

    // The size word keeps 31 bits of size.
    static constexpr unsigned int kMaxSize = 0x7FFFFFFFu;

    cRemoteAllocator(const char* name, int tagCount, cTag* tags, bool option);
    cRemoteAllocator(const cRemoteAllocator&) = delete;
    cRemoteAllocator& operator=(const cRemoteAllocator&) = delete;

    // Starts over on [base, base + size); returns the one free tag covering it.
    cTag* Reset(uintptr_t base, unsigned int size, unsigned int alignment);
    // Alignment 0 means the default alignment; null when nothing fits.
    cTag* Allocate(unsigned int size, unsigned int alignment);
    void Free(cTag* tag);
    cTag* GetUnusedTag();

    const char* GetName() const { return m_name; }
    int GetTagCount() const { return m_tagCount; }
    unsigned int GetAllocatedBytes() const { return m_allocatedBytes; }
    unsigned int GetTotalSize() const { return m_totalSize; }
    const cTag* GetAddressRing() const { return m_addressRing; }
    const cTag* GetFreeRing() const { return m_freeRing; }
    const cTag* GetUnusedRing() const { return m_unusedRing; }

private:
    // The free ring and the unused ring share the second pair of links.
    static void LinkAppend(cTag*& head, cTag* tag);
    static void LinkRemove(cTag*& head, cTag* tag);
    void AddressRemove(cTag* tag);
    // Clears a record that no longer covers anything and parks it in the unused ring.
    void Retire(cTag* tag);

    char m_name[32];
    int m_tagCount;
    cTag* m_tags;
    cTag* m_addressRing = nullptr;
    cTag* m_freeRing = nullptr;
    cTag* m_unusedRing = nullptr;
    unsigned int m_allocatedBytes = 0;
    unsigned int m_totalSize = 0;
    uintptr_t m_baseAddress = 0;
    unsigned int m_defaultAlignment = 1;
    bool m_option; // kept for the creator; the allocator itself never reads it
};

// An allocator carrying its own N tag records, so at most N ranges exist at once.
template <int N>
class cRemoteAllocatorT : public cRemoteAllocator {
public:
    cRemoteAllocatorT(const char* name, bool option) : cRemoteAllocator(name, N, m_inlineTags, option) {}

private:
    cTag m_inlineTags[N];
};
