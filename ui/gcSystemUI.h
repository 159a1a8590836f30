// The system dialog: a message box the platform shows for the game on a thread of
// its own. Its shown event runs when it is shown; once the platform has an answer,
// the next frame's Update runs the hidden event with it. Here the box is drawn over
// the full-screen layer with the console's ROM font and answered on the controller.
#pragma once
#include <atomic>

#include "core/cHandle.h"
#include "core/cThread.h"

class eDrawContext;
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
    // The platform box keeps its own copies of the texts.
    void SetTitle(const wchar_t* text);
    void SetMessage(const wchar_t* text);
    void SetOption(int index, const wchar_t* text);
    // The platform's range of option counts.
    static void GetMinMaxOptions(int* min, int* max);
    void Show();
    // Takes the box down unanswered: the first result is -1.
    void CloseDialog();
    // Once a frame on the main thread: the box reads its controller, then a
    // completion is taken and the hidden event run.
    void Update();

    // Whether the dialog's thread has the box up.
    bool IsBoxUp() const { return m_bBoxUp.load(std::memory_order_acquire); }
    // At the start of a game, while nothing loads: the ROM font the box prints with is
    // taken from the heap for the game (the heap is not to be touched mid-frame while
    // the loader allocates). Release gives it back.
    void Prepare();
    void Release();
    // Main thread, while no frame draws: the box's draw state follows it.
    void CopyUpdateToDrawState();
    // The box over whatever the frame holds (main or render thread).
    bool WillDraw() const { return m_bDrawBox; }
    void Draw(eDrawContext& dc) const;
    // At the end of a game, whose data the events live in: the box is closed, its
    // answer and events dropped, and the font let go (Release).
    void Abandon();
    int GetSelectedOption() const { return m_nSelected; }

    static constexpr int kTitleSize = 64;
    static constexpr int kMessageSize = 256;
    static constexpr int kOptionSize = 32;
    static constexpr int kMaxOptions = 3;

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

    // The platform box: its texts (Windows-1252, as the ROM font prints them), whether
    // it is up, the option under the cursor, and the answer handed to its thread
    // (-2 while the box waits for one, -3 before the first box).
    char m_sTitle[kTitleSize] = {};
    char m_sMessage[kMessageSize] = {};
    char m_sOptions[kMaxOptions][kOptionSize] = {};
    std::atomic<bool> m_bBoxUp{false};
    bool m_bDrawBox = false;
    bool m_bHoldsFont = false;
    int m_nSelected = 0;
    std::atomic<int> m_nAnswer{-3};
    OSSemaphore m_answered;
    void PlatformUpdate();
    void Answer(int result);
};
