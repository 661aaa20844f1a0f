#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "transcribe/speech_decoder.h"

namespace dravik {

// A decoder seam for tests: answers each decode with the next scripted result (an empty script
// answers "ok") and records the lengths and first sample address it was given.
class ScriptedDecoder : public SpeechDecoder {
 public:
  struct Log {
    std::mutex mutex;
    std::vector<size_t> sizes;
    std::vector<const float*> data;
    std::vector<std::vector<float>> tails;  // the last samples of each decode, to see padding
    bool released = false;
  };

  ScriptedDecoder(std::deque<Result<std::vector<std::string>>> script, std::shared_ptr<Log> log)
      : m_script(std::move(script)), m_log(std::move(log)) {}
  ~ScriptedDecoder() override {
    std::lock_guard lock(m_log->mutex);
    m_log->released = true;
  }

  Result<std::vector<std::string>> decode(std::span<const float> samples) override {
    {
      std::lock_guard lock(m_log->mutex);
      m_log->sizes.push_back(samples.size());
      m_log->data.push_back(samples.data());
      m_log->tails.emplace_back(samples.end() - std::min<size_t>(samples.size(), 4), samples.end());
    }
    if (m_script.empty()) return std::vector<std::string>{"ok"};
    auto next = std::move(m_script.front());
    m_script.pop_front();
    return next;
  }

 private:
  std::deque<Result<std::vector<std::string>>> m_script;
  std::shared_ptr<Log> m_log;
};

}  // namespace dravik
