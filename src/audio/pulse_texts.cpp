/*
 * Holds the user's sentences for both kinds of capture and joins them with a reason where one is
 * known. Both tables fill the same fields, so the capture code needs no wording of its own per
 * device.
 */
#include "audio/pulse_texts.h"

#include <pulse/error.h>

namespace dravik {

namespace {

// The values are matched to the fields of CaptureTexts by position, so a new field needs its text
// at the same place in both tables.
constexpr CaptureTexts kMicTexts{
    "No microphone found. Connect one and check Sound settings.",
    "Microphone unavailable: ",
    ". Check the input device in Sound settings.",
    "Unsupported microphone sample format: ",
    "Could not open microphone: ",
    "Could not start microphone: ",
    "The microphone is gone, so it is not recorded now. Connect one or choose another input "
    "device in Sound settings; recording resumes on its own.",
    "The sound server stopped, so the microphone is not recorded now. Recording resumes on its "
    "own once the sound server runs again.",
    "The microphone cannot be recorded now (",
    "). Choose another input device in Sound settings; recording resumes on its own.",
    "Dravik microphone",
};

// The empty text is the tail after a configuration error: for system audio the message ends with
// the reason.
constexpr CaptureTexts kSystemTexts{
    "No speakers or headphones found. System audio capture records what the default output device "
    "plays.",
    "System audio unavailable: ",
    "",
    "Unsupported system audio sample format: ",
    "Could not open system audio: ",
    "Could not start system audio: ",
    "The speakers or headphones are gone, so system audio is not recorded now. Connect them or "
    "choose another output device in Sound settings; recording resumes on its own.",
    "The sound server stopped, so system audio is not recorded now. Recording resumes on its own "
    "once the sound server runs again.",
    "System audio cannot be recorded now (",
    "). Choose another output device in Sound settings; recording resumes on its own.",
    "Dravik system audio",
};

}  // namespace

const CaptureTexts& capture_texts(CaptureDevice device) {
  return device == CaptureDevice::microphone ? kMicTexts : kSystemTexts;
}

// The reason lands inside the parentheses, as in "The microphone cannot be recorded now (Could not
// open microphone: …). Choose another input device…", so it should not end with a full stop.
std::string unusable_text(const CaptureTexts& texts, const std::string& why) {
  return std::string(texts.unusable) + why + texts.unusable_tail;
}

std::string pulse_error(int code) { return pa_strerror(code); }

}  // namespace dravik
