// Doubly linked list with its nodes from an allocator class (a stateless class
// that forwards Alloc(size, alignment) and Free(p) to a subsystem's pool).
#pragma once
#include <new>

// Keeps values in a chain of nodes that ends in null on both sides, with head, tail and count
// updated together on each insertion and removal. Node memory comes from the allocator and the
// value is copied into it, so NewNode and DeleteNode must be used as a pair. Iterators are bare
// node pointers: they don't keep a node alive, and one left on a removed node dangles.
template <typename T>
struct cListNode {
    T value;
    cListNode* pPrev;
    cListNode* pNext;
};

template <typename T, typename A>
class cList {
public:
    typedef cListNode<T> Node;

    class cIterator {
    public:
        cIterator() : m_pNode(nullptr) {}
        explicit cIterator(Node* node) : m_pNode(node) {}

        bool IsValid() const { return m_pNode != nullptr; }
        explicit operator bool() const { return m_pNode != nullptr; }
        T& operator*() const { return m_pNode->value; }
        T* operator->() const { return &m_pNode->value; }
        // Yields null past the last node, which is how a loop ends; a null iterator must not be
        // stepped or dereferenced.
        cIterator& operator++() {
            m_pNode = m_pNode->pNext;
            return *this;
        }
        cIterator& operator--() {
            m_pNode = m_pNode->pPrev;
            return *this;
        }
        bool operator==(const cIterator& other) const { return m_pNode == other.m_pNode; }
        Node* GetNode() const { return m_pNode; }

    private:
        Node* m_pNode;
    };

    cList() : m_pHead(nullptr), m_pTail(nullptr), m_nCount(0) {}
    ~cList() {
        Node* node = m_pHead;
        while (node) {
            // The link is read first because DeleteNode gives the node's memory back.
            Node* next = node->pNext;
            DeleteNode(node);
            node = next;
        }
        m_pHead = m_pTail = nullptr;
        m_nCount = 0;
    }
    // The list owns its nodes; copies would free them twice.
    cList(const cList&) = delete;
    cList& operator=(const cList&) = delete;

    // Only the value is constructed in the raw memory, so the links are set by hand. The node
    // comes back unlinked and uncounted; AddToFront does both.
    Node* NewNode(const T& value) {
        void* mem = m_allocator.Alloc(static_cast<int>(sizeof(Node)), alignof(Node) > 4 ? alignof(Node) : 4);
        if (!mem) return nullptr;
        Node* node = static_cast<Node*>(mem);
        ::new (static_cast<void*>(&node->value)) T(value);
        node->pPrev = nullptr;
        node->pNext = nullptr;
        return node;
    }

    void DeleteNode(Node* node) {
        if (!node) return;
        node->value.~T();
        m_allocator.Free(node);
    }

    // False, with the list unchanged, when the allocator has no node to give.
    bool AddToFront(const T& value) {
        Node* node = NewNode(value);
        if (!node) return false;
        if (m_pHead) {
            m_pHead->pPrev = node;
            node->pNext = m_pHead;
        } else {
            // In an empty list the new node is the last one too.
            m_pTail = node;
        }
        m_pHead = node;
        ++m_nCount;
        return true;
    }

    cIterator First() const { return cIterator(m_pHead); }
    cIterator Last() const { return cIterator(m_pTail); }
    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    // The iterator must point at a node of this list.
    void Remove(cIterator it) {
        Node* node = it.GetNode();
        // Both tests can hold: removing a sole node takes its null links into head and tail, which
        // leaves the list empty.
        if (node == m_pHead) m_pHead = node->pNext;
        if (node == m_pTail) m_pTail = node->pPrev;
        if (node->pPrev) node->pPrev->pNext = node->pNext;
        if (node->pNext) node->pNext->pPrev = node->pPrev;
        node->pPrev = nullptr;
        node->pNext = nullptr;
        --m_nCount;
        DeleteNode(node);
    }

private:
    Node* m_pHead;
    Node* m_pTail;
    int m_nCount;
    A m_allocator;
};
