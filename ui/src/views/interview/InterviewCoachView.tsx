import { useEffect, useState } from 'react';
import { useCapture } from '../../hooks/useCapture';
import { useStore } from '../../hooks/useStore';
import type { Go } from '../../lib/go';
import type { CaptureSnapshot } from '../../stores/captureStore';
import { DoneScreen } from './DoneScreen';
import { InterviewCoachController, pageInterviewCoachDeps } from './interviewCoachStore';
import { QuestionScreen } from './QuestionScreen';
import { SetupScreen } from './SetupScreen';

interface InterviewCoachViewProps {
  go: Go;
}

const activeOf = (s: CaptureSnapshot) => s.status.active;

/** Mock interviews: the set-up with the résumé, each question with its feedback, and the end. */
export function InterviewCoachView({ go }: InterviewCoachViewProps) {
  const [controller] = useState(() => new InterviewCoachController(pageInterviewCoachDeps()));
  const state = useStore(controller.store);
  const captureActive = useCapture(activeOf);

  useEffect(() => {
    void controller.loadResume();
    return () => controller.dispose();
  }, [controller]);

  if (state.phase === 'setup' || state.phase === 'preparing') {
    return <SetupScreen controller={controller} state={state} captureActive={captureActive} go={go} />;
  }
  if (state.phase === 'done') return <DoneScreen controller={controller} state={state} go={go} />;
  return <QuestionScreen controller={controller} state={state} captureActive={captureActive} />;
}
