// The one full-screen frame loop every waiting screen runs: update the body with the
// engine's fixed step, check the exit, draw into a fresh context and present. The
// body decides what is updated and drawn; its exit check decides when to stop.
// Also the render thread that draws an owner's frame while the main thread updates
// the next one.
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

// A worker that draws its owner once per Start into a context on its own stack.
// The owner is set by the main thread before a Start and read by the worker only
// between that Start and the matching WaitForFinish.
template <typename Owner>
class eThreadedRenderLoopT : public cThread {
public:
    // The stack holds a draw context and the whole of the owner's draw.
    static constexpr unsigned int kStackSize = 0x100000;

    eThreadedRenderLoopT() : cThread(0, kNormal, kStackSize, nullptr, 0) {}
    ~eThreadedRenderLoopT() override = default;

    // The frame is handed over here: its game clock is taken before the main thread
    // goes on to advance it for the next frame.
    void Start() override {
        m_gameTime = eVideo::s_gameTime;
        cThread::Start();
    }

    void Run() override {
        eVideo::SetAsRenderThread(true);
        eVideo::s_bRenderThreadRunning = true;
        eDrawContext dc;
        dc.SetGameTime(m_gameTime);
        if (m_pOwner) m_pOwner->Draw(dc);
        eVideo::SetAsRenderThread(false);
        eVideo::s_bRenderThreadRunning = false;
    }

    void SetOwner(Owner* owner) { m_pOwner = owner; }
    Owner* GetOwner() const { return m_pOwner; }

private:
    Owner* m_pOwner = nullptr;
    cTimeValue m_gameTime;
};
