// The system dialog: a message box the platform shows for the game on a thread of
// its own. Its shown event runs when it is shown; once the platform has an answer,
// the next frame's Update runs the hidden event with it. This platform shows none.
#pragma once
#include <atomic>

#include "core/cHandle.h"
#include "core/cThread.h"

class gcEvent;

class gcSystemUI : public cThread {
public:
    enum gcUIType : int {};

    gcSystemUI();
    ~gcSystemUI() override;
    gcSystemUI(const gcSystemUI&) = delete;
    gcSystemUI& operator=(const gcSystemUI&) = delete;

    void Run() override;

    void SetupUIOptions(gcUIType type, int user, int optionCount, const gcEvent* shown, const gcEvent* hidden,
                        cHandle subject);
    void SetTitle(const wchar_t*) {}
    void SetMessage(const wchar_t*) {}
    void SetOption(int, const wchar_t*) {}
    // The platform's range of option counts; none here.
    static void GetMinMaxOptions(int* min, int* max);
    void Show();
    void CloseDialog() {}
    // Once a frame on the main thread: takes a completion and runs the hidden event.
    void Update();

    // What the platform dialog does when the user has answered: the results first,
    // then completed; the one-result form leaves the second as it is.
    void Complete(int first);
    void Complete(int first, int second);

    gcUIType GetUIType() const { return m_type; }
    int GetUser() const { return m_nUser; }
    int GetOptionCount() const { return m_nOptions; }
    int GetFirstResult() const { return m_nFirstResult; }
    int GetSecondResult() const { return m_nSecondResult; }
    bool IsCompleted() const { return m_bCompleted.load(std::memory_order_acquire); }
    bool IsShown() const { return m_bShown; }
    bool IsFinished() const { return m_bFinished; }
    const gcEvent* GetShownEvent() const { return m_pShownEvent; }
    const gcEvent* GetHiddenEvent() const { return m_pHiddenEvent; }

    static gcSystemUI s_instance;

private:
    gcUIType m_type{};
    int m_nUser = 0;
    int m_nOptions = 0;
    int m_nFirstResult = 0;
    int m_nSecondResult = -1;
    // The hand-over between the dialog's thread and the main thread.
    std::atomic<bool> m_bCompleted{false};
    bool m_bShown = false;
    bool m_bFinished = false;
    const gcEvent* m_pShownEvent = nullptr;
    const gcEvent* m_pHiddenEvent = nullptr;
    cHandle m_subject;
};
