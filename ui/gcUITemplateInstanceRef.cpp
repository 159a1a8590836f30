// The reference form of a template instance: the outermost instance's handle and the
// template widgets down to a nested one, so saved states can name any instance.
#include "core/cStream.h"
#include "ui/gcUITemplateInstance.h"

namespace {
// Deeper nesting than this is not data but a loop.
constexpr int kMaxTemplateNesting = 64;
}  // namespace

void gcUITemplateInstance::WriteTemplateChain(cOutStream& out) const {
    const gcUITemplateWidgetInstance* container = GetContainer();
    const gcUITemplateInstance* outer = container ? container->GetTemplateInstance() : nullptr;
    if (!outer) {
        out.Write(true);
        out.Write(static_cast<const cHandle&>(GetHandle()));
        return;
    }
    outer->WriteTemplateChain(out);
    out.Write(true);
    out.Write(container->GetHandle().GetValue(), 32, false);
}

void gcUITemplateInstance::Write(cOutStream& out, const gcUITemplateInstance* instance) {
    if (instance) instance->WriteTemplateChain(out);
    out.Write(false);
}

bool gcUITemplateInstance::Read(cInStream& in, gcUITemplateInstance*& instance) {
    instance = nullptr;
    bool more = false;
    in.Read(more);
    if (in.IsUnderflow()) return false;
    if (!more) return true;
    cHandle handle;
    in.Read(handle);
    gcUITemplateInstance* current = dcast<gcUITemplateInstance*>(handle.Get());
    for (int depth = 0;; ++depth) {
        in.Read(more);
        if (in.IsUnderflow()) return false;
        if (!more) break;
        unsigned int sub = 0;
        in.Read(sub, 32, false);
        if (in.IsUnderflow() || depth >= kMaxTemplateNesting) {
            in.SetUnderflow(true);
            return false;
        }
        gcUIWidgetInstance* w = current ? current->GetWidget(cSubHandleT<gcUIWidget>(sub)) : nullptr;
        const gcUITemplateWidgetInstance* holder = dcast<gcUITemplateWidgetInstance*>(w);
        current = holder ? holder->GetNested() : nullptr;
    }
    instance = current;
    return true;
}
