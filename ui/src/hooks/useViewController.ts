import { useEffect, useState } from 'react';

export interface ViewController {
  /** The view is shown: first reads. */
  open(): void;
  /** The view goes away: pending work is finished or dropped. */
  dispose(): void;
}

/** One controller for the life of the calling view, opened when it is shown and disposed when it goes. */
export function useViewController<C extends ViewController>(create: () => C): C {
  const [controller] = useState(create);
  useEffect(() => {
    controller.open();
    return () => controller.dispose();
  }, [controller]);
  return controller;
}
