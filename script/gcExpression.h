// Script nodes: every node evaluates to one float; actions can be commented out and
// are kept in ordered action lists, the bodies of events.
#pragma once
#include "core/cBase.h"
#include "core/cBaseArray.h"

class gcExpression : public cBase {
    cDECLARE_TYPE(gcExpression)

    explicit gcExpression(cBase* owner) : cBase(owner) {}

    // The virtual interface added here, after cBase's. Evaluated only under a
    // script frame (gcEvent::gcStack).
    virtual float Evaluate() const = 0;
};

class gcAction : public gcExpression {
    cDECLARE_TYPE(gcAction)

    explicit gcAction(cBase* owner) : gcExpression(owner) {}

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

// An owning, ordered list of nodes: the body of an event.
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

    // Runs the nodes in order under the innermost frame, stopping at a commented-out
    // action or once the run's return, break or continue flag is set; answers the
    // run's return value.
    float Evaluate() const;

private:
    cBaseArrayT<gcExpression> m_nodes;
};
