/*
 * Gathers one reading of microphone use, a matching call program and the caller's own flags, and
 * writes it as JSON.
 */
#include "system/sharing_status.h"

#include "core/json.h"
#include "system/call_apps.h"

namespace dravik {

SharingStatus probe_sharing_status(bool capturing, bool hidden_from_capture, const SharingProbes& probes) {
  SharingStatus status;
  status.capturing = capturing;
  status.hidden_from_capture = hidden_from_capture;
  status.mic_in_use = probes.microphone_in_use();
  if (status.mic_in_use) status.call_app = match_call_app(probes.process_names());
  return status;
}

std::string sharing_status_json(const SharingStatus& status) {
  auto flag = [](bool on) { return on ? "true" : "false"; };
  std::string out = "{\"call_app\":";
  // A null name covers both an idle microphone, when no programs were listed, and a busy one with
  // no known program running; mic_in_use tells the two apart.
  if (status.call_app) {
    append_json_string(out, *status.call_app);
  } else {
    out += "null";
  }
  out += std::string(",\"mic_in_use\":") + flag(status.mic_in_use) + ",\"capturing\":" + flag(status.capturing) +
         ",\"hidden_from_capture\":" + flag(status.hidden_from_capture) +
         ",\"os_reports_sharing\":" + flag(status.os_reports_sharing) + "}";
  return out;
}

}  // namespace dravik
