import { memo, useEffect, useState } from 'react';
import { useCapture } from '../../hooks/useCapture';
import { useSettings } from '../../hooks/useSettings';
import { useStore } from '../../hooks/useStore';
import { isLiveMeeting } from '../../lib/meeting';
import { MeetingCopilotController, pageMeetingCopilotDeps } from './meetingCopilotStore';
import { MeetingLive } from './MeetingLive';
import { MeetingStartForm } from './MeetingStartForm';
import type { Go } from '../../lib/go';

interface MeetingCopilotViewProps {
  go: Go;
  initialTitle?: string;
}

/** Start and follow a meeting: the start form, or the live transcript beside the copilot chat. */
export const MeetingCopilotView = memo(function MeetingCopilotView({ go, initialTitle = '' }: MeetingCopilotViewProps) {
  const settings = useSettings();
  const [controller] = useState(
    () => new MeetingCopilotController(initialTitle, settings, pageMeetingCopilotDeps()),
  );
  const state = useStore(controller.store);
  const status = useCapture((s) => s.status);

  useEffect(() => {
    controller.loadDocuments();
    return () => controller.dispose();
  }, [controller]);
  useEffect(() => controller.checkModels(), [controller, settings.whisper_model]);

  if (isLiveMeeting(status)) {
    return <MeetingLive controller={controller} state={state} status={status} />;
  }
  return <MeetingStartForm controller={controller} state={state} captureActive={status.active}
    modelName={settings.whisper_model} go={go} />;
});
