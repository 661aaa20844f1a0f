#include "shell/render_policy.h"

namespace dravik {

void apply_render_policy(WebKitSettings* settings) {
  // Compositing draws every layer through GL in the web process. Measured under Xvfb (Mesa's
  // software GL), both windows open: the web process holds about 265 MB PSS with it and about
  // 110 MB without, and a second window costs about 65 MB with it and about 8 MB without. Our
  // pages are flat documents with short transitions, which the CPU paints within the frame
  // budget (bench/ui/frame_timing_bench.mjs compares the frames dropped both ways).
  // WebKit's memory-pressure settings released nothing measurable at these sizes, so the
  // defaults stay.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace dravik
