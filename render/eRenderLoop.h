// The one full-screen frame loop every waiting screen runs: update the body with the
// engine's fixed step, check the exit, draw into a fresh context and present. The
// body decides what is updated and drawn; its exit check decides when to stop.
#pragma once
#include "core/cApp.h"
#include "core/cThread.h"
#include "platform/eConfigBase.h"
#include "platform/eInput.h"
#include "platform/eVideo.h"
#include "render/eDrawContext.h"

template <typename Body>
class eRenderLoopT {
public:
    explicit eRenderLoopT(Body& body) : m_body(body) {}

    // Returns when the platform asks to stop or the body's exit check holds; the
    // frame that sees either is not drawn.
    void Run() {
        eInput::RecheckPresent();
        bool stop = false;
        while (!stop) {
            const cTimeValue step = eConfigBase::s_updateTime;
            if (!cUpdateOS()) stop = true;
            m_body.Update(step);
            m_body.PostUpdate();
            if (m_body.ExitRenderLoop()) stop = true;
            if (stop) {
                cThread::Yield();
                break;
            }
            {
                eDrawContext dc;
                if (m_body.Draw(dc))
                    eVideo::Flip();
                else
                    cThread::Yield();
            }
            if (eVideo::HasExternalScreen()) {
                eVideo::eSetExternalScreen external(true);
                eDrawContext dc;
                m_body.DrawExternal(dc);
                eVideo::Flip();
            }
            ++m_nFrames;
        }
        eVideo::WaitForFinish();
        eVideo::InvalidateTextureCache();
    }

    // Frames drawn by the last Run.
    int GetNumFrames() const { return m_nFrames; }

private:
    Body& m_body;
    int m_nFrames = 0;
};
