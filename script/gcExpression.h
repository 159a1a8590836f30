// Script nodes: every node evaluates to one float; actions can be commented out and
// are kept in ordered action lists, the bodies of events; values compute a number and
// assignable values can be set. A numeric parameter of a node is a gcDesiredValue.
#pragma once
#include "core/cBase.h"
#include "core/cBaseArray.h"
#include "core/cBasePtr.h"
#include "core/cReadBlock.h"

using gcVisitCallback = void (*)(cBase* from, cBase* to, void* user);

class gcExpression : public cBase {
    cDECLARE_TYPE(gcExpression)

    explicit gcExpression(cBase* owner) : cBase(owner) {}

    // Every node's block holds this empty version-1 block innermost.
    bool Read(cFile& file, cMemPool* pool) override;

    // The virtual interface added here, after cBase's. Evaluated under a script frame
    // (gcEvent::gcStack); without one, context reads give 0.0 and writes do nothing.
    virtual float Evaluate() const = 0;

    // Append the display name of the node's type to the text.
    void GetText(char* out) const;
    void GetTextRecursive(char* out) const;

    // Drops the empty entries at the end of an array of nodes.
    static void TrimExpressionArray(cBaseArrayT<gcExpression>& array);
};

// The start of every node's Read, after opening its own block: the block's version
// lies in [first, last] and the base class's block, nested inside, reads. Otherwise
// the block is skipped and the node keeps what it holds (its defaults, after
// construction).
template <typename Base, typename Node>
bool gcReadNodeBase(Node& node, cReadBlock& block, unsigned int first, unsigned int last, cFile& file,
                    cMemPool* pool) {
    const unsigned int version = block.GetVersion();
    if (version >= first && version <= last && node.Base::Read(file, pool)) return true;
    block.Skip();
    return false;
}

// A node's number; a missing node counts 0.0.
inline float gcEvaluate(const gcExpression* node) { return node ? node->Evaluate() : 0.0f; }

class gcAction : public gcExpression {
    cDECLARE_TYPE(gcAction)

    explicit gcAction(cBase* owner) : gcExpression(owner) {}

    // Version 3: the expression block, then the commented-out flag.
    bool Read(cFile& file, cMemPool* pool) override;
    // An action that does nothing particular has done what it was asked.
    float Evaluate() const override { return 1.0f; }
    virtual void CommentOut(bool out) { m_bCommentedOut = out; }
    bool IsCommentedOut() const { return m_bCommentedOut; }

protected:
    // Concrete actions copy their base part through this.
    void AssignAction(const gcAction& source) { m_bCommentedOut = source.m_bCommentedOut; }

private:
    bool m_bCommentedOut = false;
};

class gcValue : public gcExpression {
    cDECLARE_TYPE(gcValue)

    explicit gcValue(cBase* owner) : gcExpression(owner) {}

    // Version 1 around the expression block.
    bool Read(cFile& file, cMemPool* pool) override;
};

class gcLValue : public gcValue {
    cDECLARE_TYPE(gcLValue)

    explicit gcLValue(cBase* owner) : gcValue(owner) {}

    // Version 1 around the value block.
    bool Read(cFile& file, cMemPool* pool) override;
    virtual void Set(float value) = 0;
};

// An owning, ordered list of nodes: the body of an event or of a flow action.
class gcExpressionList {
public:
    explicit gcExpressionList(cBase* owner) : m_nodes(owner) {}
    gcExpressionList(const gcExpressionList&) = delete;
    // Deep copy of every node into the pool that holds this list.
    gcExpressionList& operator=(const gcExpressionList& other) {
        m_nodes = other.m_nodes;
        return *this;
    }

    bool IsEmpty() const { return m_nodes.GetSize() == 0; }
    int GetSize() const { return m_nodes.GetSize(); }
    gcExpression* Get(int i) const { return m_nodes.Get(i); }
    // Takes ownership of the node, placed at the index (clamped to the list).
    void Insert(int index, gcExpression* node);

    // A nested block (version not checked) holding the nodes as an owned array. The
    // commented-out actions are then moved behind the active ones, in reverse order,
    // so that a run stops at the first of them having run every active one.
    bool Read(cReadBlock& outer);

    // Runs the nodes in order under the innermost frame, stopping at a commented-out
    // action or once the run's return, break or continue flag is set; answers the
    // run's return value. Empty entries are passed over. Without a frame nothing runs
    // and the answer is 0.0.
    float Evaluate() const;

    // Each node, reported as referenced from `from`.
    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) const;

private:
    cBaseArrayT<gcExpression> m_nodes;
};

// A numeric parameter of a node: an optional owned expression, 0.0 when there is none.
class gcDesiredValue {
public:
    explicit gcDesiredValue(cBase* owner) : m_expression(owner) {}
    gcDesiredValue(const gcDesiredValue&) = delete;
    // Deep copy of the other's expression.
    gcDesiredValue& operator=(const gcDesiredValue& other) {
        m_expression = other.m_expression;
        return *this;
    }
    // Takes ownership of the node (it gets the parameter's owner); the previous one goes.
    gcDesiredValue& operator=(gcExpression* expression);

    float Evaluate() const { return gcEvaluate(m_expression.Get()); }
    gcExpression* Get() const { return m_expression.Get(); }
    bool IsEmpty() const { return !m_expression; }

    // A nested version-1 block (version not checked) holding the owned expression.
    bool Read(cReadBlock& outer);
    // Steps over such a block, for readers of versions that dropped a parameter.
    void SkipRead(cReadBlock& outer);
    // Appends the expression's text, or "0" when there is none.
    void GetText(char* out) const;

    void VisitReferences(unsigned int mask, cBase* from, gcVisitCallback callback, void* user,
                         unsigned int options) const;

private:
    cBasePtrT<gcExpression> m_expression;
};
