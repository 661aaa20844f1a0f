import { captureStore, type CaptureSnapshot } from '../stores/captureStore';
import { useStore } from './useStore';

export function useCapture(): CaptureSnapshot;
export function useCapture<S>(select: (s: CaptureSnapshot) => S): S;
export function useCapture<S>(select?: (s: CaptureSnapshot) => S): S | CaptureSnapshot {
  return useStore(captureStore, select);
}
