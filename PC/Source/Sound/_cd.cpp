#include "PC/Source/Sound/_cd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Host/Cd/HostCd.h"
#include "PC/Source/Basic/Timer.h"
#include "Source/g_Log.h"

namespace {

// What the main thread and one loop thread share; the thread keeps its own
// reference, so a thread given up on (detached) never touches freed state.
struct LoopShared {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;   // the main thread's request
  bool ended = false;  // the thread's answer
};

std::atomic<MCIDEVICEID> gDevice{0};
std::atomic<uint32_t> gTrack{0};
std::atomic<double> gLength{0.0};  // seconds, frames included
std::shared_ptr<LoopShared> gLoop;  // main thread
std::thread gThread;

constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr auto kStopWait = std::chrono::milliseconds(2000);

void reportMci(const char* message, MCIERROR error) {
  char text[256] = "";
  mciGetErrorStringA(error, text, sizeof text);
  LOG_ERROR(message, ": ", text);
}

MCIERROR playFrom(uint32_t track) {
  MCI_PLAY_PARMS play{0, MCI_MAKE_TMSF(track, 0, 0, 0), 0};
  return mciSendCommandA(gDevice.load(), MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
}

// Waits one poll; true when the stop request came.
bool waitPoll(LoopShared& s) {
  std::unique_lock<std::mutex> lk(s.lock);
  return s.wake.wait_for(lk, kPoll, [&s] { return s.stop; });
}

void endThread(LoopShared& s) {
  std::lock_guard<std::mutex> lk(s.lock);
  s.ended = true;
  s.wake.notify_all();
}

// The first round's timer is reset by cd_PlayTrack as the track starts, so
// the thread measures from the start of the play however late it runs.
void cd_AutoloopThread(std::shared_ptr<LoopShared> shared, TIMER timer) {
  LoopShared& s = *shared;
  for (bool first = true;; first = false) {
    if (!first) timer_Reset(&timer);
    do {
      if (waitPoll(s)) {
        endThread(s);
        return;
      }
    } while (timer_Update(&timer) < gLength.load());
    const MCIERROR error = playFrom(gTrack.load());
    if (error) {
      reportMci("Couldn't autoloop CD track", error);
      gTrack.store(0);
      endThread(s);
      return;
    }
  }
}

void stopLoopThread() {
  if (!gLoop) return;
  std::shared_ptr<LoopShared> s = std::move(gLoop);
  bool ended;
  {
    std::unique_lock<std::mutex> lk(s->lock);
    s->stop = true;
    s->wake.notify_all();
    ended = s->wake.wait_for(lk, kStopWait, [&s] { return s->ended; });
  }
  if (ended) {
    gThread.join();
  } else {
    // A thread stuck in the device cannot be killed safely: it is left to
    // end by itself, on state of its own.
    LOG_WARNING("Must terminate thread!!", nullptr, nullptr);
    gThread.detach();
  }
}

}  // namespace

bool cd_LoopThreadRunning() { return gLoop != nullptr; }

int cd_Open() {
  if (gDevice.load()) {
    LOG_WARNING("CD Device already opened", nullptr, nullptr);
    return 1;
  }
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "cdaudio";
  if (MCIERROR e = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_SHAREABLE,
                                   reinterpret_cast<DWORD_PTR>(&open))) {
    reportMci("Couldn't open CD device", e);
    return 0;
  }
  MCI_SET_PARMS set{0, MCI_FORMAT_TMSF, 0};
  if (mciSendCommandA(open.wDeviceID, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set))) {
    mciSendCommandA(open.wDeviceID, MCI_CLOSE, 0, 0);
    LOG_ERROR("Couldn't set CD format", nullptr, nullptr);
    return 0;
  }
  gDevice.store(open.wDeviceID);
  gTrack.store(0);
  LOG_INFO("CD Device opened", nullptr, nullptr);
  return 1;
}

int cd_Close() {
  stopLoopThread();
  if (!gDevice.load()) {
    LOG_ERROR("CD Device not opened", nullptr, nullptr);
    return 0;
  }
  if (MCIERROR e = mciSendCommandA(gDevice.load(), MCI_CLOSE, 0, 0)) {
    reportMci("Couldn't close CD device", e);
    return 0;
  }
  LOG_INFO("CD Device closed", nullptr, nullptr);
  gDevice.store(0);
  gTrack.store(0);
  return 1;
}

int cd_PlayTrack(uint32_t track, uint32_t loop) {
  stopLoopThread();
  if (!gDevice.load()) {
    LOG_ERROR("CD Device not opened", nullptr, nullptr);
    return 0;
  }
  if (gTrack.load()) LOG_WARNING("CD Already playing", nullptr, nullptr);
  gTrack.store(track);
  MCI_STATUS_PARMS status{0, 0, MCI_STATUS_LENGTH, track};
  double length = 0.0;
  if (mciSendCommandA(gDevice.load(), MCI_STATUS, MCI_STATUS_ITEM | MCI_TRACK,
                      reinterpret_cast<DWORD_PTR>(&status)) == 0) {
    const DWORD msf = static_cast<DWORD>(status.dwReturn);
    // The exact length (frames of 1/75 s included), so the restart does
    // not cut the end of the track.
    length = MCI_MSF_MINUTE(msf) * 60.0 + MCI_MSF_SECOND(msf) + MCI_MSF_FRAME(msf) / 75.0;
  } else {
    LOG_ERROR("Couldn't get CD status", nullptr, nullptr);
  }
  gLength.store(length);
  if (MCIERROR e = playFrom(track)) {
    reportMci("Couldn't play CD track", e);
    gTrack.store(0);
    return 0;
  }
  // Without a length the thread would restart the track at every poll.
  if (loop == 1 && length > 0.0) {
    auto shared = std::make_shared<LoopShared>();
    TIMER timer;
    timer_Reset(&timer);
    try {
      gThread = std::thread(cd_AutoloopThread, shared, timer);
      gLoop = shared;
    } catch (...) {
      LOG_WARNING("Couldn't init autoloop thread", nullptr, nullptr);
    }
  }
  return 1;
}

int cd_Stop() {
  stopLoopThread();
  if (!gTrack.load()) {
    LOG_WARNING("CD not playing", nullptr, nullptr);
    return 1;
  }
  if (MCIERROR e = mciSendCommandA(gDevice.load(), MCI_STOP, 0, 0)) {
    reportMci("Couldn't stop playing CD", e);
    return 0;
  }
  gTrack.store(0);
  return 1;
}

namespace {
// 1 with *mode, or 0 after a report.
int deviceMode(DWORD* mode) {
  if (!gDevice.load()) {
    LOG_ERROR("CD Device not opened", nullptr, nullptr);
    return 0;
  }
  MCI_STATUS_PARMS status{0, 0, MCI_STATUS_MODE, 0};
  if (mciSendCommandA(gDevice.load(), MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status))) {
    LOG_ERROR("Couldn't get CD status", nullptr, nullptr);
    return 0;
  }
  *mode = static_cast<DWORD>(status.dwReturn);
  return 1;
}
}  // namespace

int cd_IsPlaying() {
  DWORD mode = 0;
  return deviceMode(&mode) && mode == MCI_MODE_PLAY ? 1 : 0;
}

uint32_t cd_GetPlayingTrack() {
  DWORD mode = 0;
  return deviceMode(&mode) && mode == MCI_MODE_PLAY ? gTrack.load() : 0;
}
